// The plug-in host without a display: which libraries of a folder it keeps, the lines it logs for
// each, the names it reads, what it hands a plug-in and what it shows for a refused run.
#include "pluginhost/PlugInManager.h"

#include "PlugInFolder.h"
#include "app/commands/RecordingView.h"
#include "pluginhost/PlugInFactory.h"
#include "pluginhost/PlugInHandler.h"

#include "base/VeskUserPrefs.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/DeviceFolderScope.h"
#include "support/LogCapture.h"
#include "support/ManualClockScope.h"

#include "fixtures/plugins/RecordingPlugIn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace plugin_host_test {
namespace {

// Runs the host against real shared libraries copied into temporary folders, then compares the
// captured log, the count of kept libraries and the dynamic loader's own state with what the case
// should leave. Folder scans go through PlugInManager; single loads, names and runs go through
// PlugInHandler directly. The log capture has to be open before the manager or handler does its
// work, and reading the lines closes it. The recording tests share one loaded library between the
// handler and the test, so the library's own record shows what the handler passed. The last test
// needs no library and checks the menu labels alone.
constexpr std::uint32_t kTick = 4321;

// The GUI log's lines without their tick, which the manual clock holds at kTick.
std::vector<std::string> LoggedTexts(LogCapture& log) {
    // The tick stands right-aligned in ten columns, here six spaces and four digits, so a change
    // of kTick needs the same change in this literal.
    const std::string prefix = "\t      4321 : ";
    std::vector<std::string> texts;
    for (const std::string& line : log.CloseToLines()) {
        // Searching backwards from position 0 can match at the start of the line alone, so 0 means
        // the line begins with the prefix.
        EXPECT_EQ(line.rfind(prefix, 0), 0U) << line;
        // substr throws when its start lies past the end; the minimum turns a line shorter than
        // the prefix into an empty text, and the test goes on to report it.
        texts.push_back(line.substr(std::min(line.size(), prefix.size())));
    }
    return texts;
}

// Whether the process still has the library at the path loaded.
bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD loads nothing: it gives a handle if the library is already in the process and
    // null otherwise, so the question does not change the answer.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        // A handle found this way counts as one more reference. Without giving it back, the
        // library would stay loaded after its handler closed it, and later checks would wrongly
        // find it.
        dlclose(handle);
    }
    return handle != nullptr;
}

// Google Test builds a new fixture for each test, so the folder starts empty. The log capture is
// not a member because it is opened in the test, after the folder is filled and just before the
// step whose lines count.
class PlugInHost : public testing::Test {
protected:
    ManualClockScope clock{kTick};
    // The port list read around every run sees no device of the machine.
    DeviceFolderScope devices;
    PlugInFolder folder;
    KI_OrvProg facade;
};

// Byte order puts "Zeta" before "alpha", since 'Z' is 0x5A and 'a' is 0x61. Of the six files
// added, two are kept and four refused.
TEST_F(PlugInHost, KeepsTheValidLibrariesInByteOrderAndLogsEveryRefusal) {
    folder.AddEveryCase();
    // Opened before the manager is made, because the constructor already scans the folder and logs
    // its findings.
    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    PlugInManager manager(folder.Path(), facade);
    EXPECT_EQ(manager.Count(), 2U);

    const std::string f = folder.Path();
    // The lines show how far each refused file got. noexecute and version9 are loaded first and
    // fail their validation afterwards, not-a-library fails in the loader, and shared is refused
    // with no "Library loaded" line before it. version9 fails on its version, so its failure line
    // carries no loader text.
    EXPECT_EQ(
        LoggedTexts(log),
        (std::vector<std::string>{
            "AttachPlugIns: " + f + "/*.o6p",
            "Found: " + f + "/Zeta.o6p",
            "Library loaded " + f + "/Zeta.o6p",
            "Library OVP validated",
            "Found: " + f + "/alpha.o6p",
            "Library loaded " + f + "/alpha.o6p",
            "Library OVP validated",
            "Found: " + f + "/noexecute.o6p",
            "Library loaded " + f + "/noexecute.o6p",
            "Library OVP validation failed",
            "Could not load library " + f + "/noexecute.o6p",
            "  Failure GLE: " + f + "/noexecute.o6p: undefined symbol: Execute",
            "Found: " + f + "/not-a-library.o6p",
            "Could not load library " + f + "/not-a-library.o6p",
            "  Failure GLE: " + f + "/not-a-library.o6p: invalid ELF header",
            "Found: " + f + "/shared.o6p",
            "Library refused, writable by group or others: " + f + "/shared.o6p",
            "  Make it writable by you alone, then try again: chmod go-w '" + f + "/shared.o6p'",
            "Found: " + f + "/version9.o6p",
            "Library loaded " + f + "/version9.o6p",
            "Library OVP version failed",
            "Could not load library " + f + "/version9.o6p",
            "  Failure GLE: ",
        }));
    // The manager is still alive here, so a library it had kept would be found. shared.o6p has the
    // same content as the loaded Zeta.o6p but is a file of its own, so the one does not answer for
    // the other.
    for (const char* refused : {"noexecute.o6p", "version9.o6p", "shared.o6p"}) {
        EXPECT_FALSE(IsLoaded(folder / refused)) << refused << " stays loaded";
    }
    EXPECT_TRUE(IsLoaded(folder / "Zeta.o6p"));
}

TEST_F(PlugInHost, AFolderWithoutPlugInsLogsOnlyThePattern) {
    const std::string missing = folder / "missing";
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c : {Case{"empty", folder.Path()}, Case{"missing", missing},
                          Case{"trailing separator", folder.Path() + "/"}}) {
        // Each case needs a capture of its own, since LoggedTexts closes the one it reads.
        LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
        PlugInManager manager(c.path, facade);
        EXPECT_EQ(manager.Count(), 0U) << c.name;
        const std::string folderPath =
            c.path.back() == '/' ? c.path.substr(0, c.path.size() - 1) : c.path;
        EXPECT_EQ(LoggedTexts(log),
                  std::vector<std::string>{"AttachPlugIns: " + folderPath + "/*.o6p"})
            << c.name;
    }
}

// Three entries must be passed over: an extension in capitals, one followed by a further ending,
// and a directory whose name would match.
TEST_F(PlugInHost, TakesLibrariesByTheirExactExtensionFromARelativeFolderByAbsolutePath) {
    folder.Add("Zeta", "Zeta.o6p");
    folder.Add("alpha", "upper.O6P");
    folder.Add("alpha", "alpha.o6p.bak");
    std::filesystem::create_directory(folder / "directory.o6p");
    // The working directory belongs to the whole process. It is put back before the check, so
    // later tests do not start in a temporary folder that is about to go.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.Path());
    const std::vector<std::string> found = PlugInFactory::FindLibraries(".");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(found, std::vector<std::string>{folder / "Zeta.o6p"});
}

// A plug-in is native code run inside the program: a file someone else could have replaced
// stays unloaded.
TEST_F(PlugInHost, RefusesALibraryOthersCouldHaveReplaced) {
    // A null refusal marks a case whose library is kept; its advice is null as well.
    struct Case {
        const char* name;
        std::filesystem::perms mode;
        uid_t owner; // the test's own user when -1
        const char* refusal;
        const char* advice; // before the file's quoted path
    };
    const uid_t self = static_cast<uid_t>(-1);
    const char* const mayWrite = "Make it writable by you alone, then try again: chmod go-w ";
    const char* const another = "It belongs to another user: have an administrator remove it or "
                                "give it to you (chown), then try again: ";
    // One write bit is enough for a refusal: 0775 sets the group's and 0757 that of the others.
    // Root's file is accepted although it need not belong to the user running the test.
    const Case cases[] = {
        {"the owner's alone", std::filesystem::perms(0755), self, nullptr, nullptr},
        {"read-only", std::filesystem::perms(0500), self, nullptr, nullptr},
        {"group-writable", std::filesystem::perms(0775), self, "writable by group or others",
         mayWrite},
        {"world-writable", std::filesystem::perms(0757), self, "writable by group or others",
         mayWrite},
        {"root's", std::filesystem::perms(0755), 0, nullptr, nullptr},
        {"a stranger's", std::filesystem::perms(0755), 65534, "owned by neither the user nor root",
         another},
    };
    for (const Case& c : cases) {
        // A new folder per case, because each copy has the same name and copy_file fails when its
        // target exists.
        PlugInFolder own;
        const std::string path = own.Add("Zeta", "Zeta.o6p", c.mode);
        // Giving a file away needs privileges, so an ordinary user's run prints a note and skips
        // the case instead of failing. A group of -1 leaves the group as it is.
        if (c.owner != self && chown(path.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can give a file away\n";
            continue;
        }
        LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
        PlugInManager manager(own.Path(), facade);
        const std::vector<std::string> texts = LoggedTexts(log);
        EXPECT_EQ(manager.Count(), c.refusal == nullptr ? 1U : 0U) << c.name;
        ASSERT_GE(texts.size(), 3U) << c.name;
        // The pattern and the "Found" line come first, so the verdict on the single file is the
        // third line.
        EXPECT_EQ(texts[2], c.refusal == nullptr
                                ? "Library loaded " + path
                                : std::string("Library refused, ") + c.refusal + ": " + path)
            << c.name;
        // A refusal says what to do about the file.
        if (c.refusal != nullptr) {
            ASSERT_GE(texts.size(), 4U) << c.name;
            EXPECT_EQ(texts[3], std::string("  ") + c.advice + "'" + path + "'") << c.name;
        }
        EXPECT_EQ(IsLoaded(path), c.refusal == nullptr) << c.name;
    }
}

// The folder counts as much as the file: whoever may write it may put a library in or swap one.
// A symbolic link could lead out of the checked folder.
TEST_F(PlugInHost, RefusesALibraryInAFolderOthersCouldWriteOrBehindALink) {
    // Here the refusal is the whole start of the log line, up to the path. The link has a refusal
    // but no advice, as neither permissions nor ownership are its trouble.
    struct Case {
        const char* name;
        std::filesystem::perms folderMode;
        uid_t folderOwner; // the test's own user when -1
        bool link;
        const char* refusal;
        const char* advice; // before the folder's quoted path
    };
    const uid_t self = static_cast<uid_t>(-1);
    const char* const mayWrite = "Make it writable by you alone, then try again: chmod go-w ";
    const char* const another = "It belongs to another user: have an administrator remove it or "
                                "give it to you (chown), then try again: ";
    const Case cases[] = {
        {"the owner's folder", std::filesystem::perms(0755), self, false, nullptr, nullptr},
        {"a group-writable folder", std::filesystem::perms(0775), self, false,
         "Library refused, folder writable by group or others: ", mayWrite},
        {"a world-writable folder", std::filesystem::perms(0777), self, false,
         "Library refused, folder writable by group or others: ", mayWrite},
        {"a stranger's folder", std::filesystem::perms(0755), 65534, false,
         "Library refused, folder owned by neither the user nor root: ", another},
        {"a link to a library", std::filesystem::perms(0755), self, true, "Could not load library ",
         nullptr},
    };
    for (const Case& c : cases) {
        PlugInFolder own;
        std::string path = own.Add("Zeta", "Zeta.o6p");
        // The target lies in the same folder with the usual permissions, which leaves the link
        // itself as the one reason to refuse.
        if (c.link) {
            const std::string target = own.Add("Zeta", "target.so");
            path = own / "Linked.o6p";
            std::filesystem::create_symlink(target, path);
        }
        std::filesystem::permissions(own.Path(), c.folderMode);
        if (c.folderOwner != self && chown(own.Path().c_str(), c.folderOwner, -1) != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can give a folder away\n";
            continue;
        }
        LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
        // The handler is called without a scan, so no pattern or "Found" line precedes its
        // verdict, which is the first line.
        PlugInHandler handler(facade);
        EXPECT_EQ(handler.Load(path), c.refusal == nullptr) << c.name;
        const std::vector<std::string> texts = LoggedTexts(log);
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts[0],
                  c.refusal == nullptr ? "Library loaded " + path : std::string(c.refusal) + path)
            << c.name;
        // A folder's refusal says what to do about the folder, for the log and the start's box.
        if (c.advice != nullptr) {
            ASSERT_GE(texts.size(), 2U) << c.name;
            EXPECT_EQ(texts[1], std::string("  ") + c.advice + "'" + own.Path() + "'") << c.name;
            ASSERT_TRUE(handler.RefusedAsUnsafe().has_value()) << c.name;
            EXPECT_EQ(handler.RefusedAsUnsafe()->file, path);
            // Ties the handler's reason to the logged wording. "its folder is writable by group or
            // others" loses its first words, and the rest between "Library refused, folder " and
            // ": " must give the log line's start.
            EXPECT_EQ(std::string(c.refusal),
                      "Library refused, folder " +
                          handler.RefusedAsUnsafe()->why.substr(std::strlen("its folder is ")) +
                          ": ");
            // The advice is the logged line without its indent of two spaces.
            EXPECT_EQ(handler.RefusedAsUnsafe()->advice, texts[1].substr(2));
        } else {
            // Holds for the accepted folder and for the link: a refused link fails the load
            // without being reported as unsafe.
            EXPECT_FALSE(handler.RefusedAsUnsafe().has_value()) << c.name;
        }
        // dlopen follows a link, so in the link's case this also shows that the target was not
        // loaded.
        EXPECT_EQ(IsLoaded(path), c.refusal == nullptr) << c.name;
        std::filesystem::permissions(own.Path(), std::filesystem::perms(0700));
    }
}

// The file that was checked is the one loaded: a library swapped in under its name between the
// check and the load is not.
TEST_F(PlugInHost, ALibrarySwappedAfterItsCheckIsNotTheOneLoaded) {
    const std::string path = folder.Add("alpha", "Tool.o6p");
    const std::string swapped = folder.Add("Zeta", "Zeta-copy.so");
    // Gives an open descriptor of the file that passed the check, or a negative number when there
    // is none.
    const int checked = PlugInHandler::OpenChecked(path);
    ASSERT_GE(checked, 0);
    // The rename changes which file the name leads to, while the open descriptor still refers to
    // the first one. From here the path means Zeta and the descriptor means alpha.
    std::filesystem::rename(swapped, path);
    PlugInHandler handler(facade);
    ASSERT_TRUE(handler.LoadOpened(path, checked));
    std::string name;
    ASSERT_TRUE(handler.GetName(name));
    // Alpha's name proves that the load went by the descriptor; a load by path would have read
    // "Zeta Tool".
    EXPECT_EQ(name, "Alpha tool with a name longer than the ");
}

// Libraries loaded through descriptors, which the system gives out again, are each themselves:
// two at once, and one after another was closed.
TEST_F(PlugInHost, EachLibraryLoadedThroughADescriptorIsItself) {
    const std::string alpha = folder.Add("alpha", "alpha.o6p");
    const std::string zeta = folder.Add("Zeta", "Zeta.o6p");
    // Held by pointer so that it can be destroyed in the middle of the test while the second
    // handler keeps its library.
    auto first = std::make_unique<PlugInHandler>(facade);
    ASSERT_TRUE(first->Load(alpha));
    PlugInHandler second(facade);
    ASSERT_TRUE(second.Load(zeta));
    std::string firstName;
    std::string secondName;
    ASSERT_TRUE(first->GetName(firstName));
    ASSERT_TRUE(second.GetName(secondName));
    EXPECT_EQ(firstName, "Alpha tool with a name longer than the ");
    EXPECT_EQ(secondName, "Zeta Tool");

    // Frees alpha with Zeta still loaded, then loads alpha again. A load matched by a reused
    // descriptor number could return an earlier library, which the name read would reveal.
    first.reset();
    PlugInHandler third(facade);
    ASSERT_TRUE(third.Load(alpha));
    ASSERT_TRUE(third.GetName(firstName));
    EXPECT_EQ(firstName, "Alpha tool with a name longer than the ");
}

// The expected name is exactly 39 characters long, its closing space being the 39th. A failed read
// returns false and leaves the caller's string as it was.
TEST_F(PlugInHost, ReadsAtMost39CharactersOfAName) {
    PlugInHandler handler(facade);
    std::string name = "unchanged";
    EXPECT_FALSE(handler.GetName(name)) << "nothing is loaded yet";
    EXPECT_EQ(name, "unchanged");

    ASSERT_TRUE(handler.Load(folder.Add("alpha", "alpha.o6p")));
    ASSERT_TRUE(handler.GetName(name));
    EXPECT_EQ(name, "Alpha tool with a name longer than the ");
}

TEST_F(PlugInHost, ClosingAllFreesEveryLibrary) {
    folder.Add("Zeta", "Zeta.o6p");
    folder.Add("alpha", "alpha.o6p");
    PlugInManager manager(folder.Path(), facade);
    ASSERT_EQ(manager.Count(), 2U);
    // Shows that the library is loaded beforehand, without which the checks after CloseAll would
    // prove nothing.
    ASSERT_TRUE(IsLoaded(folder / "Zeta.o6p"));
    manager.CloseAll();
    EXPECT_EQ(manager.Count(), 0U);
    EXPECT_FALSE(IsLoaded(folder / "Zeta.o6p"));
    EXPECT_FALSE(IsLoaded(folder / "alpha.o6p"));
}

// The recording plug-in, loaded by the handler and reached again by the test.
class RecordingPlugIn : public PlugInHost {
protected:
    void SetUp() override {
        path = folder.Add("recording", "recording.o6p");
        ASSERT_TRUE(handler.Load(path));
        // The handler must have loaded the library first, as RTLD_NOLOAD would find nothing
        // otherwise. The handle refers to that same loaded copy, so the functions looked up below
        // work on the very record the handler's calls fill.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        reset = reinterpret_cast<RecordingResetFn>(dlsym(library, "RecordingReset"));
        calls = reinterpret_cast<RecordingCallsFn>(dlsym(library, "RecordingCalls"));
        ASSERT_NE(reset, nullptr);
        ASSERT_NE(calls, nullptr);
        // The preferences are shared by the whole process, so the port is kept here and put back
        // in TearDown.
        previousPort = VeskUserPrefs::Instance()->comPortCurrent;
        VeskUserPrefs::Instance()->comPortCurrent = "SIM";
    }
    void TearDown() override {
        VeskUserPrefs::Instance()->comPortCurrent = previousPort;
        // TearDown also runs when an assertion ended SetUp early, and then there may be no handle
        // to close.
        if (library != nullptr) {
            dlclose(library);
        }
    }

    std::string path;
    // Built from the base fixture's facade, which is constructed before the members here and
    // destroyed after them.
    PlugInHandler handler{facade};
    void* library = nullptr;
    RecordingResetFn reset = nullptr;
    RecordingCallsFn calls = nullptr;
    std::string previousPort;
    RecordingView view;
};

TEST_F(RecordingPlugIn, GetsTheFirstModeTheVersionTheTimeAndThePort) {
    // Sets the code the plug-in answers the next run with and clears its record, so the counts
    // below belong to this run.
    reset(O6P_ACCEPTED);
    // The index is of the first offered mode, whichever mode is current.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_LITE);
    // The plug-in receives whole seconds from the real clock, so the value is checked to lie
    // between two readings taken around the run.
    const std::time_t before = std::time(nullptr);
    const bool ran = handler.Execute(view);
    const std::time_t after = std::time(nullptr);
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);

    EXPECT_TRUE(ran);
    const RecordedCalls& recorded = *calls();
    EXPECT_EQ(recorded.preExecuteCalls, 1);
    EXPECT_EQ(recorded.executeCalls, 1);
    EXPECT_EQ(recorded.reserved, 0);
    EXPECT_EQ(recorded.modeIndex, 0);
    EXPECT_EQ(recorded.major, 6) << "the test program's version record says 6.4";
    EXPECT_EQ(recorded.minor, 4);
    EXPECT_GE(recorded.seconds, static_cast<std::int64_t>(before));
    EXPECT_LE(recorded.seconds, static_cast<std::int64_t>(after));
    EXPECT_STREQ(recorded.port, "SIM");
    EXPECT_TRUE(view.questions.empty()) << "an accepted run shows no box";
}

TEST_F(RecordingPlugIn, ARefusedRunShowsTheTextOfItsCodeAndRunsNothing) {
    struct Case {
        int code;
        const char* text;
    };
    // Codes 2, 3 and 5 have texts of their own; the others tried, a negative one among them, fall
    // back to the unknown failure.
    for (const Case& c :
         {Case{2, "_Mode failure"}, Case{3, "_Version failure"}, Case{5, "_Port failure"},
          Case{1, "_Unknown failure"}, Case{4, "_Unknown failure"}, Case{7, "_Unknown failure"},
          Case{-1, "_Unknown failure"}}) {
        reset(c.code);
        // The view lives through the whole loop, so the earlier boxes are cleared for the count of
        // one to mean this case. The pushed answer is the box's reply.
        view.questions.clear();
        view.questionStyles.clear();
        view.answers.push_back(wxID_OK);
        EXPECT_FALSE(handler.Execute(view)) << c.code;
        // The preparing call is made once and its refusal stops the run, so the executing call
        // never follows.
        EXPECT_EQ(calls()->preExecuteCalls, 1) << c.code;
        EXPECT_EQ(calls()->executeCalls, 0) << c.code;
        ASSERT_EQ(view.questions.size(), 1U) << c.code;
        EXPECT_EQ(view.questions[0], c.text) << c.code;
        EXPECT_EQ(view.questionStyles[0], wxOK | wxICON_NONE) << c.code;
    }
}

// With no library loaded the run returns false and shows no box, unlike a refusal by the plug-in.
TEST_F(RecordingPlugIn, AnUnloadedHandlerRunsNothing) {
    PlugInHandler unloaded(facade);
    EXPECT_FALSE(unloaded.Execute(view));
    EXPECT_TRUE(view.questions.empty());
}

} // namespace
} // namespace plugin_host_test

namespace plug_in_menu_label_test {

// Each item of the plug-ins' sub-menu gets a key of its own, the first letter or digit of its
// name that no item before took; an "&" of the name is shown, not taken for a mnemonic.
TEST(PlugInMenuLabel, GivesEachNameTheFirstKeyNotYetTaken) {
    // The order matters, as each label depends on the keys taken above it. The second name finds
    // "c" taken and gets "o"; "QV Configuration Utility" finds "q" taken and gets "v". "--" has no
    // letter or digit and stays without a key.
    const struct {
        const char* name;
        const char* label;
    } menu[] = {
        {"Connection Probe", "&Connection Probe"},
        {"Connection Probe FF01", "C&onnection Probe FF01"},
        {"QV2 Power Module Load Compensation", "&QV2 Power Module Load Compensation"},
        {"QV Configuration Utility", "Q&V Configuration Utility"},
        {"R&D Tool", "&R&&D Tool"},
        {"- 2 -", "- &2 -"},
        {"--", "--"},
    };
    // Passed to each call and added to by it, which is how one item learns of the keys before it.
    wxString taken;
    for (const auto& item : menu) {
        EXPECT_EQ(PlugInManager::MenuLabel(item.name, taken), item.label) << item.name;
    }
    // Keys are kept in lower case in the order they were given, so "C" and "c" count as one key;
    // "--" adds nothing.
    EXPECT_EQ(taken, "coqvr2");
}

} // namespace plug_in_menu_label_test
