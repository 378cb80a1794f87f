/*
 * Runs one plug-in from start-up to exit code. StartUp readies the logs and module database; Info
 * and Run then each load their own library. Run goes through fixed stages, parse, load,
 * PreExecute, Execute, and returns at the first that fails. During Execute the hook reports
 * dialogs and asks the runner for box answers, while the runner asks the hook which dialog is on
 * top.
 */
#include "KvtPlugin.h"

#include "DialogHook.h"
#include "PluginLibrary.h"
#include "StepRunner.h"
#include "shared/ProgramText.h"
#include "shared/Startup.h"

#include "services/KP_CommsLogStream.h"

#include <cstdio>

namespace kvt_plugin {

std::int32_t DefaultMajor() {
    return KVT_PLUGIN_MAJOR;
}
std::int32_t DefaultMinor() {
    return KVT_PLUGIN_MINOR;
}

std::string DefaultDataFolder() {
    return KVT_PLUGIN_DATA_DIR;
}

bool StartUp(const std::string& dataFolder, const std::string& logFolder) {
    StartupOptions options;
    options.dataFolder = dataFolder;
    options.logFolder = logFolder;
    options.tool = "kvt-plugin";
    // The leading :: picks the shared start-up, not this function of the same name.
    if (!::StartUp(options)) {
        return false;
    }
    // A plug-in drives the port itself, without a facade: its exchanges reach the comms and
    // port logs only when the tool opens them, as the program opens its own at start-up.
    if (!logFolder.empty() &&
        (!KP_CommsLogStream::CommsLog().Open(logFolder + "/" + kCommsLogFileName) ||
         !KP_CommsLogStream::PortLog().Open(logFolder + "/" + kPortLogFileName))) {
        std::fprintf(stderr, "kvt-plugin: cannot write the comms logs in %s\n", logFolder.c_str());
        return false;
    }
    return true;
}

namespace {

// Loads the library; a refused one is reported with the host's log lines.
bool LoadOrReport(PluginLibrary& library, const std::string& path, const std::string& logFolder,
                  Output& out) {
    if (library.Load(path, logFolder)) {
        return true;
    }
    // Nothing is printed here when the log of the load could not be opened or deciphered.
    for (const std::string& line : library.LoadLog()) {
        out.Error(line);
    }
    return false;
}

} // namespace

int Info(const std::string& pluginPath, Output& out, const std::string& logFolder) {
    PluginLibrary library;
    if (!LoadOrReport(library, pluginPath, logFolder, out)) {
        return kExitStepFailed;
    }
    out.Line("validate " + std::to_string(library.Validate()));
    int returned = 0;
    // Name also sets returned, so it is called before the line that prints both is put together.
    const std::string name = library.Name(returned);
    out.Line("name " + QuoteText(name) + " length " + std::to_string(returned));
    return kExitDone;
}

int Run(const RunOptions& options, Output& out) {
    std::vector<Step> steps;
    std::string error;
    // Parsed before the load, so faulty steps end the run before any plug-in code is called.
    if (!ParseSteps(options.steps, steps, error)) {
        out.Error("kvt-plugin: steps, " + error);
        return kExitUsage;
    }
    PluginLibrary library;
    if (!LoadOrReport(library, options.pluginPath, options.logFolder, out)) {
        return kExitStepFailed;
    }
    const int answer = library.PreExecute(options.mode, options.major, options.minor, options.port);
    out.Line("pre-execute " + std::to_string(answer));
    if (answer != 0 && !options.executeAnyway) {
        return kExitRefused;
    }
    StepRunner runner(std::move(steps), out, options.shotsDir,
                      std::chrono::seconds(options.timeoutSeconds));
    {
        // The runner is declared outside this block because the hook keeps a pointer to it; Stop
        // ends the ticks, which use the hook, before the hook goes.
        DialogHook hook(out, &runner);
        runner.Attach(hook);
        runner.Start();
        library.Execute();
        runner.Stop();
    }
    out.Line("execute done");
    // An aborted run naturally leaves steps behind, so they are reported only otherwise.
    if (runner.StepsLeft() > 0 && !runner.Failed() && !runner.TimedOut()) {
        out.Error("steps left " + std::to_string(runner.StepsLeft()));
    }
    // Tested first, since a step still under way when time runs out may fail as well.
    if (runner.TimedOut()) {
        return kExitTimeOut;
    }
    if (runner.Failed()) {
        return kExitStepFailed;
    }
    // With executeAnyway an answer of 5 still lets Execute run, yet the result is kExitRefused.
    return answer != 0 ? kExitRefused : kExitDone;
}

} // namespace kvt_plugin
