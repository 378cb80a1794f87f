/*
 * Keeps one module's items and answers questions that need a search among them: public names, the
 * module's type, its properties and its root block version. Named look-ups walk the item map for a
 * public target and take the item it points to; where that is a link, the type look-ups carry on
 * in the module it names, reached through m_program. The type is held in such a named parameter
 * and translated with the type list of m_definition. Properties are found by property ID and added
 * under an automatic item ID when absent. Without a program, links to other modules resolve to
 * null; without a definition, the type list is empty.
 */
#include "model/items/KM_Module.h"

#include "model/blocks/KM_Block.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_ModuleHost.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/items/KM_PublicItems.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ParamABC.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Table.h"
#include "services/KD_Resource.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/mdb/KD_ModuleDefinition.h"

#include <algorithm>

// The header receives this while the module is still being constructed, so its constructor must
// not rely on members initialised after m_header.
KM_Module::KM_Module() : m_header(std::make_unique<KM_ModuleHeader>(this)) {
    std::fill(std::begin(m_verDescriptor), std::end(m_verDescriptor), 0xFFFF);
}

KM_Module::~KM_Module() {
    m_items.Clear();
    // While the module's ID is still there for the header's cache entry.
    m_header.reset();
    m_definition = nullptr;
}

bool KM_Module::AddItem(std::unique_ptr<KM_ItemABC> item) {
    return m_items.AddItem(std::move(item));
}

bool KM_Module::ReplaceItem(std::unique_ptr<KM_ItemABC> item) {
    return m_items.ReplaceItem(std::move(item));
}

// Sets parent and ID before AddItem, which files the item under the ID it carries. On failure the
// item is deleted with its unique_ptr, so a caller must not use a raw pointer it kept.
bool KM_Module::AddItemWithNewID(std::unique_ptr<KM_ItemABC> item) {
    std::uint16_t id = 0;
    if (item == nullptr || !m_items.AllocateID(id)) {
        return false;
    }
    item->InitItem(this, id);
    return AddItem(std::move(item));
}

KM_ItemABC* KM_Module::GetItem(std::uint16_t id) const {
    return m_items.FindItem(id);
}

bool KM_Module::HasAccess(std::uint16_t mask) const {
    const KS_Security* security = CSingleton<KS_Security>::Instance();
    return security != nullptr && security->HasPermission(m_moduleId, mask);
}

void KM_Module::SetVerDescriptor(const std::uint16_t descriptor[kDescriptorWords]) {
    std::copy(descriptor, descriptor + kDescriptorWords, m_verDescriptor);
}

void KM_Module::SetName(std::uint32_t textId, const std::string& name) {
    m_nameId = textId;
    m_name = name;
}

void KM_Module::SetTypeTextIds(std::uint32_t nameId, std::uint32_t infoId) {
    m_typeNameId = nameId;
    m_typeInfoId = infoId;
}

namespace {

constexpr const char kModuleSource[] = "Lib\\KVT_Core\\KM_Module";

const char kTypeParamName[] = "PublicTypeParam";

bool LookUpText(std::uint32_t textId, std::string& text) {
    // Cleared first so that a missing KD_Resource leaves an empty text, not the caller's old one.
    text.clear();
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    return resource != nullptr && resource->GetResourceString(textId, text);
}

void LogWriteTypeParamFailure(std::uint16_t moduleId, std::uint16_t type) {
    KS_LOG_MSG(kModuleSource, KS_LogType::E, "WriteTypeParam: ModID = 0x%.4X Type = %d - Failed\n",
               moduleId, type);
}

} // namespace

// Works in two steps: the walk finds the public target of that name, then its target ID is looked
// up in this module. The first match in ascending item ID wins, and the answer is null when no
// item has the target ID.
KM_ItemABC* KM_Module::FindPublicItem(std::string publicName) {
    KM_ItemValidator targets(std::make_unique<KM_IsAValidator>(ITEM_TYPE_PUBLIC_TARGET));
    KM_MapIterator walk(m_items);
    walk.SetValidator(&targets);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        // The validator lets only ITEM_TYPE_PUBLIC_TARGET through, which is what allows the
        // unchecked cast.
        const auto* target = static_cast<const KM_PublicTarget*>(walk.GetCurrentItem());
        if (target->GetPublicName() == publicName) {
            return GetItem(target->GetTargetID());
        }
    }
    return nullptr;
}

// Follows one link only: the item found may itself be a link and is then returned as it is. A link
// to this module's own ID is answered here without needing m_program.
KM_ItemABC* KM_Module::ResolvePublicLink(const KM_PublicLink* link) {
    if (link == nullptr) {
        return nullptr;
    }
    if (link->GetModuleID() == m_moduleId) {
        return FindPublicItem(link->GetPublicName());
    }
    if (m_program == nullptr) {
        return nullptr;
    }
    for (int index = 0; index < m_program->NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (m_program->GetModulePtr(index, module) &&
            module->GetModuleID() == link->GetModuleID()) {
            return module->FindPublicItem(link->GetPublicName());
        }
    }
    return nullptr;
}

// The result may belong to another module, so WriteTypeParam can change a value outside this one.
KM_ItemABC* KM_Module::GetTypeParam() {
    KM_ItemABC* item = FindPublicItem(kTypeParamName);
    if (item != nullptr && item->GetItemType() == ITEM_TYPE_PUBLIC_LINK) {
        return ResolvePublicLink(static_cast<const KM_PublicLink*>(item));
    }
    return item;
}

const KM_PublicLink* KM_Module::GetTypeParamLink() {
    const KM_ItemABC* item = FindPublicItem(kTypeParamName);
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_PUBLIC_LINK) {
        return nullptr;
    }
    const auto* link = static_cast<const KM_PublicLink*>(item);
    // A link back into this module counts as no link, so a non-null answer means the type is held
    // under another module ID.
    return link->GetModuleID() != m_moduleId ? link : nullptr;
}

// The parameter stores a look-up value, not the type number: if the definition lists type 7 with
// look-up value 2, a stored 2 reads as 7. A missing parameter or one of another kind gives 0,
// while an unreadable or unlisted value gives kTypeNull.
std::uint16_t KM_Module::ReadTypeParam() {
    KM_ItemABC* item = GetTypeParam();
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_VALUE_PARAM) {
        return 0;
    }
    std::uint32_t value = 0;
    if (!static_cast<KM_ValueParamABC*>(item)->GetValue(value)) {
        return kTypeNull;
    }
    for (const TypeEntry& entry : TypesOfVersion()) {
        if (entry.lookupValue == value) {
            return entry.typeNum;
        }
    }
    return kTypeNull;
}

// Entries the definition cannot supply are left out, so the list may be shorter than GetNumTypes
// says.
std::vector<KM_Module::TypeEntry> KM_Module::TypesOfVersion() const {
    std::vector<TypeEntry> types;
    const int count = m_definition == nullptr ? 0 : m_definition->GetNumTypes(GetVersion());
    for (int index = 0; index < count; ++index) {
        TypeEntry entry;
        if (m_definition->GetTypeByIndex(GetVersion(), index, entry.typeNum, &entry.lookupValue,
                                         nullptr, nullptr)) {
            types.push_back(entry);
        }
    }
    return types;
}

bool KM_Module::FindTypeLookupValue(std::uint16_t type, std::uint16_t& lookupValue) const {
    for (const TypeEntry& entry : TypesOfVersion()) {
        if (entry.typeNum == type) {
            lookupValue = entry.lookupValue;
            return true;
        }
    }
    return false;
}

// The reverse of ReadTypeParam: with type 7 listed under look-up value 2, it writes 2. The type
// must be in the definition's list even when there is no parameter to write.
bool KM_Module::WriteTypeParam(std::uint16_t type) {
    KP_ErrorInfoScope scope("KM_Module::WriteTypeParam");
    scope.AddHex("Module:", m_moduleId);
    std::uint16_t lookupValue = 0;
    if (!FindTypeLookupValue(type, lookupValue)) {
        LogWriteTypeParamFailure(m_moduleId, type);
        return false;
    }
    KM_ItemABC* item = GetTypeParam();
    bool written = false;
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_VALUE_PARAM) {
        // With no value parameter to hold the type, only type 0 counts as written, matching the 0
        // that ReadTypeParam gives in that case.
        written = type == 0;
    } else {
        // An internal write: it must pass whatever the user may edit.
        KS_Security::DisableScope securityOff;
        written =
            static_cast<KM_ValueParamABC*>(item)->SetValue(lookupValue, KM_ChangeMark::Program);
    }
    if (!written) {
        LogWriteTypeParamFailure(m_moduleId, type);
        return false;
    }
    scope.SetSuccess();
    return true;
}

// No item of that public name means no restriction, but a link that leads nowhere refuses every
// type. Otherwise the types allowed are the entries of a one-column table, or the single value of
// a value parameter.
bool KM_Module::IsAllowableType(std::uint16_t type) {
    KM_ItemABC* item = FindPublicItem("PublicAllowableTypeTable");
    if (item == nullptr) {
        return true;
    }
    if (item->GetItemType() == ITEM_TYPE_PUBLIC_LINK) {
        item = ResolvePublicLink(static_cast<const KM_PublicLink*>(item));
        if (item == nullptr) {
            return false;
        }
    }
    if (item->GetItemType() == ITEM_TYPE_TABLE) {
        auto* table = static_cast<KM_Table*>(item);
        if (table->GetNumColumns() != 1) {
            return false;
        }
        for (int row = 0; row < table->GetNumRows(); ++row) {
            std::uint32_t value = 0;
            // A row that cannot be read is passed over. The full 32-bit entry is compared, so
            // 0x10003 does not match type 3.
            if (table->GetEntry(row, 0, value) && value == type) {
                return true;
            }
        }
        return false;
    }
    KM_ValueParamABC* param = nullptr;
    std::uint32_t value = 0;
    return KM_ValueParamABC::SafeCast(item, param) && param->GetValue(value) && value == type;
}

// Ranges include both ends: a pair 2 to 5 accepts 5 and refuses 6. A pair that covers kTypeAll
// accepts every type.
bool KM_Module::SupportsType(std::uint16_t type) const {
    // Caps the stored count, so that a larger one cannot carry the search past
    // RANGE_LIST_MAX_PAIRS pairs.
    const std::uint16_t count = std::min(m_compatibleTypes.count, RANGE_LIST_MAX_PAIRS);
    const RANGE_PAIR* first = m_compatibleTypes.pairs;
    const RANGE_PAIR* last = first + count;
    const auto holds = [](std::uint16_t value) {
        return
            [value](const RANGE_PAIR& range) { return range.low <= value && value <= range.high; };
    };
    return std::any_of(first, last, holds(type)) || std::any_of(first, last, holds(kTypeAll));
}

// A null pointer skips its text. Only the name has a fallback, m_name, used when there is no text
// ID or the look-up fails.
void KM_Module::GetModuleStrings(std::string* name, std::string* typeName,
                                 std::string* versionName) const {
    if (name != nullptr) {
        std::string text;
        *name = m_nameId != 0 && LookUpText(m_nameId, text) ? text : m_name;
    }
    if (typeName != nullptr) {
        LookUpText(m_typeNameId, *typeName);
    }
    if (versionName != nullptr) {
        LookUpText(m_versionNameId, *versionName);
    }
}

// A property's item ID is not its property ID, so the property cannot be fetched with GetItem and
// the walk compares property IDs instead.
KM_ModulePropertyABC* KM_Module::FindProperty(std::uint32_t propertyId) {
    KM_ItemValidator properties(
        std::make_unique<KM_IsOneOfValidator>(ITEM_TYPE_PROPERTY_FIRST, ITEM_TYPE_PROPERTY_LAST));
    KM_MapIterator walk(m_items);
    walk.SetValidator(&properties);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ModulePropertyABC* property = nullptr;
        if (KM_ModulePropertyABC::SafeCast(walk.GetCurrentItem(), property) &&
            property->GetPropertyID() == propertyId) {
            return property;
        }
    }
    return nullptr;
}

bool KM_Module::GetModuleProperty(std::uint32_t propertyId, std::uint16_t* buffer, int bufferWords,
                                  std::uint32_t* count) {
    KP_ErrorInfoScope scope("KM_Module::GetModuleProperty");
    scope.AddHex("Module:", m_moduleId);
    KM_ModulePropertyABC* property = FindProperty(propertyId);
    if (property == nullptr || property->GetItemType() != ITEM_TYPE_PROPERTY_WORDS) {
        return false;
    }
    const auto* words = static_cast<const KM_ModulePropertyWords*>(property);
    // The test for a positive size comes first because a negative one would become huge in the
    // unsigned cast. With 5 words and room for 3, it copies 3 and still reports 5, so a caller can
    // pass a null buffer to learn the size.
    if (bufferWords > 0 && buffer != nullptr) {
        const std::uint32_t copied =
            std::min(words->GetNumWords(), static_cast<std::uint32_t>(bufferWords));
        std::copy(words->GetWords(), words->GetWords() + copied, buffer);
    }
    if (count != nullptr) {
        *count = words->GetNumWords();
    }
    scope.SetSuccess();
    return true;
}

bool KM_Module::GetModuleProperty(std::uint32_t propertyId) {
    KP_ErrorInfoScope scope("KM_Module::GetModuleProperty");
    scope.AddHex("Module:", m_moduleId);
    if (FindProperty(propertyId) == nullptr) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

namespace {

// An empty property of the source's kind under the source's ID; null for another kind.
std::unique_ptr<KM_ModulePropertyABC> NewPropertyLike(const KM_ModulePropertyABC& source) {
    switch (source.GetItemType()) {
    case ITEM_TYPE_PROPERTY_WORDS:
        return std::make_unique<KM_ModulePropertyWords>(source.GetPropertyID());
    case ITEM_TYPE_PROPERTY_STRING:
        return std::make_unique<KM_ModulePropertyString>(source.GetPropertyID());
    case ITEM_TYPE_PROPERTY_ITEM_ID:
        return std::make_unique<KM_ModulePropertyItemID>(source.GetPropertyID());
    default:
        return nullptr;
    }
}

} // namespace

bool KM_Module::SetModuleProperty(const KM_ModulePropertyABC* source) {
    KP_ErrorInfoScope scope("KM_Module::SetModuleProperty");
    scope.AddHex("Module:", m_moduleId);
    if (source == nullptr) {
        return false;
    }
    KM_ModulePropertyABC* property = FindProperty(source->GetPropertyID());
    if (property == nullptr) {
        std::unique_ptr<KM_ModulePropertyABC> made = NewPropertyLike(*source);
        // The raw pointer is taken before the move and stays valid after a successful add, because
        // the map then owns the same object.
        property = made.get();
        if (made == nullptr || !AddItemWithNewID(std::move(made))) {
            return false;
        }
    }
    if (!property->CopyFrom(source)) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

// Creates a words property when the ID is new; an existing property of another kind is refused,
// not converted.
bool KM_Module::SetModuleProperty(std::uint32_t propertyId, const std::uint16_t* words,
                                  std::uint32_t count) {
    KP_ErrorInfoScope scope("KM_Module::SetModuleProperty");
    scope.AddHex("Module:", m_moduleId);
    KM_ModulePropertyABC* property = FindProperty(propertyId);
    if (property == nullptr) {
        auto made = std::make_unique<KM_ModulePropertyWords>(propertyId);
        made->SetBackedUp(true);
        property = made.get();
        if (!AddItemWithNewID(std::move(made))) {
            return false;
        }
    } else if (property->GetItemType() != ITEM_TYPE_PROPERTY_WORDS) {
        return false;
    }
    static_cast<KM_ModulePropertyWords*>(property)->SetWords(count, words);
    scope.SetSuccess();
    return true;
}

void KM_Module::ClearParamFlags(ITEM_FLAGS mask, bool reset) {
    // A mask of 0x440 (NewValue and ChangedByUser) turns flags 0x449 into 0x009. Bits outside the
    // mask survive, so a mask that included 0x01 would also clear Exists.
    const ITEM_FLAGS keep = ~mask;
    KM_MapIterator walk(m_items);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ItemABC* item = walk.GetCurrentItem();
        if (item->GetItemType() == ITEM_TYPE_VALUE_PARAM) {
            item->ModifyFlags(keep, 0);
            if (reset) {
                static_cast<KM_ValueParam*>(item)->ResetChangeState();
            }
        } else if (item->GetItemType() == ITEM_TYPE_DATA_PARAM) {
            item->ModifyFlags(keep, 0);
            if (reset) {
                static_cast<KM_DataParam*>(item)->ClearUserChangeMark();
            }
        }
    }
}

// Answers 0xFFFF both when the public item is not a block and when the block has no DFVN, so a
// caller cannot tell the two cases apart.
std::uint16_t KM_Module::GetRootBlockVersion() {
    KM_Block* root = nullptr;
    if (!KM_Block::SafeCast(FindPublicItem("PublicRootBlockWithVersion"), root) ||
        !root->HasDFVN()) {
        return 0xFFFF;
    }
    return root->GetDFVN();
}
