// QVRemote: configures the QV remote of a master 0x0800 or 0x0900 (versions 14, 3 and 15), in
// the first GUI mode only.
#include "QVRemote/CalibrateDialog.h"

#include "common/PluginRow.h"
#include "common/PluginState.h"

namespace {

const PluginRow kQVRemoteRow{
    qv_remote::kDisplayName, true, {0x0800, 0x0900}, {14, 3, 15}, &RunCalibrateDialog};

} // namespace

ORVANE_PLUGIN_EXPORTS(kQVRemoteRow);
