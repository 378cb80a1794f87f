// The kvt-prog commands that work on files and ports only: "ports", "show", "set" and "diff".
// Each answers the process's exit status.
#pragma once

#include "shared/Startup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KI_OrvProg;

// Opens the file as a program, or as diagnostics; the failure is told on stderr.
bool OpenFile(KI_OrvProg& facade, const std::string& path, bool diagnostics);
// A 16-bit hexadecimal word, "0x" optional.
std::optional<std::uint16_t> ParseWord(const std::string& text);
// "0x" and four upper-case hexadecimal digits.
std::string Hex4(std::uint16_t number);

int RunPorts(const StartupOptions& startup, const std::vector<std::string>& words);
int RunShow(const StartupOptions& startup, const std::vector<std::string>& words);
int RunSet(const StartupOptions& startup, const std::vector<std::string>& words);
int RunDiff(const StartupOptions& startup, const std::vector<std::string>& words);

// The exit statuses every command shares.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// What a command answers for wrong words: the caller prints the usage and exits with kExitUsage.
inline constexpr int kWrongWords = -1;
