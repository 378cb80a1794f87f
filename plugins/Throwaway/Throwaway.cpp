// The throwaway plug-in: any mode, the QV master at any version; one box naming it.
#include "Throwaway/Greeting.h"
#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

namespace {

void Greet(PluginContext& context) {
    const std::string text =
        throwaway::Greeting(context.current.GetTalkingModule(), context.current.GetModuleDFVN());
    PluginBox(context.row, BoxText(text.c_str()));
}

const PluginRow kThrowawayRow{throwaway::kDisplayName, false, {0x0800}, {}, Greet};

} // namespace

ORVANE_PLUGIN_EXPORTS(kThrowawayRow);
