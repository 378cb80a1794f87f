// The plug-in that makes the PC the hand-held programmer: any module, any version, any mode.
#include "TPN/CWinTPNDlg.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

namespace {

const PluginRow kTPNRow{"TPN Emulation", false, {}, {}, RunTPNEmulation};

} // namespace

ORVANE_PLUGIN_EXPORTS(kTPNRow);
