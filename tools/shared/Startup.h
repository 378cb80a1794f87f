// What kvt-prog does before it makes a facade, as the GUI program's start-up does: the logs, the
// data folder with its module database, and the GUI mode.
#pragma once

#include <string>

class KI_OrvProg;

struct StartupOptions {
    std::string dataFolder; // holds "MDB"
    std::string logFolder;  // empty: no logs
    int mode = 1;
    const char* tool = "kvt-prog"; // the name its messages begin with
};

// False, with the reason on stderr, when the logs cannot be opened or the data folder holds no
// module definition.
bool StartUp(const StartupOptions& options);
// Opens the comms logs of the facade in the log folder, when there is one.
void OpenCommsLogs(const StartupOptions& options, KI_OrvProg& facade);
