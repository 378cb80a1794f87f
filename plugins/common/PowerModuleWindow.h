// The frame of a plug-in window that talks to the power module rather than the master: the
// power module is addressed before the window opens, and the master again after it closed.
#pragma once

#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"

#include <cstdint>

inline constexpr std::uint16_t kPowerModuleId = 0x0100;

// Runs the window (a callable that shows it modally) with the power module addressed; when the
// module cannot be addressed, says so in a warning box instead.
template <typename RunWindow>
void RunOnPowerModule(PluginContext& context, const RunWindow& runWindow) {
    constexpr std::uint16_t kMaster = 0;
    constexpr int kTries = 3;
    if (!context.protocol.SetTalkingModule(kPowerModuleId, kTries)) {
        PluginBox(context.row, "Fail to connect the power module.", {}, wxOK | wxICON_WARNING);
        context.protocol.SetTalkingModule(kMaster, kTries);
        return;
    }
    runWindow();
    context.protocol.SetTalkingModule(kMaster, kTries);
}
