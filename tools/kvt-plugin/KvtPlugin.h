// The plug-in driver: loads a plug-in library as the program's host does and runs it inside a wx
// application, printing what its windows and boxes do and driving them from a list of steps.
// kvt-plugin is its command line; window tests call Run inside their own application.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kvt_plugin {

// The tool's exit codes, which scripts and tests read.
enum ExitCode : int {
    kExitDone = 0,
    kExitStepFailed = 1, // "step N failed: ..." on the error output
    kExitUsage = 2,
    kExitTimeOut = 3,
    kExitRefused = 4, // PreExecute answered other than 0 (and no --execute-anyway)
};

// Where the driver's lines go: the transcript (standard output) and the errors (standard error).
// Lines may come from a watchdog thread too, so each is written whole under a lock.
class Output {
public:
    virtual ~Output() = default;
    void Line(const std::string& text);
    void Error(const std::string& text);

protected:
    // One line, without its line feed.
    virtual void WriteLine(const std::string& text) = 0;
    virtual void WriteError(const std::string& text) = 0;

private:
    std::mutex m_lock;
};

// Writes each line to stdout or stderr at once, so a person sees the run as it goes.
class ConsoleOutput : public Output {
protected:
    void WriteLine(const std::string& text) override;
    void WriteError(const std::string& text) override;
};

// Keeps the lines, each ended by a line feed, for a test to compare.
class StringOutput : public Output {
public:
    std::string transcript;
    std::string errors;

protected:
    void WriteLine(const std::string& text) override { transcript += text + '\n'; }
    void WriteError(const std::string& text) override { errors += text + '\n'; }
};

// The major and minor version the driver hands PreExecute unless told otherwise: the project's.
std::int32_t DefaultMajor();
std::int32_t DefaultMinor();

struct RunOptions {
    std::string pluginPath; // a relative path is made absolute, as the host loads only those
    std::string port;       // the port name PreExecute receives, e.g. "COM7"
    std::int32_t mode = 0;  // the mode index
    std::int32_t major = DefaultMajor();
    std::int32_t minor = DefaultMinor();
    bool executeAnyway = false; // Execute even when PreExecute refuses
    std::string steps;          // the steps' text (see Steps.h); empty: none
    std::string shotsDir;       // where "shot NAME" saves NAME.png; empty: the working folder
    int timeoutSeconds = 300;   // the whole run; then windows are closed and the result is 3
    std::string logFolder;      // the GUI log of the load goes there as "GUI.xml"; empty: none
};

// The build's data folder, holding the sample module database: the default of --data.
std::string DefaultDataFolder();

// Starts up as kvt-prog does: the logs in logFolder (none when empty), the module database of
// dataFolder, GUI mode 1. False, with the reason on stderr, when that fails.
bool StartUp(const std::string& dataFolder, const std::string& logFolder);

// "validate N" and "name "TEXT" length L" for a library the host keeps (0); for one it refuses,
// the host's log lines on the error output (1). Needs no display.
int Info(const std::string& pluginPath, Output& out, const std::string& logFolder = {});

// Loads the plug-in (1 when refused), calls PreExecute ("pre-execute R") and on 0, or when told
// to anyway, Execute ("execute done"), answering boxes and driving windows from the steps
// meanwhile. Runs on the GUI thread of a running wx application, with the module database the
// caller's start-up has scanned. Returns an ExitCode.
int Run(const RunOptions& options, Output& out);

} // namespace kvt_plugin
