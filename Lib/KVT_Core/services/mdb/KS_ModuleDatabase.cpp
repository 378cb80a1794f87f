/*
 * Keeps a registry of module definitions keyed by module ID, and answers questions about their
 * names, versions, types and descriptors. The scan has to run first: it reads only the head of
 * each definition file and registers it with a use count of zero. The full tree is loaded on the
 * first borrow and freed when the last borrower gives it back, while the plain queries go to the
 * registered definition without borrowing. Each lookup goes through GetDefInfoPtr, and display
 * texts come from the text library by their IDs.
 */
#include "services/mdb/KS_ModuleDatabase.h"

#include "services/KD_Resource.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"

#include <iterator>
#include <utility>

namespace {

constexpr const char kModuleDatabaseSource[] = "Lib\\KVT_Core\\KS_ModuleDatabase";

KS_Log* Log() {
    return CSingleton<KS_Log>::Instance();
}

// The text library's text of the id; empty when the id is 0 or the library has none.
bool LookUpText(uint32_t textId, std::string& text) {
    text.clear();
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    return textId != 0 && resource != nullptr && resource->GetResourceString(textId, text);
}

// For callers that need no success flag: an ID without a text simply gives an empty string.
std::string TextOf(uint32_t textId) {
    std::string text;
    LookUpText(textId, text);
    return text;
}

// The name in the file's header as the header alone gives it; empty when the header cannot be
// read. The container is bound afresh, so what an earlier read copied does not count.
std::string HeaderNameOf(KS_FileInfo& file, const std::string& path) {
    file.SetFile(path);
    std::string name;
    file.GetName(name);
    return name;
}

} // namespace

KS_ModuleDatabase::KS_ModuleDatabase() = default;

KS_ModuleDatabase::~KS_ModuleDatabase() = default;

// Succeeds when at least one file ends up registered. A repeated scan also succeeds, because a
// file that is already registered from the same path counts as registered.
bool KS_ModuleDatabase::ScanModuleDatabase() {
    if (KS_Log* log = Log()) {
        log->Msg(kModuleDatabaseSource, KS_LogType::I, "ScanModuleDatabase:\n");
    }
    KS_LibraryIterator files;
    if (!files.SetFileType(KVT_FILE_MODULE_DATABASE)) {
        return false;
    }
    // One file that cannot be read must not hide the module types of the files after it, so
    // each failure is logged and skipped; only a folder that gives nothing fails the scan.
    bool anyRegistered = false;
    KS_FileInfo file;
    for (files.First(); !files.IsDone(); files.Next()) {
        files.Get(&file);
        // Held as a separate string because HeaderNameOf binds the container to this path again,
        // and the messages below still need it.
        const std::string path = file.GetPath();
        if (!file.OpenForRead()) {
            file.CloseFile();
            if (KS_Log* log = Log()) {
                log->Msg(kModuleDatabaseSource, KS_LogType::E,
                         "ScanModuleDatabase: cannot open %s\n", path.c_str());
            }
            continue;
        }
        // The head's read parses the whole file and also copies its header, so the header is
        // read on its own only for the message of a file whose head does not load.
        auto definition = std::make_unique<KD_ModuleDefinition>();
        if (!definition->LoadDefinitionInfo(&file)) {
            const std::string name = HeaderNameOf(file, path);
            if (KS_Log* log = Log()) {
                log->Msg(kModuleDatabaseSource, KS_LogType::E,
                         "ScanModuleDatabase: LoadDefinitionInfo() failed for %s\n", name.c_str());
            }
        } else {
            // Read before the move below, which leaves the local pointer null.
            const uint16_t moduleId = definition->GetModuleID();
            const Registration result = AddDefinitionToDatabase(std::move(definition), path);
            if (result == Registration::kDuplicate) {
                std::string firstPath;
                GetDefinitionPath(moduleId, firstPath);
                if (KS_Log* log = Log()) {
                    log->Msg(kModuleDatabaseSource, KS_LogType::W,
                             "ScanModuleDatabase: module 0x%04X of %s is registered from %s "
                             "already; %s is ignored\n",
                             moduleId, path.c_str(), firstPath.c_str(), path.c_str());
                }
            } else {
                // Reached for a newly added definition and also for one already registered from
                // this same path, so neither is reported as a duplicate.
                anyRegistered = true;
            }
        }
        file.CloseFile();
    }
    if (!anyRegistered) {
        if (KS_Log* log = Log()) {
            log->Msg(kModuleDatabaseSource, KS_LogType::E,
                     "ScanModuleDatabase: exited with error!\n");
        }
    }
    return anyRegistered;
}

// Takes ownership of the definition in every case; when the ID is taken, the new object is
// destroyed and the registry stays as it was. For example, if a.x and b.x both carry ID 0x0012 and
// a.x comes first, b.x gives kDuplicate, while a.x met again gives kAlreadyFromPath.
KS_ModuleDatabase::Registration
KS_ModuleDatabase::AddDefinitionToDatabase(std::unique_ptr<KD_ModuleDefinition> definition,
                                           const std::string& path) {
    uint32_t nameId = 0;
    std::string defaultName;
    definition->GetModuleName(nameId, defaultName);
    const uint16_t moduleId = definition->GetModuleID();
    const auto existing = m_registry.find(moduleId);
    if (existing != m_registry.end()) {
        // A registered definition is never replaced: a borrower may hold it, and the first file
        // in name order is the one that counts.
        return existing->second.path == path ? Registration::kAlreadyFromPath
                                             : Registration::kDuplicate;
    }
    DEF_INFO& info = m_registry[moduleId];
    info.definition = std::move(definition);
    std::string text;
    // The library's text wins; the name held in the definition is the fallback when the ID is 0 or
    // has no text.
    info.name = LookUpText(nameId, text) ? text : defaultName;
    info.nameId = nameId;
    info.path = path;
    // GetDefInfoPtr treats a module without a count entry as unknown, so the registry entry and
    // its count must be created together.
    m_useCounts[moduleId] = 0;
    return Registration::kAdded;
}

// On failure the caller's pointer is left untouched, which is why callers start it at null. On
// success it points into the registry entry itself, not to a copy.
bool KS_ModuleDatabase::GetDefInfoPtr(uint16_t moduleId, const DEF_INFO** info) const {
    const auto entry = m_registry.find(moduleId);
    if (entry == m_registry.end() || m_useCounts.find(moduleId) == m_useCounts.end()) {
        return false;
    }
    *info = &entry->second;
    return true;
}

const KD_ModuleDefinition* KS_ModuleDatabase::FindDefinition(uint16_t moduleId) const {
    const DEF_INFO* info = nullptr;
    return GetDefInfoPtr(moduleId, &info) ? info->definition.get() : nullptr;
}

// Every successful borrow needs one FreeModuleDefinition call. Two borrows take the count 0 to 1
// to 2 and load the file once; the two returns take it back to 0, and only the second frees the
// tree.
bool KS_ModuleDatabase::GetModuleDefinition(uint16_t moduleId, KD_ModuleDefinition*& definition) {
    definition = nullptr;
    const DEF_INFO* info = nullptr;
    if (!GetDefInfoPtr(moduleId, &info)) {
        return false;
    }
    // Held during the file read too, so a second borrower waits until the tree is complete instead
    // of seeing a count of zero and loading it again.
    std::lock_guard<std::mutex> guard(m_lock);
    int32_t& useCount = m_useCounts[moduleId];
    if (useCount < 1) {
        // The file the scan registered, not one named after the module ID: a file of another
        // name (or a second file of the same module) must not be swapped in on the borrow.
        KS_FileInfo file;
        file.SetFile(info->path);
        // The entry is const, but that covers only the owning pointer; the definition behind it
        // can still be loaded and freed.
        const bool loaded = file.OpenForRead() && info->definition->LoadDefinition(&file);
        file.CloseFile();
        if (!loaded) {
            // Drops whatever a failed load left behind. The count stays at zero, so the next
            // borrow tries the file again.
            info->definition->FreeDefinition();
            return false;
        }
    }
    ++useCount;
    definition = info->definition.get();
    return true;
}

// After the last return the tree is freed but the definition stays registered, so a later borrow
// reads the file again.
void KS_ModuleDatabase::FreeModuleDefinition(uint16_t moduleId) {
    const DEF_INFO* info = nullptr;
    if (!GetDefInfoPtr(moduleId, &info)) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    int32_t& useCount = m_useCounts[moduleId];
    if (useCount < 1) {
        // A count driven below zero would make the next borrow skip loading the tree.
        if (KS_Log* log = Log()) {
            log->Msg(kModuleDatabaseSource, KS_LogType::W,
                     "FreeModuleDefinition: module 0x%04X is not borrowed; ignored\n", moduleId);
        }
        return;
    }
    if (--useCount == 0) {
        info->definition->FreeDefinition();
    }
}

int KS_ModuleDatabase::NumModules() const {
    return static_cast<int>(m_registry.size());
}

// The index is a position in the registry's own order, from 0 to NumModules() - 1, not a lasting
// handle: registering another module may shift it. A bad index gives ID 0 and false.
bool KS_ModuleDatabase::GetModuleID(int index, uint16_t& moduleId) const {
    moduleId = 0;
    if (index < 0 || index >= NumModules()) {
        return false;
    }
    moduleId = std::next(m_registry.begin(), index)->first;
    return true;
}

bool KS_ModuleDatabase::GetModuleName(uint16_t moduleId, std::string& name,
                                      int* numVersions) const {
    const DEF_INFO* info = nullptr;
    if (!GetDefInfoPtr(moduleId, &info)) {
        name = "<null>";
        if (numVersions != nullptr) {
            *numVersions = 0;
        }
        return false;
    }
    std::string text;
    // Looked up again on each call, so a text that was missing during the scan is used once the
    // library has it; otherwise the name stored at registration is given.
    name = LookUpText(info->nameId, text) ? text : info->name;
    if (numVersions != nullptr) {
        *numVersions = info->definition->GetNumVersions();
    }
    return true;
}

int KS_ModuleDatabase::GetNumVersions(uint16_t moduleId) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    return definition != nullptr ? definition->GetNumVersions() : 0;
}

int KS_ModuleDatabase::GetNumTypes(uint16_t moduleId, uint16_t version) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    return definition != nullptr ? definition->GetNumTypes(version) : 0;
}

// Turns a version number into the index that GetVersionName takes. The first match wins, and the
// index is not written when nothing matches.
bool KS_ModuleDatabase::FindVersion(uint16_t moduleId, uint16_t version, int* index) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    if (index == nullptr || definition == nullptr) {
        return false;
    }
    for (int i = 0; i < definition->GetNumVersions(); ++i) {
        uint16_t number = 0;
        if (definition->GetVersionByIndex(i, number, nullptr, nullptr) && number == version) {
            *index = i;
            return true;
        }
    }
    return false;
}

// An unknown module or index leaves both outputs unchanged. A version without texts still
// succeeds, with empty strings.
bool KS_ModuleDatabase::GetVersionName(uint16_t moduleId, int index, ConversionStrings& strings,
                                       uint16_t* version) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    uint16_t number = 0;
    uint32_t nameId = 0;
    uint32_t infoId = 0;
    if (definition == nullptr || !definition->GetVersionByIndex(index, number, &nameId, &infoId)) {
        return false;
    }
    strings.name = TextOf(nameId);
    strings.info = TextOf(infoId);
    if (version != nullptr) {
        *version = number;
    }
    return true;
}

// The index counts within the given version, whereas typeNum receives the type's own number, so
// the two must not be interchanged.
bool KS_ModuleDatabase::GetTypeName(uint16_t moduleId, uint16_t version, int index,
                                    ConversionStrings& strings, uint16_t* typeNum) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    uint16_t number = 0;
    uint32_t nameId = 0;
    uint32_t infoId = 0;
    if (definition == nullptr ||
        !definition->GetTypeByIndex(version, index, number, nullptr, &nameId, &infoId)) {
        return false;
    }
    strings.name = TextOf(nameId);
    strings.info = TextOf(infoId);
    if (typeNum != nullptr) {
        *typeNum = number;
    }
    return true;
}

// The array parameter is really a pointer, so the compiler does not check its length; the caller
// must provide room for eight words.
bool KS_ModuleDatabase::GetVersionDescriptor(uint16_t moduleId, uint16_t version,
                                             uint16_t descriptor[8]) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    return definition != nullptr && definition->GetVersionDescriptor(version, descriptor);
}

bool KS_ModuleDatabase::GetDatabaseVersion(uint16_t moduleId, std::string& text) const {
    const KD_ModuleDefinition* definition = FindDefinition(moduleId);
    if (definition == nullptr) {
        return false;
    }
    if (!definition->GetDatabaseVersion(text)) {
        text = "??";
    }
    return true;
}

bool KS_ModuleDatabase::GetDefinitionPath(uint16_t moduleId, std::string& path) const {
    const DEF_INFO* info = nullptr;
    if (!GetDefInfoPtr(moduleId, &info)) {
        return false;
    }
    path = info->path;
    return true;
}
