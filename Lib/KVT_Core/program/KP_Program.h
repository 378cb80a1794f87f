// One program: the ordered modules of a controller system, which it owns, and whether anything
// in it has changed since it was read, opened or saved.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ModuleHost.h"

#include <cstdint>
#include <memory>
#include <vector>

class KM_Module;

class KVT_CORE_API KP_Program : public KM_ModuleHost {
public:
    KP_Program() = default;
    // Deletes the modules it holds.
    ~KP_Program() override;
    KP_Program(const KP_Program&) = delete;
    KP_Program& operator=(const KP_Program&) = delete;

    int NumModules() const override { return static_cast<int>(m_modules.size()); }
    // Appends the module and becomes its owner. False for null or a module ID already in the
    // program; the refused module stays the caller's, who destroys it.
    bool AddModule(KM_Module* module);
    // The module at the index; false, the out pointer untouched, outside the list.
    bool GetModulePtr(int index, KM_Module*& module) const override;
    // The first module with the ID (stored when module is not null); false, untouched, for none.
    bool GetModulePtrByModID(std::uint16_t moduleId, KM_Module** module) const override;

    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) override { m_changed = changed; }

    // Gives every module an item that reports itself changed, under a new automatic ID.
    void AddChangedParams();

private:
    std::vector<std::unique_ptr<KM_Module>> m_modules;
    bool m_changed = false;
};
