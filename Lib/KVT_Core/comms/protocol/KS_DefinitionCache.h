// The protocols' map from module ID to the module definition borrowed for it. Definitions stay
// borrowed once a protocol has asked for them, until the map is cleared; the process has one
// (KS_CommsObjects).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

class KD_ModuleDefinition;
class KS_DefinitionLender;

class KS_DefinitionCache {
public:
    KS_DefinitionCache() = default;
    KS_DefinitionCache(const KS_DefinitionCache&) = delete;
    KS_DefinitionCache& operator=(const KS_DefinitionCache&) = delete;

    // Null borrows from the module database again.
    void SetLender(KS_DefinitionLender* lender);
    // The definition of the module, borrowed on the first call; null when it cannot be had.
    KD_ModuleDefinition* Find(std::uint16_t moduleId);
    // Gives every definition back and forgets it.
    void Clear();

private:
    bool Borrow(std::uint16_t moduleId, KD_ModuleDefinition*& definition);
    void GiveBack(std::uint16_t moduleId);

    std::mutex m_lock;
    KS_DefinitionLender* m_lender = nullptr;
    std::map<std::uint16_t, KD_ModuleDefinition*> m_definitions;
};
