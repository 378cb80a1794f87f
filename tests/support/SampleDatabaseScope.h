// Points the process's module database at the built sample database and scans it; afterwards
// every definition the protocols borrowed is given back, and the database and the librarian are
// as the scope found them.
#pragma once

#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/ModuleDatabaseScope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class SampleDatabaseScope {
public:
    SampleDatabaseScope() {
        const std::filesystem::path folder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
        librarian->SetBaseDirectory(folder.parent_path().string());
        librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
        EXPECT_TRUE(CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase());
    }
    SampleDatabaseScope(const SampleDatabaseScope&) = delete;
    SampleDatabaseScope& operator=(const SampleDatabaseScope&) = delete;

private:
    ModuleDatabaseScope m_restore;
};
