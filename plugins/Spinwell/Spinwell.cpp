// Spinwell: guides the technician through the power module's own gyro tuning.
#include "Spinwell/GyroDlg.h"

#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"
#include "common/PowerModuleWindow.h"

namespace {

void TuneGyro(PluginContext& context) {
    RunOnPowerModule(context, [&context] {
        GyroDlg dialog(context.row, context.protocol, context.transport);
        dialog.ShowModal();
    });
}

const PluginRow kSpinwell{"Gyro Tuning Tool", false, {}, {}, &TuneGyro};

} // namespace

ORVANE_PLUGIN_EXPORTS(kSpinwell);
