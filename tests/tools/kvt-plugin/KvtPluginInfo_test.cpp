// kvt-plugin info: the interface version and the name of a plug-in the program's host keeps, and
// the host's own log lines for one it refuses; the words it refuses before opening a display.
#include "KvtPluginTool.h"

#include <filesystem>

namespace kvt_plugin_test {
namespace {

// Pins the whole output for each library. The length printed is the plug-in's own answer, not a
// count of the text shown: "Zeta Tool" has 9 characters and answers 9, but the Alpha name is cut
// to 39, its trailing space included, and still says 40.
TEST(KvtPluginInfo, NamesEveryLibraryTheHostKeeps) {
    struct Case {
        const char* file;
        const char* out;
    };
    const Case cases[] = {
        {"Zeta.o6p", "validate 10\nname \"Zeta Tool\" length 9\n"},
        // The plug-in fills all 40 bytes and answers 40: the host reads 39.
        {"alpha.o6p", "validate 10\nname \"Alpha tool with a name longer than the \" length 40\n"},
        {"recording.o6p", "validate 10\nname \"Recorder\" length 8\n"},
        {"controls.o6p", "validate 10\nname \"Driver Controls\" length 15\n"},
        {"Probe.o6p", "validate 10\nname \"Connection Probe\" length 16\n"},
    };
    for (const Case& c : cases) {
        const ToolResult run = RunTool({"info", kPlugins + "/" + c.file});
        EXPECT_EQ(run.exitCode, 0) << c.file << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.file;
        // A library that is kept leaves standard error empty, so a stray log line fails the test
        // as well.
        EXPECT_EQ(run.err, "") << c.file;
    }
}

// Exit code 1 stands for a library the host refuses, apart from the 2 that wrong words give.
TEST(KvtPluginInfo, ARefusedLibraryGivesTheHostsLogLines) {
    const std::string plugins = kPlugins;
    const std::string notALibrary =
        std::string(KVT_TEST_FIXTURES_DIR) + "/plugins/not-a-library.o6p";
    struct Case {
        std::string path;
        std::string err;
    };
    // The first line tells how far each library got. version9 and noexecute are loaded and then
    // fail a check, so "Library loaded" comes first; the other two fail in the loading itself. The
    // text after "Failure GLE:" is the dynamic loader's own message in glibc's words, and is empty
    // for the version check, where no loader call failed.
    const Case cases[] = {
        {plugins + "/version9.o6p", "Library loaded " + plugins +
                                        "/version9.o6p\nLibrary OVP version failed\n"
                                        "Could not load library " +
                                        plugins + "/version9.o6p\n  Failure GLE: \n"},
        {plugins + "/noexecute.o6p", "Library loaded " + plugins +
                                         "/noexecute.o6p\nLibrary OVP validation failed\n"
                                         "Could not load library " +
                                         plugins + "/noexecute.o6p\n  Failure GLE: " + plugins +
                                         "/noexecute.o6p: undefined symbol: Execute\n"},
        {notALibrary, "Could not load library " + notALibrary + "\n  Failure GLE: " + notALibrary +
                          ": invalid ELF header\n"},
        {plugins + "/missing.o6p", "Could not load library " + plugins +
                                       "/missing.o6p\n  Failure GLE: " + plugins +
                                       "/missing.o6p: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ToolResult run = RunTool({"info", c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path;
        EXPECT_EQ(run.out, "") << c.path;
        EXPECT_EQ(run.err, c.err) << c.path;
    }
}

// The host loads by absolute path only; the tool makes a relative one absolute as the program's
// folder search does, and a copy others may write is refused before it is loaded.
TEST(KvtPluginInfo, LoadsByAbsolutePathAndRefusesACopyOthersMayWrite) {
    TempFolder folder;
    const std::filesystem::path shared = folder / "shared.o6p";
    // A copy, so that loosening the permissions leaves the library the other tests load as it was.
    std::filesystem::copy_file(kPlugins + "/Zeta.o6p", shared);
    // Set outright after the copy, since a mode set this way is not narrowed by the umask. The
    // folder around it is the owner's alone, so the refusal comes from the file's own mode.
    std::filesystem::permissions(shared, std::filesystem::perms(0666));
    const ToolResult refused = RunTool({"info", shared.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Library refused, writable by group or others: " + shared.string() +
                               "\n  Make it writable by you alone, then try again: chmod go-w '" +
                               shared.string() + "'\n");

    // The current folder belongs to the whole process, so it is put back straight after the run
    // and before the checks; a later relative path would otherwise resolve among the plug-ins.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(kPlugins);
    const ToolResult relative = RunTool({"info", "./Zeta.o6p"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(relative.out, "validate 10\nname \"Zeta Tool\" length 9\n");
}

// The folder is new and empty for this test, so a log found in it was made by this run. The option
// and its value stand before the command word.
TEST(KvtPluginInfo, TheLogsFolderKeepsTheHostsLines) {
    TempFolder logs;
    const ToolResult run =
        RunTool({"--logs", logs.Path().string(), "info", kPlugins + "/Zeta.o6p"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* log : {"Log.xml", "Verify.xml", "GUI.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(logs / log)) << log;
    }
}

// The library named is one the host keeps, so each refusal is due to the words alone: a missing or
// extra path, an unknown command or option, an option without its value, a run without a port, or
// a value that is out of range or malformed. The run cases from "--mode" on carry a port, so that
// its absence cannot be what is refused.
TEST(KvtPluginInfo, WrongWordsAreUsageErrors) {
    const std::string zeta = kPlugins + "/Zeta.o6p";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"info"},
        {"info", zeta, zeta},
        {"list", zeta},
        {"--colour", "red", "info", zeta},
        {"--data"},
        {"run", zeta},
        {"run", zeta, "--port"},
        {"run", zeta, "--port", "COM7", "--mode", "6"},
        {"run", zeta, "--port", "COM7", "--mode", "x"},
        {"run", zeta, "--port", "COM7", "--version", "6"},
        {"run", zeta, "--port", "COM7", "--version", "6.x"},
        {"run", zeta, "--port", "COM7", "--timeout", "0"},
        {"run", zeta, "--port", "COM7", "--steps", "/nonexistent/steps"},
        {"run", zeta, "--port", "COM7", "--fast"},
    };
    // The words are joined to name the failing case in the messages; for the case without words
    // that name is empty.
    for (const std::vector<std::string>& words : cases) {
        const ToolResult run = RunTool(words);
        std::string all;
        for (const std::string& word : words) {
            all += word + " ";
        }
        EXPECT_EQ(run.exitCode, 2) << all;
        EXPECT_EQ(run.out, "") << all;
        // Asks for some message but not its wording, so the usage text can change without touching
        // this test.
        EXPECT_NE(run.err, "") << all;
    }
}

TEST(KvtPluginInfo, StepsThatDoNotReadAreUsageErrorsNamingTheLine) {
    const ToolResult run =
        RunTool({"run", kPlugins + "/controls.o6p", "--port", "COM7", "--steps", "-"},
                "# fine\nclick 1001\nclick one\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kvt-plugin: steps, line 3: not a control id: one\n");
}

} // namespace
} // namespace kvt_plugin_test
