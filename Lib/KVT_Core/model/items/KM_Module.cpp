#include "model/items/KM_Module.h"

#include "services/KS_Security.h"

#include <algorithm>

KM_Module::KM_Module() {
    std::fill(std::begin(m_verDescriptor), std::end(m_verDescriptor), 0xFFFF);
}

KM_Module::~KM_Module() {
    m_items.Clear();
    m_definition = nullptr;
}

bool KM_Module::AddItem(std::unique_ptr<KM_ItemABC> item) {
    return m_items.AddItem(std::move(item));
}

bool KM_Module::ReplaceItem(std::unique_ptr<KM_ItemABC> item) {
    return m_items.ReplaceItem(std::move(item));
}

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
