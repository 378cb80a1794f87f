// kvt-sim: plays a connected controller system from the module database over a pseudo-terminal
// (or the emulator socket) for testing the tool by hand. See docs/simulator.md.
#include "Simulator.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Volatile sig_atomic_t is a type a signal handler may store to without a data race with the code
// it interrupts; both loops at the end of main test it.
volatile std::sig_atomic_t g_stop = 0;

// It only stores the flag, because a handler can interrupt the program inside printf or an
// allocation, where calling either again is not allowed.
void OnSignal(int) {
    g_stop = 1;
}

// Returns the exit status for a bad command line, so main can write "return Usage()". The help of
// commands and faults goes in as an argument for %s, so a percent sign in it is printed and not
// read as a format.
int Usage() {
    std::fprintf(stderr,
                 "usage: kvt-sim [--system qv|tq|vj] [--module ID:VERSION[:TYPE] | ID:none]...\n"
                 "               [--mdb FOLDER] [--socket [PATH]] [--fast] [--throttle]\n"
                 "               [--busy-count N] [--erase-time MS] [--power-off-time MS]\n"
                 "               [--logon-timeout MS]\n"
                 "               [--restart-time MS] [--heartbeat MS] [--fault SPEC]...\n"
                 "               [--gyro] [--remote-model N]\n"
                 "--logon-timeout MS (QV, VJ): a log-on that hears nothing for MS milliseconds\n"
                 "  lapses; the default, 0, keeps it however long the tool is silent\n"
                 // Power module 0x0100
                 "--gyro (QV): the power module 0x0100 has a gyro\n"
                 // The QV remote
                 "--remote-model N (QV): the model of the remote whose display answers on the\n"
                 "  line, 1 to 16 (default 1)\n"
                 "%s",
                 kvt_sim::CommandsAndFaultsHelp().c_str());
    return 2;
}

// The build's sample database beside the program: <build>/bin/kvt-sim -> <build>/data/MDB.
std::string DefaultDatabase() {
    std::error_code error;
    // The overload with an error code does not throw when the link cannot be read; the fallback is
    // then relative to the working directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "data/MDB" : (program.parent_path().parent_path() / "data" / "MDB").string();
}

// Takes a decimal number from 0 to 3600000 and writes value only on success. "250" gives 250,
// while an empty text, "12x" and "-1" are refused. A number too large for long comes back from
// strtol as LONG_MAX, which the upper limit refuses as well, so errno needs no look and the cast
// to int cannot overflow.
bool Number(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 3600000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    kvt_sim::SimOptions options;
    options.mdbFolder = DefaultDatabase();
    // Kept as text until the simulator exists and has loaded, since AddFault is a call on it and
    // the options must be complete before it is built.
    std::vector<std::string> faults;
    bool socket = false;
    std::string socketPath = kvt_sim::DefaultSocketPath();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Tests hasValue before it advances i, so a knob that is the last word fails without
        // reading past the arguments. On success i rests on the value, and the loop goes on with
        // the word after it.
        auto knob = [&](int& target) { return hasValue && Number(argv[++i], target); };
        // Without a value the condition fails and the word falls through to the last branch, which
        // prints the usage. The other options that test hasValue here work the same way.
        if (arg == "--system" && hasValue) {
            const std::string system = argv[++i];
            if (system != "qv" && system != "tq" && system != "vj")
                return Usage();
            // Both flags are set each time, so the last --system wins: "tq" and then "vj" leaves
            // tq false and vj true, and "qv" clears both.
            options.tq = system == "tq";
            // The VJ controller
            options.vj = system == "vj";
        } else if (arg == "--module" && hasValue) {
            kvt_sim::ModuleChoice choice;
            if (!kvt_sim::ParseModuleChoice(argv[++i], choice))
                return Usage();
            options.changes.push_back(choice);
        } else if (arg == "--mdb" && hasValue) {
            options.mdbFolder = argv[++i];
        } else if (arg == "--socket") {
            socket = true;
            // The path is optional: a following word that begins with '-' is left for the next
            // round, so "--socket --fast" keeps the default path and still sets the fast option.
            if (hasValue && argv[i + 1][0] != '-')
                socketPath = argv[++i];
        } else if (arg == "--fast") {
            options.knobs.fastCapable = true;
        } else if (arg == "--throttle") {
            options.throttle = true;
        } else if (arg == "--busy-count") {
            if (!knob(options.knobs.busyCount))
                return Usage();
        } else if (arg == "--erase-time") {
            if (!knob(options.knobs.eraseTimeMs))
                return Usage();
        } else if (arg == "--power-off-time") {
            if (!knob(options.knobs.powerOffTimeMs))
                return Usage();
        } else if (arg == "--logon-timeout") {
            if (!knob(options.knobs.logonTimeoutMs))
                return Usage();
        } else if (arg == "--restart-time") {
            if (!knob(options.knobs.restartTimeMs))
                return Usage();
        } else if (arg == "--heartbeat") {
            // Number accepts 0, so the heartbeat needs its own test to refuse it.
            if (!knob(options.knobs.heartbeatMs) || options.knobs.heartbeatMs == 0)
                return Usage();
            // Power module 0x0100
        } else if (arg == "--gyro") {
            options.knobs.gyro = true;
            // The QV remote
        } else if (arg == "--remote-model") {
            // The knob stores the number before the range is tested, so the order of the
            // conditions matters: 0 and 17 are read successfully and then refused.
            if (!knob(options.knobs.remoteModel) || options.knobs.remoteModel < 1 ||
                options.knobs.remoteModel > 16)
                return Usage();
        } else if (arg == "--fault" && hasValue) {
            faults.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }
    kvt_sim::Simulator simulator(options);
    std::string error;
    if (!simulator.Load(error)) {
        std::fprintf(stderr, "kvt-sim: %s\n", error.c_str());
        return 1;
    }
    for (const auto& spec : faults) {
        if (!simulator.AddFault(spec, error)) {
            std::fprintf(stderr, "kvt-sim: %s\n", error.c_str());
            // A refused fault counts as a wrong command line and gives 2, whereas a failed load or
            // start gives 1.
            return 2;
        }
    }
    const bool started =
        socket ? simulator.StartSocket(socketPath, error) : simulator.StartPty(error);
    if (!started) {
        std::fprintf(stderr, "kvt-sim: %s\n", error.c_str());
        return 1;
    }
    if (socket) {
        std::printf("socket %s\n", socketPath.c_str());
    } else {
        std::printf("pty %s\n", simulator.SlavePath().c_str());
    }
    // Standard output is fully buffered when it goes to a pipe; without the flush, a script
    // waiting for this line would not see it while the simulator runs.
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Console commands until "quit", a signal, or the end of standard input (then until a
    // signal, so the simulator can run in the background).
    std::string line;
    // Handed to Command with each line and tested before std::getline, so once it is true no
    // further line is read and the waiting loop below is skipped.
    bool quit = false;
    while (!quit && !g_stop && std::getline(std::cin, line)) {
        std::fputs(simulator.Command(line, quit).c_str(), stdout);
        std::fflush(stdout);
    }
    while (!quit && !g_stop) {
        ::pause();
    }
    simulator.Stop();
    return 0;
}
