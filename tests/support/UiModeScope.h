// Makes a GUI mode the core's current one for a test and puts the previous one back.
#pragma once

#include "services/CSingleton.h"
#include "services/KS_Security.h"

#include <vector>

class UiModeScope {
public:
    explicit UiModeScope(eUIMODE mode) {
        std::vector<sUIMODE_STRUCTURE> modes;
        int position = -1;
        Security().GetUiModes(&modes, position);
        m_saved = modes.at(static_cast<std::size_t>(position)).mode;
        Security().SetUiMode(mode);
    }
    ~UiModeScope() { Security().SetUiMode(m_saved); }
    UiModeScope(const UiModeScope&) = delete;
    UiModeScope& operator=(const UiModeScope&) = delete;

private:
    static KS_Security& Security() { return *CSingleton<KS_Security>::Instance(); }
    eUIMODE m_saved = UIMODE_STANDARD;
};
