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

class KD_ModuleDefinition;
class KP_Program;

class KVT_CORE_API KM_Module {
public:
    static constexpr std::uint16_t kTypeUnknown = 253; // while the builder's first phase runs
    static constexpr std::uint16_t kTypeNull = 254;    // no type
    static constexpr std::uint16_t kTypeAll = 255;
    static constexpr int kDescriptorWords = 8;

    KM_Module();
    // Deletes every item. The definition is only forgotten: the builder gives it back to the
    // module database.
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

    // The GUI-mode access test of the mask.
    bool HasAccess(std::uint16_t mask) const;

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
    KP_Program* GetProgram() const { return m_program; }
    void SetProgram(KP_Program* program) { m_program = program; }

    bool IsBackedUp() const { return m_isBackedUp != 0; }
    void SetBackedUp(bool on) { m_isBackedUp = on ? 1 : 0; }
    bool HasSystemBackup() const { return m_hasSystemBackup != 0; }
    void SetHasSystemBackup(bool on) { m_hasSystemBackup = on ? 1 : 0; }
    bool HasFileNameData() const { return m_hasFileNameData != 0; }
    void SetHasFileNameData(bool on) { m_hasFileNameData = on ? 1 : 0; }
    bool AllowExtendedCache() const { return m_allowExtendedCache != 0; }
    void SetAllowExtendedCache(bool on) { m_allowExtendedCache = on ? 1 : 0; }

    void SetName(std::uint32_t textId, const std::string& name);
    void SetTypeTextIds(std::uint32_t nameId, std::uint32_t infoId);
    std::uint32_t GetTypeInfoId() const { return m_typeInfoId; }
    void SetVersionNameId(std::uint32_t textId) { m_versionNameId = textId; }

private:
    std::uint16_t m_moduleId = 0;
    std::uint16_t m_verDescriptor[kDescriptorWords];
    std::uint16_t m_type = kTypeNull;
    RANGE_LIST m_compatibleTypes;
    KD_ModuleDefinition* m_definition = nullptr;
    std::uint32_t m_isBackedUp = 0;
    std::uint32_t m_hasSystemBackup = 0;
    std::uint32_t m_hasFileNameData = 0;
    std::uint8_t m_allowExtendedCache = 0;
    std::uint32_t m_nameId = 0;
    std::string m_name;
    std::uint32_t m_typeNameId = 0;
    std::uint32_t m_typeInfoId = 0;
    std::uint32_t m_versionNameId = 0;
    KP_Program* m_program = nullptr;
    KM_ItemMap m_items;
};
