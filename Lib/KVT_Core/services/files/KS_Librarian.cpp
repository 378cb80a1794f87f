/*
 * Turns a file type and a 16-bit word into a path below the base folder, binds KS_FileInfo
 * containers to such paths, and lists a type's folder with a name pattern. The librarian's folder
 * settings are shared state guarded by m_lock. The iterator asks the singleton librarian for a
 * folder once, in SetFileType, and then works on its own unlocked copy. Walk a listing with
 * SetFileType, First, then Get and Next until IsDone.
 */
#include "services/files/KS_Librarian.h"

#include "platform/StandardFolders.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kLibrarianSource = "Lib/KVT_Core/KS_Librarian";
constexpr const char* kProductFolder = "Korvalt/Orvane 6";

// The extensions of saved programs and templates both begin with this letter; a type without a
// pattern of its own lists every file whose extension does.
constexpr const char* kCatchAllPattern = "*.O*";

// Patterns are compared without regard to case, so "MDF*.XMKV" also finds "mdf01a2.xmkv".
const char* SearchPattern(KVT_FILE_TYPE type) {
    switch (type) {
    case KVT_FILE_PROGRAM:
        return "*.OPR";
    case KVT_FILE_TEMPLATE:
        return "*.OTM";
    case KVT_FILE_MODULE_DATABASE:
        return "MDF*.XMKV";
    case KVT_FILE_LANGUAGE:
        return "ENG*.XLF";
    default:
        return kCatchAllPattern;
    }
}

// Saved files are named in any case ("x.opr" as well as "X.OPR"), so names match the patterns
// without regard to case. Only regular files (or links to them) are listed.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::error_code error;
    // An empty folder stands for the root, which agrees with the join below: "" + "/" + name is a
    // path in the root.
    const std::string searched = folder.empty() ? std::string("/") : folder;
    // With the error argument, a missing or unreadable folder gives an empty list here instead of
    // an exception.
    std::filesystem::directory_iterator entries(searched, error);
    if (error) {
        return names;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        // An entry whose type cannot be determined, such as a dangling link, counts as not regular
        // and is skipped.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            names.push_back(name);
        }
    }
    // The order of a directory listing is arbitrary on Linux; callers get a stable one.
    std::sort(names.begin(), names.end());
    // The sort compares bytes, so "B.OPR" comes before "a.opr".
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        paths.push_back(folder + "/" + name);
    }
    return paths;
}

} // namespace

KS_Librarian::KS_Librarian()
    : m_baseDirectory(StandardFolders::UserDataFolder() + "/" + kProductFolder) {
    // Both types share one folder; the prefix and extension of the names keep their files apart.
    m_directories[KVT_FILE_MODULE_DATABASE] = "MDB";
    m_directories[KVT_FILE_LANGUAGE] = "MDB";
    m_directories[KVT_FILE_PROGRAM] = "Programs";
    m_directories[KVT_FILE_TEMPLATE] = "System Builder";
}

KS_Librarian::~KS_Librarian() = default;

// A mutex cannot be copied, so the new object has its own. The members are assigned in the body,
// not in an initializer list, because they must be read under the other object's lock.
KS_Librarian::KS_Librarian(const KS_Librarian& other) {
    std::lock_guard<std::mutex> guard(other.m_lock);
    m_baseDirectory = other.m_baseDirectory;
    m_directories = other.m_directories;
}

KS_Librarian& KS_Librarian::operator=(const KS_Librarian& other) {
    // Self-assignment must not reach the lock, which would then take the same mutex twice.
    if (this != &other) {
        // scoped_lock takes both mutexes without deadlock, even when two threads assign a to b and
        // b to a at once.
        std::scoped_lock guard(m_lock, other.m_lock);
        m_baseDirectory = other.m_baseDirectory;
        m_directories = other.m_directories;
    }
    return *this;
}

std::string KS_Librarian::GetBaseDirectory() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_baseDirectory;
}

bool KS_Librarian::SetBaseDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_baseDirectory = folder;
    return true;
}

bool KS_Librarian::GetDirectory(KVT_FILE_TYPE type, std::string& folder) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_directories.find(type);
    if (found == m_directories.end()) {
        folder.clear();
        return false;
    }
    folder = found->second;
    return true;
}

// Also adds a type that had no sub-folder; nothing removes an entry again.
bool KS_Librarian::SetDirectory(KVT_FILE_TYPE type, const std::string& folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_directories[type] = folder;
    return true;
}

// Must not hold m_lock itself: both getters take it, and a std::mutex cannot be locked twice by
// one thread.
bool KS_Librarian::GetFullDirectory(KVT_FILE_TYPE type, std::string& folder) const {
    std::string subFolder;
    if (!GetDirectory(type, subFolder)) {
        folder.clear();
        return false;
    }
    folder = GetBaseDirectory() + "/" + subFolder;
    return true;
}

bool KS_Librarian::MakeFilenameFromWord(KVT_FILE_TYPE type, std::uint16_t word,
                                        std::string& name) const {
    // A 16-bit word needs at most four digits and the terminator; 418 becomes "01a2".
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(word));
    if (type != KVT_FILE_MODULE_DATABASE && type != KVT_FILE_LANGUAGE) {
        name = digits;
        return true;
    }
    const bool moduleDatabase = type == KVT_FILE_MODULE_DATABASE;
    std::string folder;
    // The result can be ignored: the constructor enters both types and no method erases them. Word
    // 418 then gives "<base>/MDB/MDF01a2.XMKV" with the default sub-folder.
    GetFullDirectory(type, folder);
    name = folder + "/" + (moduleDatabase ? "MDF" : "ENG") + digits +
           (moduleDatabase ? ".XMKV" : ".XLF");
    return true;
}

bool KS_Librarian::BindFile(KVT_FILE_TYPE type, std::uint16_t word, KS_FileInfo* file) const {
    if (file == nullptr) {
        return false;
    }
    std::string path;
    MakeFilenameFromWord(type, word, path);
    file->SetFile(path);
    return true;
}

// True means only that writing has begun; the caller still has to write the tree and close the
// container before the file appears at its path.
bool KS_Librarian::CreateNewModuleDefinition(std::uint16_t moduleId, KS_FileInfo* file) {
    if (!BindFile(KVT_FILE_MODULE_DATABASE, moduleId, file)) {
        return false;
    }
    // Set before writing, because the next write stores the header.
    file->SetFileFormat(KVT_FILE_MODULE_DATABASE, 0);
    return file->OpenForWrite();
}

bool KS_Librarian::GetExistingModuleDefinition(std::uint16_t moduleId, KS_FileInfo* file) {
    return BindFile(KVT_FILE_MODULE_DATABASE, moduleId, file) && file->OpenForRead();
}

bool KS_Librarian::GetExistingStringDefinition(std::uint16_t languageWord, KS_FileInfo* file) {
    if (!BindFile(KVT_FILE_LANGUAGE, languageWord, file) || !file->OpenForRead()) {
        return false;
    }
    KVT_FILE_TYPE type = KVT_FILE_NONE;
    int variant = 0;
    // An unreadable header yields type 0 and is refused like a wrong type. On refusal this method
    // leaves the container bound and does not close it.
    file->GetFileFormat(type, variant);
    if (type == KVT_FILE_LANGUAGE) {
        return true;
    }
    if (KS_Log* log = CSingleton<KS_Log>::Instance()) {
        log->Msg(kLibrarianSource, KS_LogType::W,
                 "GetExistingStringDefinition: FileInfo does not match\n");
    }
    return false;
}

KS_LibraryIterator::KS_LibraryIterator() = default;

KS_LibraryIterator::~KS_LibraryIterator() = default;

// Leaves the iterator done even when files match, so Get does nothing until First is called. Later
// changes to the librarian's folders are not seen until this is called again.
bool KS_LibraryIterator::SetFileType(KVT_FILE_TYPE type) {
    m_folder.clear();
    if (KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance()) {
        librarian->GetFullDirectory(type, m_folder);
    }
    m_pattern = SearchPattern(type);
    m_done = true;
    return Search();
}

// The pattern is empty until SetFileType has run, so an earlier First finds nothing.
bool KS_LibraryIterator::Search() {
    m_found = m_pattern.empty() ? std::vector<std::string>() : FindFiles(m_folder, m_pattern);
    m_position = 0;
    return !m_found.empty();
}

// Searches the folder again, so files added or removed since SetFileType are taken into account.
void KS_LibraryIterator::First() {
    m_done = !Search();
}

void KS_LibraryIterator::Next() {
    if (m_done) {
        return;
    }
    // With three files, the step from position 2 ends the walk and leaves the position there.
    // Adding one, rather than subtracting one from the size, avoids wrap-around on an empty list.
    if (m_position + 1 >= m_found.size()) {
        m_done = true;
        return;
    }
    ++m_position;
}

bool KS_LibraryIterator::IsDone() const {
    return m_done;
}

void KS_LibraryIterator::Get(KS_FileInfo* file) const {
    if (m_done || file == nullptr || m_position >= m_found.size()) {
        return;
    }
    file->SetFile(m_found[m_position]);
}
