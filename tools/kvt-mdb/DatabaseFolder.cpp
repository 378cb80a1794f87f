/*
 * Turns the folder text into an absolute path, checks that it is a folder, and gives the librarian
 * its parent as base directory and its last name as the module-database directory.
 */
#include "DatabaseFolder.h"

#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

KS_ModuleDatabase* UseDatabaseFolder(const std::string& folderText) {
    std::error_code error;
    fs::path folder = fs::absolute(folderText, error).lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path(); // a trailing "/"
    }
    if (error || !fs::is_directory(folder, error)) {
        std::fprintf(stderr, "kvt-mdb: %s is not a folder\n", folderText.c_str());
        return nullptr;
    }
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    if (librarian == nullptr || database == nullptr) {
        return nullptr;
    }
    // For "/data/MDB/" the trailing slash is dropped above, so the base is "/data" and the
    // directory "MDB".
    librarian->SetBaseDirectory(folder.parent_path().string());
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
    return database;
}
