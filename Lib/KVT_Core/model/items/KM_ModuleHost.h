// What a module asks of the program that holds it: the other modules of the system (a public
// link may point into any of them) and the program's changed flag. The program implements it, so
// the data model never depends on the program layer above it.
#pragma once

#include "KVT_Export.h"

#include <cstdint>

class KM_Module;

class KVT_CORE_API KM_ModuleHost {
public:
    virtual ~KM_ModuleHost() = default;

    virtual int NumModules() const = 0;
    // The module at the index; false, the out pointer untouched, outside the list.
    virtual bool GetModulePtr(int index, KM_Module*& module) const = 0;
    // The first module with the ID (stored when module is not null); false, untouched, for none.
    virtual bool GetModulePtrByModID(std::uint16_t moduleId, KM_Module** module) const = 0;
    virtual void SetChanged(bool changed) = 0;

protected:
    KM_ModuleHost() = default;
    KM_ModuleHost(const KM_ModuleHost&) = default;
    KM_ModuleHost& operator=(const KM_ModuleHost&) = default;
};
