/*
 * Keeps one borrowed definition per module ID, behind a mutex that the public methods hold for
 * their whole run. Find borrows on the first request and answers from the map afterwards. Borrow
 * and GiveBack choose between a set lender and the module database, and expect the lock to be
 * held.
 */
#include "comms/protocol/KS_DefinitionCache.h"

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "services/CSingleton.h"
#include "services/mdb/KS_ModuleDatabase.h"

void KS_DefinitionCache::SetLender(KS_DefinitionLender* lender) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lender = lender;
}

KD_ModuleDefinition* KS_DefinitionCache::Find(std::uint16_t moduleId) {
    // Held during the borrow too, so two threads cannot borrow one ID twice; the lender must not
    // call back into this cache.
    std::lock_guard<std::mutex> guard(m_lock);
    const auto cached = m_definitions.find(moduleId);
    if (cached != m_definitions.end()) {
        return cached->second;
    }
    KD_ModuleDefinition* definition = nullptr;
    // A failure is not remembered, so the next call for this ID tries to borrow again.
    if (!Borrow(moduleId, definition)) {
        return nullptr;
    }
    m_definitions.emplace(moduleId, definition);
    return definition;
}

void KS_DefinitionCache::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [moduleId, definition] : m_definitions) {
        GiveBack(moduleId);
    }
    m_definitions.clear();
}

bool KS_DefinitionCache::Borrow(std::uint16_t moduleId, KD_ModuleDefinition*& definition) {
    if (m_lender != nullptr) {
        return m_lender->Borrow(moduleId, definition);
    }
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    return database != nullptr && database->GetModuleDefinition(moduleId, definition);
}

void KS_DefinitionCache::GiveBack(std::uint16_t moduleId) {
    if (m_lender != nullptr) {
        m_lender->GiveBack(moduleId);
    } else if (KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance()) {
        database->FreeModuleDefinition(moduleId);
    }
}
