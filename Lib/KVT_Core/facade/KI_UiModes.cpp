/*
 * Passes the GUI's mode query and mode change to the security singleton, answering false without
 * one.
 */
#include "facade/KI_UiModes.h"

#include "services/CSingleton.h"

namespace KI_UiModes {

bool GetUiModes(std::vector<sUIMODE_STRUCTURE>& modes, int& position) {
    // Both outputs are reset first, so they hold no stale values without a security object.
    modes.clear();
    position = -1;
    const KS_Security* security = CSingleton<KS_Security>::Instance();
    return security != nullptr && security->GetUiModes(&modes, position);
}

bool SetUiMode(eUIMODE mode) {
    KS_Security* security = CSingleton<KS_Security>::Instance();
    return security != nullptr && security->SetUiMode(mode);
}

} // namespace KI_UiModes
