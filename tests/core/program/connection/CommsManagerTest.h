// What the comms manager's tests share: a manager whose comms thread can log on over a
// pseudo-terminal and whose inside a test may look at, and the GUI mode for one scope.
#pragma once

#include "comms/thread/KS_CommsThread.h"
#include "program/KP_Program.h"
#include "program/connection/KP_CommsManager.h"
#include "services/KS_Security.h"
#include "support/SimSystem.h"

#include <memory>
#include <utility>
#include <vector>

namespace comms_manager_test {

class TestCommsManager : public KP_CommsManager {
public:
    // The thread tries only the module types a pseudo-terminal can take; a loaded test machine
    // may take longer than a technician would wait for it to suspend.
    explicit TestCommsManager(std::shared_ptr<KS_LogonSource> source =
                                  std::make_shared<sim_system::PseudoTerminalLogonSource>())
        : KP_CommsManager(std::move(source)) {
        CommsThread().SetSuspendWaitMs(sim_system::kWaitMs);
    }
    using KP_CommsManager::CommsThread;
    using KP_CommsManager::ConnectedSystem;
    using KP_CommsManager::Read;
    using KP_CommsManager::SystemValid;

    KS_CommsContext& Context() { return CommsThread().Context(); }
};

// Makes the GUI mode current for one scope.
class UiModeScope {
public:
    explicit UiModeScope(eUIMODE mode) {
        std::vector<sUIMODE_STRUCTURE> modes;
        int position = 0;
        Security().GetUiModes(&modes, position);
        m_previous = modes.at(static_cast<std::size_t>(position)).mode;
        Security().SetUiMode(mode);
    }
    ~UiModeScope() { Security().SetUiMode(m_previous); }
    UiModeScope(const UiModeScope&) = delete;
    UiModeScope& operator=(const UiModeScope&) = delete;

private:
    static KS_Security& Security() { return *CSingleton<KS_Security>::Instance(); }
    eUIMODE m_previous = UIMODE_STANDARD;
};

} // namespace comms_manager_test
