// Caretrack: the power module's service schedule and its chair and battery counters.
#include "Caretrack/ServiceInformationDlg.h"

#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"
#include "common/PowerModuleWindow.h"

namespace {

void ManageServiceData(PluginContext& context) {
    RunOnPowerModule(context, [&context] {
        caretrack::ServiceInformationDlg dialog(context.row, context.protocol);
        dialog.ShowModal();
    });
}

const PluginRow kCaretrack{
    "QV2 Power Module Service Data Manager", false, {0x0800}, {}, &ManageServiceData};

} // namespace

ORVANE_PLUGIN_EXPORTS(kCaretrack);
