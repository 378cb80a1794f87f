// One module type's definition as read from its module-database file: the header record, the
// versions with their module types, and (while borrowed) the whole tree that the iterators walk.
#pragma once

#include "KVT_Export.h"
#include "services/KS_RangeList.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"
#include "services/xml/TagTree.h"

#include <cstdint>
#include <string>
#include <vector>

class KS_FileInfo;

class KVT_CORE_API KD_ModuleDefinition {
public:
    // Read chunk and node limit of the head read that the database scan makes of every file.
    static constexpr uint32_t kReadChunk = 256;
    static constexpr uint16_t kHeadNodeLimit = 100;

    struct TypeEntry {
        uint16_t lookupValue = 0;
        uint16_t typeNum = 0;
        uint32_t nameId = 0; // the Str of the item that holds the TypeNameRec
        uint32_t infoId = 0;
    };

    struct VersionEntry {
        uint16_t version = 0;
        RANGE_LIST accepts; // versions whose programs this version accepts
        uint32_t nameId = 0;
        uint32_t infoId = 0;
        std::vector<TypeEntry> types;
    };

    // Not loaded; a tree with the file-information schema and its nodes, then this schema.
    KD_ModuleDefinition();
    ~KD_ModuleDefinition();
    KD_ModuleDefinition(const KD_ModuleDefinition&) = delete;
    KD_ModuleDefinition& operator=(const KD_ModuleDefinition&) = delete;

    // Reads the head of the opened file (the first 100 elements) and keeps its header and
    // versions; the tree's nodes are freed again. True at once when already loaded.
    bool LoadDefinitionInfo(KS_FileInfo* file);
    // Reads the whole opened file; the tree stays loaded until FreeDefinition.
    bool LoadDefinition(KS_FileInfo* file);
    // Frees the tree's nodes; header, versions and the loaded state stay.
    void FreeDefinition();
    // Takes header and versions from the tree. They are built once: when the definition is
    // already loaded, another thread may be reading them, so a later parse only checks that the
    // tree is of the same module.
    bool ParseDefinition();
    // Builds the version table from the tree; only while not loaded (see ParseDefinition).
    bool BuildVersionTable();

    // Copies the tree's header record; size must be 392. Needs the tree.
    bool GetHeader(void* buffer, uint32_t size);
    bool GetDatabaseVersion(std::string& text) const;
    uint16_t GetModuleID() const { return m_moduleId; }
    bool GetModuleName(uint32_t& textId, std::string& name) const;
    bool IsLoaded() const { return m_loaded; }

    int GetNumVersions() const;
    bool GetVersionByIndex(int index, uint16_t& version, uint32_t* nameId, uint32_t* infoId) const;
    // The versions whose programs the version accepts; false when the version is absent.
    bool GetAcceptedVersions(uint16_t version, RANGE_LIST& accepts) const;
    int GetNumTypes(uint16_t version) const;
    bool GetTypeByIndex(uint16_t version, int index, uint16_t& typeNum, uint16_t* lookupValue,
                        uint32_t* nameId, uint32_t* infoId) const;
    bool AcceptsVersion(uint16_t version, uint16_t other) const;
    // The version followed by seven 0xFFFF; the version need not exist.
    bool GetVersionDescriptor(uint16_t version, uint16_t descriptor[8]) const;

private:
    friend class KD_IteratorABC;

    bool ReadTree(KS_FileInfo* file, uint16_t nodeLimit);
    bool FindHeader(uint8_t* header);
    bool BuildTypes(uint16_t version, std::vector<TypeEntry>& types);
    const VersionEntry* FindVersionEntry(uint16_t version) const;
    std::string HeaderText(uint16_t offset) const;

    bool m_loaded = false;
    TAG_TREE m_tree;
    uint16_t m_moduleId = 0;
    std::vector<VersionEntry> m_versions;
    uint8_t m_header[kModuleDefinitionHeaderSize] = {};
};
