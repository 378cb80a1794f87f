/*
 * Turns one module's tag tree into cached lookup data and answers queries from that cache. Both
 * load calls go through ReadTree, which fills m_tree, and ParseDefinition, which copies the header
 * and builds the version table with each version's types. m_loaded is set only after both succeed.
 * From then on the version and type queries use the copies, so they keep working once the tree's
 * nodes are freed. GetHeader is different: it walks the tree again.
 */
#include "services/mdb/KD_ModuleDefinition.h"

#include "services/files/KS_FileInfo.h"
#include "services/mdb/KD_Iterator.h"

#include <algorithm>
#include <cstring>

namespace layout = KD_ModuleDefinitionLayout;

namespace {

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for T. T must
// be trivially copyable, and the caller must keep offset plus sizeof(T) inside the block.
template <class T> T ReadAt(const uint8_t* block, uint16_t offset) {
    T value{};
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// The length is capped at kTextSize, so a text that fills its field without a terminating null
// does not run on into the next field.
std::string TextAt(const uint8_t* block, uint16_t offset) {
    const char* text = reinterpret_cast<const char*>(block + offset);
    return std::string(text, strnlen(text, layout::kTextSize));
}

} // namespace

KD_ModuleDefinition::KD_ModuleDefinition() {
    TagTree_Init(&m_tree);
    KS_FileInfo::AddFileInfoTypeTableEntries(&m_tree);
    KS_FileInfo::AddFileInfoNodes(&m_tree);
    TagTree_AddTagTable(&m_tree, GetModuleDefinitionTypeTable());
}

KD_ModuleDefinition::~KD_ModuleDefinition() {
    TagTree_Destroy(&m_tree);
}

bool KD_ModuleDefinition::ReadTree(KS_FileInfo* file, uint16_t nodeLimit) {
    if (file == nullptr) {
        return false;
    }
    // Both settings are made on every call because the same tree serves both kinds of load; a full
    // read must not inherit the limit of 100 from an earlier head read.
    TagTree_SetReadChunk(&m_tree, kReadChunk);
    TagTree_SetNodeLimit(&m_tree, nodeLimit);
    uint16_t count = 0;
    return file->ReadTagTree(&m_tree, &count);
}

bool KD_ModuleDefinition::LoadDefinitionInfo(KS_FileInfo* file) {
    // Once loaded, the file is not touched, so even a null file gives true here.
    if (m_loaded) {
        return true;
    }
    if (!ReadTree(file, kHeadNodeLimit) || !ParseDefinition()) {
        return false;
    }
    TagTree_FreeNodes(&m_tree);
    return true;
}

// Has no shortcut for the loaded state, since callers want the nodes themselves. On a second load
// ParseDefinition only compares the module id.
bool KD_ModuleDefinition::LoadDefinition(KS_FileInfo* file) {
    return ReadTree(file, 0) && ParseDefinition();
}

void KD_ModuleDefinition::FreeDefinition() {
    TagTree_FreeNodes(&m_tree);
}

bool KD_ModuleDefinition::FindHeader(uint8_t* header) {
    KD_TagIterator walk(*this);
    walk.SetTagFilter("ModuleDefinition");
    walk.First();
    return !walk.IsDone() && walk.GetData(header, kModuleDefinitionHeaderSize);
}

bool KD_ModuleDefinition::ParseDefinition() {
    // Read into a local buffer first, so a tree of another module leaves m_header as it was.
    uint8_t header[kModuleDefinitionHeaderSize] = {};
    if (!FindHeader(header)) {
        return false;
    }
    const uint16_t moduleId = ReadAt<uint16_t>(header, layout::kHeaderModId);
    if (m_loaded) {
        return moduleId == m_moduleId;
    }
    std::memcpy(m_header, header, sizeof m_header);
    m_moduleId = moduleId;
    if (!BuildVersionTable()) {
        return false;
    }
    // Set last: a failure in BuildVersionTable leaves it false, the guarded queries keep refusing,
    // and a later parse starts over.
    m_loaded = true;
    return true;
}

bool KD_ModuleDefinition::BuildVersionTable() {
    if (m_loaded) {
        return true;
    }
    // Collected locally and moved into m_versions at the end, so a record that fails halfway
    // leaves the old table intact. A tree without VersionName elements gives an empty table and
    // still succeeds.
    std::vector<VersionEntry> versions;
    KD_TagIterator walk(*this);
    walk.SetTagFilter("VersionName");
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        uint8_t record[kVersionNameSize] = {};
        if (!walk.GetData(record, sizeof record)) {
            return false;
        }
        VersionEntry entry;
        entry.version = ReadAt<uint16_t>(record, layout::kVersionPrimaryVer);
        entry.accepts = ReadAt<RANGE_LIST>(record, layout::kVersionAcceptsVer);
        entry.nameId = ReadAt<uint32_t>(record, layout::kVersionStr);
        entry.infoId = ReadAt<uint32_t>(record, layout::kVersionInfoStr);
        if (!BuildTypes(entry.version, entry.types)) {
            return false;
        }
        versions.push_back(std::move(entry));
    }
    m_versions = std::move(versions);
    return true;
}

// Appends to types while walking; after a failure it may hold part of the list, which
// BuildVersionTable discards with its entry.
bool KD_ModuleDefinition::BuildTypes(uint16_t version, std::vector<TypeEntry>& types) {
    KD_TagIterator items(*this);
    items.StartAtId(kModulePropertiesId);
    items.SetTagFilter("Item");
    for (items.First(); !items.IsDone(); items.Next()) {
        // A fresh record walk starts at each item, filtered to this version, so one item can add
        // several types or none.
        KD_RecIterator records(items);
        records.StartAtCurrent(items);
        records.SetTagFilter("TypeNameRec");
        records.SetVersion(version);
        records.SetType(kTypeEveryRecord);
        for (records.First(); !records.IsDone(); records.Next()) {
            uint8_t record[kTypeNameRecSize] = {};
            std::string itemId;
            uint32_t itemStr = 0;
            // The display name belongs to the enclosing item, not to the record, so it is fetched
            // separately. itemId is filled by the same call but not used.
            if (!records.GetData(record, sizeof record) ||
                !records.GetItemIdAndStr(itemId, itemStr)) {
                return false;
            }
            TypeEntry type;
            type.lookupValue = ReadAt<uint16_t>(record, layout::kTypeLookupValue);
            type.typeNum = ReadAt<uint16_t>(record, layout::kTypeTypeNum);
            type.nameId = itemStr;
            type.infoId = ReadAt<uint32_t>(record, layout::kTypeInfoStr);
            types.push_back(type);
        }
    }
    return true;
}

// Being loaded is not enough: after LoadDefinitionInfo the nodes are gone, although m_header still
// has its copy.
bool KD_ModuleDefinition::GetHeader(void* buffer, uint32_t size) {
    return buffer != nullptr && size == kModuleDefinitionHeaderSize &&
           FindHeader(static_cast<uint8_t*>(buffer));
}

std::string KD_ModuleDefinition::HeaderText(uint16_t offset) const {
    return TextAt(m_header, offset);
}

bool KD_ModuleDefinition::GetDatabaseVersion(std::string& text) const {
    if (!m_loaded) {
        return false;
    }
    text = HeaderText(layout::kHeaderDatabaseVersion);
    return true;
}

bool KD_ModuleDefinition::GetModuleName(uint32_t& textId, std::string& name) const {
    if (!m_loaded) {
        return false;
    }
    textId = ReadAt<uint32_t>(m_header, layout::kHeaderStr);
    name = HeaderText(layout::kHeaderDefStr);
    return true;
}

int KD_ModuleDefinition::GetNumVersions() const {
    return m_loaded ? static_cast<int>(m_versions.size()) : 0;
}

bool KD_ModuleDefinition::GetVersionByIndex(int index, uint16_t& version, uint32_t* nameId,
                                            uint32_t* infoId) const {
    if (!m_loaded || index < 0 || index >= GetNumVersions()) {
        return false;
    }
    const VersionEntry& entry = m_versions[static_cast<std::size_t>(index)];
    version = entry.version;
    if (nameId != nullptr) {
        *nameId = entry.nameId;
    }
    if (infoId != nullptr) {
        *infoId = entry.infoId;
    }
    return true;
}

// Linear search; with duplicate version numbers the first in tree order wins. The pointer refers
// into m_versions, so it must not outlive the definition.
const KD_ModuleDefinition::VersionEntry*
KD_ModuleDefinition::FindVersionEntry(uint16_t version) const {
    if (!m_loaded) {
        return nullptr;
    }
    const auto found =
        std::find_if(m_versions.begin(), m_versions.end(),
                     [version](const VersionEntry& entry) { return entry.version == version; });
    return found != m_versions.end() ? &*found : nullptr;
}

bool KD_ModuleDefinition::GetAcceptedVersions(uint16_t version, RANGE_LIST& accepts) const {
    const VersionEntry* entry = FindVersionEntry(version);
    if (entry == nullptr) {
        return false;
    }
    accepts = entry->accepts;
    return true;
}

// Gives 0 both for an absent version and for one without types.
int KD_ModuleDefinition::GetNumTypes(uint16_t version) const {
    const VersionEntry* entry = FindVersionEntry(version);
    return entry != nullptr ? static_cast<int>(entry->types.size()) : 0;
}

// On failure no output is written; the three pointer outputs may be null when not wanted.
bool KD_ModuleDefinition::GetTypeByIndex(uint16_t version, int index, uint16_t& typeNum,
                                         uint16_t* lookupValue, uint32_t* nameId,
                                         uint32_t* infoId) const {
    const VersionEntry* entry = FindVersionEntry(version);
    if (entry == nullptr || index < 0 || index >= static_cast<int>(entry->types.size())) {
        return false;
    }
    const TypeEntry& type = entry->types[static_cast<std::size_t>(index)];
    typeNum = type.typeNum;
    if (lookupValue != nullptr) {
        *lookupValue = type.lookupValue;
    }
    if (nameId != nullptr) {
        *nameId = type.nameId;
    }
    if (infoId != nullptr) {
        *infoId = type.infoId;
    }
    return true;
}

// The question has a direction: version's own list is searched for other. Equal numbers get no
// special case.
bool KD_ModuleDefinition::AcceptsVersion(uint16_t version, uint16_t other) const {
    const VersionEntry* entry = FindVersionEntry(version);
    return entry != nullptr && IsInRangeList(entry->accepts, other);
}

// The caller must supply all eight words. Version 5 gives 5 followed by 0xFFFF seven times.
bool KD_ModuleDefinition::GetVersionDescriptor(uint16_t version, uint16_t descriptor[8]) const {
    descriptor[0] = version;
    std::fill(descriptor + 1, descriptor + kVersionDescriptorWords, uint16_t{0xFFFF});
    return true;
}
