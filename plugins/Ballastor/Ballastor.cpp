// Ballastor: measures the motors' impedance for the load-compensation setting.
#include "Ballastor/LoadCompensationDialog.h"

#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"
#include "common/PowerModuleWindow.h"

namespace {

void MeasureLoad(PluginContext& context) {
    RunOnPowerModule(context, [&context] {
        // Made only when RunOnPowerModule calls this body, and gone once ShowModal returns; the
        // row and protocol are taken from the context at that moment.
        LoadCompensationDialog dialog(context.row, context.protocol);
        dialog.ShowModal();
    });
}

const PluginRow kBallastor{
    "QV2 Power Module Load Compensation", false, {0x0800}, {7, 8, 14, 15}, &MeasureLoad};

} // namespace

ORVANE_PLUGIN_EXPORTS(kBallastor);
