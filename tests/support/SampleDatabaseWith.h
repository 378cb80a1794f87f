// A data folder whose module database is the sample's together with a fixture folder's plain
// definitions, enciphered as the build enciphers the sample. The sample's files are links to
// the build's, so that a definition the process registered from the sample is the same file;
// the simulator, the process's database and kvt-prog ("--data") can all be pointed at it.
// What the process registers while it lives is taken out again afterwards, and the librarian
// put back: it must outlive every module, simulator and comms thread that uses its definitions.
#pragma once

#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/EncipheredDefinitions.h"
#include "support/ModuleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class SampleDatabaseWith {
public:
    explicit SampleDatabaseWith(const std::string& fixtureFolder) {
        namespace fs = std::filesystem;
        const fs::path mdb = MdbFolder();
        fs::create_directories(mdb);
        const fs::path sample = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        for (const auto& entry : fs::directory_iterator(sample)) {
            if (entry.path().extension() == ".XMKV") {
                fs::create_symlink(entry.path(), mdb / entry.path().filename());
            }
        }
        EncipherDefinitions(fixtureFolder, mdb);
    }

    // Holds "MDB".
    std::string DataFolder() const { return m_folder.Path().string(); }
    std::string MdbFolder() const { return m_folder / "MDB"; }

    // Registers the folder's definitions with the process's module database; a module it knows
    // already keeps its registration, so the fixtures must bring modules of their own.
    void Register() const {
        KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
        librarian->SetBaseDirectory(DataFolder());
        librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, "MDB");
        EXPECT_TRUE(CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase());
    }

private:
    // Made first, so it holds the registry as it was before anything of this folder was in it.
    ModuleDatabaseScope m_restore;
    TempFolder m_folder;
};
