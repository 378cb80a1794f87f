// kvt-plugin: runs a plug-in library from the command line the way the program runs it, for tests
// and service by hand. Everything it does lives in the driver library; this parses the words,
// starts up as kvt-prog does and runs the driver inside a wx application.
#include "KvtPlugin.h"

#include <wx/app.h>
#include <wx/log.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvt_plugin::kExitUsage;

int Usage() {
    std::fprintf(
        stderr,
        "usage: kvt-plugin [--data DIR] [--logs DIR] COMMAND ...\n"
        "  --data DIR   the folder holding \"MDB\" (default: the build's data folder)\n"
        "  --logs DIR   write the main, verify, GUI and comms logs into DIR\n"
        "commands:\n"
        "  info FILE    the plug-in's interface version and name, as the program reads them\n"
        "  run FILE --port NAME [--mode N] [--version MAJOR.MINOR] [--execute-anyway]\n"
        "      [--steps FILE|-] [--shots DIR] [--timeout S]\n"
        "               PreExecute and Execute as the program calls them, printing the\n"
        "               plug-in's windows and boxes and driving them from the steps\n"
        "exit: 0 done, 1 a step failed (or the library is refused), 2 usage, 3 time-out,\n"
        "      4 PreExecute refused\n");
    return kExitUsage;
}

struct Global {
    std::string dataFolder = kvt_plugin::DefaultDataFolder();
    std::string logFolder;
};

// The global options in front of the command; false for an unknown or incomplete one.
bool ParseGlobal(const std::vector<std::string>& words, std::size_t& next, Global& global) {
    for (next = 0; next < words.size() && words[next].rfind("--", 0) == 0; next += 2) {
        if (next + 1 >= words.size()) {
            return false;
        }
        if (words[next] == "--data") {
            global.dataFolder = words[next + 1];
        } else if (words[next] == "--logs") {
            global.logFolder = words[next + 1];
        } else {
            return false;
        }
    }
    return true;
}

bool ParseNumber(const std::string& word, int minimum, int maximum, int& number) {
    std::size_t used = 0;
    try {
        number = std::stoi(word, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == word.size() && number >= minimum && number <= maximum;
}

bool ParseVersion(const std::string& word, kvt_plugin::RunOptions& options) {
    const std::size_t dot = word.find('.');
    int major = 0;
    int minor = 0;
    if (dot == std::string::npos || !ParseNumber(word.substr(0, dot), 0, 65535, major) ||
        !ParseNumber(word.substr(dot + 1), 0, 65535, minor)) {
        return false;
    }
    options.major = major;
    options.minor = minor;
    return true;
}

bool ReadSteps(const std::string& source, std::string& steps) {
    if (source == "-") {
        steps.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    steps = text.str();
    return true;
}

// The words after "run FILE"; false for a wrong or missing one.
bool ParseRun(const std::vector<std::string>& words, kvt_plugin::RunOptions& options) {
    bool havePort = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--execute-anyway") {
            options.executeAnyway = true;
            continue;
        }
        if (i + 1 >= words.size()) {
            return false;
        }
        const std::string& value = words[++i];
        if (option == "--port") {
            options.port = value;
            havePort = true;
        } else if (option == "--mode") {
            int mode = 0;
            if (!ParseNumber(value, 0, 5, mode)) {
                return false;
            }
            options.mode = mode;
        } else if (option == "--version") {
            if (!ParseVersion(value, options)) {
                return false;
            }
        } else if (option == "--steps") {
            if (!ReadSteps(value, options.steps)) {
                std::fprintf(stderr, "kvt-plugin: cannot read the steps in %s\n", value.c_str());
                return false;
            }
        } else if (option == "--shots") {
            options.shotsDir = value;
        } else if (option == "--timeout") {
            if (!ParseNumber(value, 1, 86400, options.timeoutSeconds)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return havePort;
}

// Ends the process with the time-out's code when the plug-in hangs without running the event
// loop, where the driver's own time-out cannot act.
class Watchdog {
public:
    Watchdog(kvt_plugin::Output& out, std::chrono::seconds limit)
        : m_thread([this, &out, limit] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_done.wait_for(hold, limit, [this] { return m_finished; })) {
                  out.Error("time-out: the plug-in does not return");
                  _exit(kvt_plugin::kExitTimeOut);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Runs the driver once the application's loop runs, so timers and window events work as in the
// program, and ends the loop after it.
class DriverApp : public wxApp {
public:
    explicit DriverApp(const kvt_plugin::RunOptions& options) : m_options(options) {}
    bool OnInit() override {
        // wx's own messages go to stderr, never into a box of their own.
        wxLog::SetActiveTarget(new wxLogStderr);
        CallAfter([this] {
            kvt_plugin::ConsoleOutput out;
            // The driver's own time-out closes the windows; this one is for a plug-in that
            // blocks the loop.
            constexpr std::chrono::seconds kGrace{10};
            const Watchdog watchdog(out, std::chrono::seconds(m_options.timeoutSeconds) + kGrace);
            m_result = kvt_plugin::Run(m_options, out);
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return m_result;
    }

private:
    kvt_plugin::RunOptions m_options;
    int m_result = kvt_plugin::kExitUsage;
};

int RunCommand(const Global& global, const std::vector<std::string>& words, char* program) {
    kvt_plugin::RunOptions options;
    options.pluginPath = words.front();
    options.logFolder = global.logFolder;
    if (!ParseRun({words.begin() + 1, words.end()}, options)) {
        return Usage();
    }
    if (!kvt_plugin::StartUp(global.dataFolder, global.logFolder)) {
        return kExitUsage;
    }
    wxApp::SetInstance(new DriverApp(options));
    int argc = 1;
    char* argv[] = {program, nullptr};
    const int result = wxEntry(argc, argv);
    if (result < 0) {
        std::fprintf(stderr, "kvt-plugin: run needs a display\n");
        return kExitUsage;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    Global global;
    std::size_t next = 0;
    if (!ParseGlobal(words, next, global) || next + 1 >= words.size()) {
        return Usage();
    }
    const std::string& command = words[next];
    const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        words.end());
    if (command == "info" && rest.size() == 1) {
        if (!kvt_plugin::StartUp(global.dataFolder, global.logFolder)) {
            return kExitUsage;
        }
        kvt_plugin::ConsoleOutput out;
        return kvt_plugin::Info(rest.front(), out, global.logFolder);
    }
    if (command == "run") {
        return RunCommand(global, rest, argv[0]);
    }
    return Usage();
}
