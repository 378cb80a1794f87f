// The kvt-prog commands that work on files and ports only: "ports", "show", "set" and "diff".
// Each answers the process's exit status.
#pragma once

#include "Startup.h"

#include <string>
#include <vector>

int RunPorts(const StartupOptions& startup, const std::vector<std::string>& words);
int RunShow(const StartupOptions& startup, const std::vector<std::string>& words);
int RunSet(const StartupOptions& startup, const std::vector<std::string>& words);
int RunDiff(const StartupOptions& startup, const std::vector<std::string>& words);

// The exit statuses every command shares.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
