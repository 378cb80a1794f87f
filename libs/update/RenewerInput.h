// What the program hands the updater on the updater's standard input, which no other process can
// read (never on its command line, in its environment or in a file): the process id the updater
// waits for before it replaces anything, and the proxy's password and user name.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct RenewerInput {
    // The program that is closing; none when it keeps running.
    std::optional<pid_t> waitFor;
    // None: the command line's second word is the password.
    std::optional<std::string> password;
    // None: the command line's first word is the user name.
    std::optional<std::string> userName;

    bool operator==(const RenewerInput&) const = default;
};

// Up to three lines: the process id in decimal (empty when none), then the password when there is
// one (empty when only a user name is given), then the user name when there is one. Nothing when
// the password or the user name holds a line feed or a NUL, or the id is not positive.
std::optional<std::string> FormatRenewerInput(const RenewerInput& input);

// The lines as written above; a missing line is none. A first line that is neither empty nor a
// positive decimal process id gives none for the id.
RenewerInput ParseRenewerInput(std::string_view text);

// Reads the descriptor to its end, at most the time given and a few kilobytes, and parses what
// came. A terminal is not read (a user who starts the updater by hand types nothing).
RenewerInput ReadRenewerInput(int descriptor, std::chrono::milliseconds limit);
