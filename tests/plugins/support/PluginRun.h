// Runs a plug-in in a window test exactly as `kvt-plugin run` does, in the test's own running wx
// application: the same loader, hook and steps, and the same transcript. Link kvt_plugin_driver
// and the window-test harness (tests/app/support).
//
//   const PluginRunResult run = RunPlugin(KVT_PLUGIN_FILE, "COM7", "box OK\nshot plugin-x\n",
//                                         KVT_TEST_SCREENS_DIR);
//   EXPECT_EQ(run.exitCode, 0) << run.errors;
//   EXPECT_EQ(run.transcript, "pre-execute 0\nbox \"...\" ... -> \"OK\"\nexecute done\n");
//
// The module database is the build's sample one (scanned at the first run). The plug-in gets the
// project's major and minor version; mode, port and steps as given.
#pragma once

#include "KvtPlugin.h"
#include "support/GuiTest.h"

#include <string>

struct PluginRunResult {
    int exitCode;
    std::string transcript; // what kvt-plugin run prints on stdout
    std::string errors;     // what it prints on stderr
};

inline PluginRunResult RunPlugin(const std::string& o6pPath, const std::string& port,
                                 const std::string& steps, const std::string& shotsDir,
                                 int mode = 0, bool executeAnyway = false,
                                 int timeoutSeconds = 60) {
    static const bool startedUp = kvt_plugin::StartUp(kvt_plugin::DefaultDataFolder(), {});
    EXPECT_TRUE(startedUp) << "the sample module database could not be read";
    // The plug-in's own dialogs are shown and driven by the steps, not refused as unexpected.
    const gui_test::LetDialogsThrough dialogsShown;
    kvt_plugin::RunOptions options;
    options.pluginPath = o6pPath;
    options.port = port;
    options.mode = mode;
    options.executeAnyway = executeAnyway;
    options.steps = steps;
    options.shotsDir = shotsDir;
    options.timeoutSeconds = timeoutSeconds;
    kvt_plugin::StringOutput output;
    const int exitCode = kvt_plugin::Run(options, output);
    return {exitCode, output.transcript, output.errors};
}
