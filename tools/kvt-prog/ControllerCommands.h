// The kvt-prog commands that talk to a connected system: "read", "write" and "erase". Each answers
// the process's exit status.
#pragma once

#include "shared/Startup.h"

#include <string>
#include <vector>

// No valid system answered on the port within the time-out.
inline constexpr int kExitNoSystem = 3;

int RunRead(const StartupOptions& startup, const std::vector<std::string>& words);
int RunWrite(const StartupOptions& startup, const std::vector<std::string>& words);
int RunErase(const StartupOptions& startup, const std::vector<std::string>& words);
