/*
 * Supplies the parameters' default answers, the changed flag and the casts, which accept an item
 * by its type number through CastInRange.
 */
#include "model/params/KM_ParamABC.h"

#include "model/items/KM_Module.h"
#include "model/items/KM_ModuleHost.h"

bool KM_ParamABC::SetToDefault() {
    return false;
}

bool KM_ParamABC::HasData() {
    return false;
}

// Does nothing for a parameter without a module, or whose module is in no program.
void KM_ParamABC::MarkProgramChanged() {
    KM_Module* module = GetParent();
    if (module != nullptr && module->GetProgram() != nullptr) {
        module->GetProgram()->SetChanged(true);
    }
}

bool KM_ParamABC::IsChanged() const {
    return m_changed != 0;
}

void KM_ParamABC::ClearChanged() {
    m_changed = 0;
}

bool KM_ParamABC::SafeCast(KM_ItemABC* item, KM_ParamABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_PARAM_FIRST, ITEM_TYPE_PARAM_LAST);
}

bool KM_ValueParamABC::SafeCast(KM_ItemABC* item, KM_ValueParamABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_VALUE_PARAM_FIRST, ITEM_TYPE_VALUE_PARAM_LAST);
}
