// The kvt-prog commands that change a program's modules: "new", "offers", "convert",
// "copysets", "copy", "add", "remove" and "zema". Each answers the process's exit status.
#pragma once

#include "shared/Startup.h"

#include <string>
#include <vector>

int RunNew(const StartupOptions& startup, const std::vector<std::string>& words);
int RunOffers(const StartupOptions& startup, const std::vector<std::string>& words);
int RunConvert(const StartupOptions& startup, const std::vector<std::string>& words);
int RunCopySets(const StartupOptions& startup, const std::vector<std::string>& words);
int RunCopy(const StartupOptions& startup, const std::vector<std::string>& words);
int RunAdd(const StartupOptions& startup, const std::vector<std::string>& words);
int RunRemove(const StartupOptions& startup, const std::vector<std::string>& words);
int RunZema(const StartupOptions& startup, const std::vector<std::string>& words);
