/*
 * Runs one loaded plug-in and gathers the values it is asked with. Execute closes the serial port,
 * then PreExecute hands the plug-in a freshly made PlugInCallContext, and the returned code
 * decides between running it and showing a refusal text. Whatever the answer, the port list is
 * read and the preferred port set again before Execute returns.
 */
#include "pluginhost/PlugInHandler.h"

#include "base/VeskUserPrefs.h"
#include "commands/FrameView.h"
#include "ui/InterfaceTextIds.h"
#include "version/CVersionString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_UiModes.h"

#include <wx/defs.h>

#include <chrono>
#include <vector>

namespace {

// The mode ids 1 to 5 of the first offered mode give 0 to 4, anything else 5.
std::int32_t FirstModeIndex() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    constexpr std::int32_t kUnknownMode = 5;
    if (!KI_UiModes::GetUiModes(modes, position) || modes.empty()) {
        return kUnknownMode;
    }
    // The front of the list counts here, not the mode at position. Id 3 gives 2 and id 5 gives 4,
    // while 0 and 6 both give 5, so no known mode shares the unknown index.
    const auto modeId = static_cast<std::int64_t>(modes.front().mode);
    return modeId >= 1 && modeId <= 5 ? static_cast<std::int32_t>(modeId - 1) : kUnknownMode;
}

} // namespace

PlugInCallContext PlugInCallContext::OfProgram() {
    const CVersionString version;
    PlugInCallContext context;
    context.modeIndex = FirstModeIndex();
    context.major = version.GetMajor();
    context.minor = version.GetMinor();
    context.seconds = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    context.port = VeskUserPrefs::Instance()->comPortCurrent;
    return context;
}

PlugInHandler::PlugInHandler(KI_OrvProg& facade) : m_facade(facade) {}

int PlugInHandler::PreExecute() const {
    const PlugInCallContext context = PlugInCallContext::OfProgram();
    constexpr std::int32_t kReserved = 0;
    // The port's text belongs to the local context, so the pointer is valid only during this call.
    // Whether the library is loaded is not tested here; Execute does so beforehand.
    return Entries().preExecute(kReserved, context.modeIndex, context.major, context.minor,
                                context.seconds, context.port.c_str());
}

std::uint32_t PlugInHandler::RefusalTextId(int code) {
    switch (code) {
    case O6P_WRONG_MODE:
        return text_ids::kPlugInModeFailure;
    case O6P_WRONG_VERSION:
        return text_ids::kPlugInVersionFailure;
    case O6P_WRONG_PORT:
        return text_ids::kPlugInPortFailure;
    // A code without a case of its own ends here, so a new refusal code needs one to show its own
    // text.
    default:
        return text_ids::kPlugInUnknownFailure;
    }
}

bool PlugInHandler::Execute(FrameView& view) {
    // Tested before the port is closed, so a handler without a library leaves the port alone.
    if (!IsLoaded()) {
        return false;
    }
    // The plug-in opens the port itself: the comms thread must not hold it meanwhile.
    m_facade.CloseCommPort();
    const int code = PreExecute();
    const bool runs = code == O6P_ACCEPTED;
    if (runs) {
        Entries().execute();
    } else {
        view.Ask(view.Text(RefusalTextId(code)), wxOK | wxICON_NONE);
    }
    // The list is read again because the plug-in may have changed what is plugged in.
    std::vector<std::string> ports;
    m_facade.GetPortList(&ports);
    m_facade.SetCommPort(VeskUserPrefs::Instance()->comPortCurrent);
    return runs;
}
