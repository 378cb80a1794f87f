// One controller module of a program: its identity (module ID, version descriptor, type), the
// definition it was built from, its names and property switches, and every item of its data
// model in one item map.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemMap.h"
#include "services/KS_RangeList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KD_ModuleDefinition;
class KM_ModuleHeader;
class KM_ModuleHost;
class KM_ModulePropertyABC;
class KM_PublicLink;

class KVT_CORE_API KM_Module {
public:
    static constexpr std::uint16_t kTypeUnknown = 253; // while the builder's first phase runs
    static constexpr std::uint16_t kTypeNull = 254;    // no type
    static constexpr std::uint16_t kTypeAll = 255;
    static constexpr int kDescriptorWords = 8;

    // Makes the module header.
    KM_Module();
    // Deletes every item and the module header. The definition is only forgotten: the builder
    // gives it back to the module database.
    ~KM_Module();
    KM_Module(const KM_Module&) = delete;
    KM_Module& operator=(const KM_Module&) = delete;

    // The item map's owning add and replace: a refused item is deleted and answers false.
    bool AddItem(std::unique_ptr<KM_ItemABC> item);
    bool ReplaceItem(std::unique_ptr<KM_ItemABC> item);
    // Gives the item the next automatic ID and this module, then adds it; false (the item
    // deleted) when the automatic IDs are used up or the add is refused.
    bool AddItemWithNewID(std::unique_ptr<KM_ItemABC> item);
    KM_ItemABC* GetItem(std::uint16_t id) const;
    KM_ItemMap& GetItemMap() { return m_items; }
    // The group that stands for the module in the GUI's tables; it lives as long as the module
    // and is not in the item map.
    KM_ModuleHeader* GetModuleHeader() const { return m_header.get(); }

    // The GUI-mode access test of the mask.
    bool HasAccess(std::uint16_t mask) const;

    // The item published under the name (exact bytes), or null; the first public target in
    // ascending item ID decides.
    KM_ItemABC* FindPublicItem(std::string publicName);
    // The item the link's module publishes under the link's name: this module without asking a
    // program, another module through the program; null when there is none.
    KM_ItemABC* ResolvePublicLink(const KM_PublicLink* link);
    // The item published as "PublicTypeParam", one public link followed.
    KM_ItemABC* GetTypeParam();
    // The link that "PublicTypeParam" is to another module's type parameter, or null when the
    // module keeps its own: such a module can be typed only in a program beside that module.
    const KM_PublicLink* GetTypeParamLink();
    // The type whose look-up value the type parameter holds: 0 without a value parameter, 254
    // when its value cannot be read or names no type of the module's version.
    std::uint16_t ReadTypeParam();
    // Writes the type's look-up value into the type parameter with the access test off. A
    // module without one accepts only type 0.
    bool WriteTypeParam(std::uint16_t type);
    // Whether the module's "PublicAllowableTypeTable" allows the type: every type without one; a
    // one-column table holding it in a row; a value parameter whose value it is.
    bool IsAllowableType(std::uint16_t type);
    // Whether the type lies in one of the compatible ranges, or a range holds 255 ("All").
    bool SupportsType(std::uint16_t type) const;
    // Clears the mask's flag bits on every value and data parameter; with reset, also forgets who
    // changed them and takes the values held now as the original ones (after a save).
    void ClearParamFlags(ITEM_FLAGS mask, bool reset);
    // The version byte last read in the header of the block published as the root block with
    // version; 0xFFFF when there is no such block or it has read none.
    std::uint16_t GetRootBlockVersion();
    // The module's name (its text, else as the definition spells it), type name and version
    // name; each that is asked for.
    void GetModuleStrings(std::string* name, std::string* typeName, std::string* versionName) const;

    // The first module property of the ID, in ascending item ID; null for none.
    KM_ModulePropertyABC* FindProperty(std::uint32_t propertyId);
    // Copies up to bufferWords words of the words property and tells its full count.
    bool GetModuleProperty(std::uint32_t propertyId, std::uint16_t* buffer, int bufferWords,
                           std::uint32_t* count);
    // Whether a property of the ID exists.
    bool GetModuleProperty(std::uint32_t propertyId);
    // Copies the source into the property of its ID, made (of the source's kind) when missing.
    bool SetModuleProperty(const KM_ModulePropertyABC* source);
    // Sets the words property of the ID, made (backed up) when missing.
    bool SetModuleProperty(std::uint32_t propertyId, const std::uint16_t* words,
                           std::uint32_t count);

    std::uint16_t GetModuleID() const { return m_moduleId; }
    void SetModuleID(std::uint16_t id) { m_moduleId = id; }
    const std::uint16_t* GetVerDescriptor() const { return m_verDescriptor; }
    void SetVerDescriptor(const std::uint16_t descriptor[kDescriptorWords]);
    std::uint16_t GetVersion() const { return m_verDescriptor[0]; }
    std::uint16_t GetType() const { return m_type; }
    void SetType(std::uint16_t type) { m_type = type; }
    const RANGE_LIST& GetCompatibleTypes() const { return m_compatibleTypes; }
    void SetCompatibleTypes(const RANGE_LIST& types) { m_compatibleTypes = types; }

    // Borrowed from the module database for the module's whole life.
    KD_ModuleDefinition* GetDefinition() const { return m_definition; }
    void SetDefinition(KD_ModuleDefinition* definition) { m_definition = definition; }

    // The program that holds the module; set by the program when it takes the module.
    KM_ModuleHost* GetProgram() const { return m_program; }
    void SetProgram(KM_ModuleHost* program) { m_program = program; }

    bool IsBackedUp() const { return m_isBackedUp != 0; }
    void SetBackedUp(bool on) { m_isBackedUp = on ? 1 : 0; }
    bool HasSystemBackup() const { return m_hasSystemBackup != 0; }
    void SetHasSystemBackup(bool on) { m_hasSystemBackup = on ? 1 : 0; }
    bool HasFileNameData() const { return m_hasFileNameData != 0; }
    void SetHasFileNameData(bool on) { m_hasFileNameData = on ? 1 : 0; }
    bool AllowExtendedCache() const { return m_allowExtendedCache != 0; }
    void SetAllowExtendedCache(bool on) { m_allowExtendedCache = on ? 1 : 0; }
    // The keep mark: the module's cached blocks may outlive a disconnection. Clear when made;
    // nothing in the library sets it yet.
    bool HasKeepMark() const { return m_keepMark; }
    void SetKeepMark(bool keep) { m_keepMark = keep; }

    void SetName(std::uint32_t textId, const std::string& name);
    void SetTypeTextIds(std::uint32_t nameId, std::uint32_t infoId);
    std::uint32_t GetTypeInfoId() const { return m_typeInfoId; }
    void SetVersionNameId(std::uint32_t textId) { m_versionNameId = textId; }

private:
    struct TypeEntry {
        std::uint16_t typeNum = 0;
        std::uint16_t lookupValue = 0;
    };
    // The definition's types of the module's version, in the definition's order.
    std::vector<TypeEntry> TypesOfVersion() const;
    // The look-up value of the type in the definition's types of the module's version.
    bool FindTypeLookupValue(std::uint16_t type, std::uint16_t& lookupValue) const;

    std::uint16_t m_moduleId = 0;
    std::uint16_t m_verDescriptor[kDescriptorWords];
    std::uint16_t m_type = kTypeNull;
    RANGE_LIST m_compatibleTypes;
    KD_ModuleDefinition* m_definition = nullptr;
    std::uint32_t m_isBackedUp = 0;
    std::uint32_t m_hasSystemBackup = 0;
    std::uint32_t m_hasFileNameData = 0;
    std::uint8_t m_allowExtendedCache = 0;
    bool m_keepMark = false;
    std::uint32_t m_nameId = 0;
    std::string m_name;
    std::uint32_t m_typeNameId = 0;
    std::uint32_t m_typeInfoId = 0;
    std::uint32_t m_versionNameId = 0;
    KM_ModuleHost* m_program = nullptr;
    KM_ItemMap m_items;
    std::unique_ptr<KM_ModuleHeader> m_header;
};
