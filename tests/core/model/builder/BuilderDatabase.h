// The module database the builder tests borrow from: the sample database the build enciphered,
// and the builder's fixture definitions, enciphered once per test process into a folder of
// their own. Builds and destroys modules through the builder.
#pragma once

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/EncipheredDefinitions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace builder_test {

inline const std::string kSampleFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
inline const std::string kFixtureFolder = std::string(KVT_TEST_FIXTURES_DIR) + "/builder";

inline void ScanFolder(KS_ModuleDatabase& database, const std::filesystem::path& folder) {
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    librarian->SetBaseDirectory(folder.parent_path().string());
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
    EXPECT_TRUE(database.ScanModuleDatabase()) << folder;
}

// Whether a module of the database was registered from a file of the folder.
inline bool HoldsModulesOf(const KS_ModuleDatabase& database, const std::filesystem::path& folder) {
    for (int index = 0; index < database.NumModules(); ++index) {
        std::uint16_t moduleId = 0;
        std::string path;
        std::error_code ignored;
        if (database.GetModuleID(index, moduleId) && database.GetDefinitionPath(moduleId, path) &&
            std::filesystem::equivalent(std::filesystem::path(path).parent_path(), folder,
                                        ignored)) {
            return true;
        }
    }
    return false;
}

// Scans the folder unless the database holds its modules already: the test process takes a
// test's registrations out after it (support/ModuleDatabaseScope.h), so each test that asks
// registers them again.
inline void RegisterFolder(KS_ModuleDatabase& database, const std::filesystem::path& folder) {
    if (!HoldsModulesOf(database, folder)) {
        ScanFolder(database, folder);
    }
}

// The plain definitions of the folder, enciphered into a folder "MDB" made once per process.
inline std::filesystem::path EncipheredOnce(std::unique_ptr<TempFolder>& holder,
                                            const std::string& plainFolder) {
    if (holder == nullptr) {
        holder = std::make_unique<TempFolder>();
        std::filesystem::create_directories(holder->Path() / "MDB");
        EncipherDefinitions(plainFolder, holder->Path() / "MDB");
    }
    return holder->Path() / "MDB";
}

// The registry with the sample modules and the fixtures; the fixtures are enciphered once per
// process.
inline KS_ModuleDatabase& Database() {
    static std::unique_ptr<TempFolder> s_folder;
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    const std::filesystem::path mdb = EncipheredOnce(s_folder, kFixtureFolder);
    RegisterFolder(*database, kSampleFolder);
    RegisterFolder(*database, mdb);
    return *database;
}

// Whether the module's definition tree is loaded, which it is exactly while it is borrowed.
inline bool DefinitionIsLoaded(std::uint16_t moduleId) {
    KD_ModuleDefinition* definition = nullptr;
    if (!Database().GetModuleDefinition(moduleId, definition)) {
        return false;
    }
    std::uint8_t header[392];
    Database().FreeModuleDefinition(moduleId);
    return definition->GetHeader(header, sizeof header);
}

// The lines of a closed log that the builder wrote: the container's read lines of a borrow are
// left out.
inline std::vector<std::string> BuilderLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("ReadTagTree:", 0) != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

// Owns a built module and destroys it through the builder.
class BuiltModule {
public:
    // Scans the database first, so that a test's log holds only what the builder writes.
    BuiltModule() { Database(); }
    ~BuiltModule() { KM_ModuleBuilder::DestroyModule(&m_module); }
    BuiltModule(const BuiltModule&) = delete;
    BuiltModule& operator=(const BuiltModule&) = delete;

    // Phase 1 for the module and version.
    bool BuildUntyped(std::uint16_t moduleId, std::uint16_t version, bool initSegments = true) {
        std::uint16_t descriptor[8];
        std::fill(std::begin(descriptor), std::end(descriptor), std::uint16_t{0xFFFF});
        descriptor[0] = version;
        return KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, initSegments,
                                                             &m_module);
    }
    bool AddType(std::uint16_t type, bool setDefaults = true) {
        bool invalid = false;
        const bool typed = KM_ModuleBuilder::AddTypeSpecificInformationToModule(
            m_module, type, setDefaults, &invalid);
        m_invalidValue = invalid;
        return typed;
    }
    KM_Module* operator->() const { return m_module; }
    KM_Module* Get() const { return m_module; }
    KM_Module** Slot() { return &m_module; }
    bool InvalidValue() const { return m_invalidValue; }
    // The module's item of the ID when it is of the class, else null.
    template <class T> T* Item(std::uint16_t id) const {
        return dynamic_cast<T*>(m_module->GetItem(id));
    }

private:
    KM_Module* m_module = nullptr;
    bool m_invalidValue = false;
};

// The item ID of the node with the identifier.
inline std::uint16_t IdOf(const BuiltModule& module, const std::string& identifier) {
    std::uint16_t id = 0;
    EXPECT_TRUE(KM_ModuleBuilder::ResolveItemId(module.Get(), identifier, id)) << identifier;
    return id;
}

// The stored child list, whatever the current GUI mode may see of it.
inline std::vector<std::uint16_t> Children(const KM_ItemWithListABC& item) {
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < item.KM_ItemWithListABC::GetNumChildren(); ++i) {
        ids.push_back(item.GetChild(i));
    }
    return ids;
}

} // namespace builder_test
