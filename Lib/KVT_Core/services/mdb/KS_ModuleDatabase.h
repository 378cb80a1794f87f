// The registry of every module type the system knows, found by scanning the module-database
// folder: names, versions and types answered from each file's head, and the full definitions
// lent out to the module builder and the protocols with a use count.
#pragma once

#include "KVT_Export.h"
#include "services/CSingleton.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ConversionStrings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class KVT_CORE_API KS_ModuleDatabase {
public:
    KS_ModuleDatabase();
    // Deletes every registered definition.
    ~KS_ModuleDatabase();
    // A copy would share the definitions that the original deletes; nothing copies the database.
    KS_ModuleDatabase(const KS_ModuleDatabase&) = delete;
    KS_ModuleDatabase& operator=(const KS_ModuleDatabase&) = delete;

    // Registers the head of every module-database file of the librarian's folder, in name order.
    // A file that cannot be opened or whose head does not load is logged and skipped; a second
    // file of a module ID already registered is logged and ignored. True when at least one file
    // of the folder is registered. Adds to earlier scans.
    bool ScanModuleDatabase();

    // Lends the module's full definition, loading the registered file on the first borrow.
    bool GetModuleDefinition(uint16_t moduleId, KD_ModuleDefinition*& definition);
    // Gives one borrow back; the last one frees the definition's tree.
    void FreeModuleDefinition(uint16_t moduleId);

    int NumModules() const;
    // The module ID at that position, ascending; false and 0 past the end.
    bool GetModuleID(int index, uint16_t& moduleId) const;
    // The name from the text library, else the header's default name; "<null>" and false for
    // an unregistered module.
    bool GetModuleName(uint16_t moduleId, std::string& name, int* numVersions) const;
    int GetNumVersions(uint16_t moduleId) const;
    int GetNumTypes(uint16_t moduleId, uint16_t version) const;
    bool FindVersion(uint16_t moduleId, uint16_t version, int* index) const;
    bool GetVersionName(uint16_t moduleId, int index, ConversionStrings& strings,
                        uint16_t* version) const;
    bool GetTypeName(uint16_t moduleId, uint16_t version, int index, ConversionStrings& strings,
                     uint16_t* typeNum) const;
    // The version followed by seven 0xFFFF for a registered module; the version need not exist.
    bool GetVersionDescriptor(uint16_t moduleId, uint16_t version, uint16_t descriptor[8]) const;
    bool GetDatabaseVersion(uint16_t moduleId, std::string& text) const;
    // The file the module was registered from.
    bool GetDefinitionPath(uint16_t moduleId, std::string& path) const;

private:
    // Tests take out what they registered, so that the next test of their process finds the
    // registry as it was; a running program never takes a registration out.
    friend class KS_ModuleDatabasePeer;

    struct DEF_INFO {
        std::unique_ptr<KD_ModuleDefinition> definition;
        std::string name;
        uint32_t nameId = 0;
        std::string path;
    };

    enum class Registration { kAdded, kAlreadyFromPath, kDuplicate };

    Registration AddDefinitionToDatabase(std::unique_ptr<KD_ModuleDefinition> definition,
                                         const std::string& path);
    bool GetDefInfoPtr(uint16_t moduleId, const DEF_INFO** info) const;
    const KD_ModuleDefinition* FindDefinition(uint16_t moduleId) const;

    // Written only by the scan, which runs before any other thread asks; read without the lock.
    std::map<uint16_t, DEF_INFO> m_registry;
    // Guards the use counts and the loading and freeing of the definitions' trees.
    std::mutex m_lock;
    std::map<uint16_t, int32_t> m_useCounts;
};
