// The program's plug-in host for one plug-in library: the library loaded and checked as the
// plug-in driver loads it, named for the menu, and run around the facade's release of the serial
// port with the program's call context.
#pragma once

#include "pluginload/PlugInLibrary.h"

#include <cstdint>
#include <string>

class FrameView;
class KI_OrvProg;

// The call context PreExecute hands a plug-in, gathered from the program when a run starts.
struct PlugInCallContext {
    std::int32_t modeIndex = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int64_t seconds = 0;
    std::string port;

    // The first offered GUI mode, the version record of the running executable, the clock and
    // the preferred port.
    static PlugInCallContext OfProgram();
};

class PlugInHandler : public PlugInLibrary {
public:
    // The facade must outlive the handler.
    explicit PlugInHandler(KI_OrvProg& facade);

    // The plug-in's answer to the program's call context.
    int PreExecute() const;
    // Releases the port, runs the plug-in when it accepts the call (a refusal shows its text in
    // a box of the view), and reopens the port in every case. True when the plug-in ran.
    bool Execute(FrameView& view);

    // The interface text a refusal of PreExecute shows.
    static std::uint32_t RefusalTextId(int code);

private:
    KI_OrvProg& m_facade;
};
