// Leverfix: the joystick calibration of the VJ controller 0xFF01, version 6, in the first GUI
// mode only.
#include "Calibration.h"

#include "common/PluginRow.h"
#include "common/PluginState.h"

namespace {

const PluginRow kLeverfixRow{leverfix::kDisplayName, true, {0xFF01}, {6}, leverfix::Calibrate};

} // namespace

ORVANE_PLUGIN_EXPORTS(kLeverfixRow);
