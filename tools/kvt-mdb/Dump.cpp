/*
 * Scans one database folder and prints what registered, then walks the same folder again to
 * explain the files that did not. DumpModuleDatabase drives both passes: it collects the path of
 * each registered module while PrintModule writes it out, and ReportUnregisteredFiles looks for
 * files whose path is missing from that set. The scan must come first, since the module count,
 * names and paths are read from the database it fills. The listing goes to stdout and the reasons
 * to stderr, and a failure in either pass turns the result into 1.
 */
#include "Dump.h"

#include "DatabaseFolder.h"

#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "services/xml/TagTreeValue.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// "13-14,16", as the files write version ranges.
std::string RangeText(const RANGE_LIST& list) {
    std::string text;
    // The formatter takes the list as raw bytes together with its value type, here a list of
    // decimal 16-bit ranges; empty text is printed as "none".
    TagValue_FormatAttribute(TagValType_U16DecRangeList, reinterpret_cast<const uint8_t*>(&list),
                             sizeof list, &text);
    return text.empty() ? "none" : text;
}

std::string TypesText(const KS_ModuleDatabase& database, uint16_t moduleId, uint16_t version) {
    std::string text;
    for (int i = 0; i < database.GetNumTypes(moduleId, version); ++i) {
        ConversionStrings strings;
        uint16_t type = 0;
        if (database.GetTypeName(moduleId, version, i, strings, &type)) {
            text += (text.empty() ? "" : ",") + std::to_string(type);
        }
    }
    return text.empty() ? "none" : text;
}

// Prints the module and its versions; false when its whole file does not load.
bool PrintModule(KS_ModuleDatabase& database, uint16_t moduleId) {
    std::string name;
    int versions = 0;
    database.GetModuleName(moduleId, name, &versions);
    std::printf("0x%04" PRIX16 " \"%s\"\n", moduleId, name.c_str());
    // The accepted versions are only in the definition, which the database lends whole.
    KD_ModuleDefinition* definition = nullptr;
    // A successful borrow is paired with FreeModuleDefinition below, which must stay after the
    // loop because the loop reads the accepted versions through the borrowed pointer.
    const bool borrowed = database.GetModuleDefinition(moduleId, definition);
    if (!borrowed) {
        std::fprintf(stderr, "kvt-mdb: module 0x%04" PRIX16 ": its file does not load whole\n",
                     moduleId);
    }
    for (int i = 0; i < versions; ++i) {
        ConversionStrings strings;
        uint16_t version = 0;
        database.GetVersionName(moduleId, i, strings, &version);
        RANGE_LIST accepts;
        // The pointer is followed only when the borrow succeeded; without it, or when the call
        // fails for this version, the column shows "?".
        const std::string acceptsText =
            borrowed && definition->GetAcceptedVersions(version, accepts) ? RangeText(accepts)
                                                                          : "?";
        std::printf("  version %" PRIu16 " accepts %s types %s\n", version, acceptsText.c_str(),
                    TypesText(database, moduleId, version).c_str());
    }
    if (borrowed) {
        database.FreeModuleDefinition(moduleId);
    }
    return borrowed;
}

// Why a file of the folder did not register, found by the scan's own steps.
std::string WhyNotRegistered(const KS_ModuleDatabase& database, const std::string& path) {
    // A fresh KS_FileInfo and definition repeat the opening and the head load, so the first step
    // that fails is the reason given.
    KS_FileInfo file;
    file.SetFile(path);
    if (!file.OpenForRead()) {
        return "it cannot be opened or deciphered";
    }
    KD_ModuleDefinition definition;
    if (!definition.LoadDefinitionInfo(&file)) {
        return "its head does not load (see kvt-mdb lint)";
    }
    std::string first;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04" PRIX16, definition.GetModuleID());
    // An ID that is already in the database means another file claimed it; the path of that file
    // goes into the message.
    if (database.GetDefinitionPath(definition.GetModuleID(), first)) {
        return std::string("module ") + text + " is registered from " + first + " already";
    }
    return std::string("module ") + text + " is not registered";
}

bool ReportUnregisteredFiles(const KS_ModuleDatabase& database,
                             const std::set<std::string>& registered) {
    bool allRegistered = true;
    KS_LibraryIterator files;
    files.SetFileType(KVT_FILE_MODULE_DATABASE);
    KS_FileInfo file;
    for (files.First(); !files.IsDone(); files.Next()) {
        files.Get(&file);
        const std::string path = file.GetPath();
        // Paths are compared as text, so a file counts as registered only when the iterator spells
        // its path as the database does.
        if (registered.count(path) == 0) {
            allRegistered = false;
            std::fprintf(stderr, "kvt-mdb: %s is not registered: %s\n", path.c_str(),
                         WhyNotRegistered(database, path).c_str());
        }
    }
    return allRegistered;
}

} // namespace

int DumpModuleDatabase(const std::string& folderText) {
    KS_ModuleDatabase* database = UseDatabaseFolder(folderText);
    if (database == nullptr) {
        return 1;
    }
    const fs::path folder = fs::absolute(folderText).lexically_normal();

    const bool scanned = database->ScanModuleDatabase();
    bool clean = scanned;
    std::set<std::string> registered;
    for (int i = 0; i < database->NumModules(); ++i) {
        uint16_t moduleId = 0;
        std::string path;
        database->GetModuleID(i, moduleId);
        database->GetDefinitionPath(moduleId, path);
        registered.insert(path);
        // PrintModule stands before "&& clean" so that it still runs, and prints, after an earlier
        // module has failed.
        clean = PrintModule(*database, moduleId) && clean;
    }
    clean = ReportUnregisteredFiles(*database, registered) && clean;
    if (!scanned) {
        std::fprintf(stderr, "kvt-mdb: no module definition registers from %s\n",
                     folder.string().c_str());
    }
    return clean ? 0 : 1;
}
