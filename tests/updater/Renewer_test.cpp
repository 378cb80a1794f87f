#include "updater/Renewer.h"

#include "DownloadServer.h"
#include "Installation.h"
#include "support/Eventually.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace download_test;
namespace fs = std::filesystem;
using Outcome = DownloadResult::Outcome;

// Downloads without a window, as the dialog's worker does; records what the run showed.
class RecordingUi : public RenewerUi {
public:
    void ShowUsage() override { ++usages; }
    DownloadResult Download(const DownloadRequest& request) override {
        requests.push_back(request);
        if (beforeDownload) {
            beforeDownload();
        }
        if (cancelAt == requests.size()) {
            return {Outcome::kCancelled, {}};
        }
        DownloadResult result = Transfer(request);
        // As the dialog and the console do: a failure with a text is shown by the download.
        if (result.outcome == Outcome::kFailed && !result.errorText.empty()) {
            ShowError(result.errorText);
        }
        return result;
    }
    DownloadResult Transfer(const DownloadRequest& request) {
        HttpDownload download(request);
        std::string error;
        if (!download.SplitUrl() || !download.OpenFile(error)) {
            return {Outcome::kFailed, error};
        }
        RecordingObserver observer;
        DownloadResult result = download.Run(observer);
        if (vanishAt == requests.size()) {
            fs::remove(request.file);
        }
        return result;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    // Waits as the console does, but for the wait the user ends by going on (1-based).
    ClosingProgramWait::State AwaitClosingProgram(ClosingProgramWait& wait) override {
        if (++waits == goOnWhileWaitingAt) {
            wait.GoOn();
        }
        return RenewerUi::AwaitClosingProgram(wait);
    }
    // Answers in turn; with none left, goes on.
    bool AskWaitAgain(const std::string& text) override {
        waitQuestions.push_back(text);
        const std::size_t asked = waitQuestions.size();
        if (onWaitQuestion) {
            onWaitQuestion();
        }
        return asked <= waitAgainAnswers.size() && waitAgainAnswers[asked - 1];
    }

    int usages = 0;
    std::vector<DownloadRequest> requests;
    std::vector<std::string> errors;
    // 1-based: the download that the user cancels, the one whose file is gone before its turn.
    std::size_t cancelAt = 0;
    std::size_t vanishAt = 0;
    std::function<void()> beforeDownload;
    std::vector<std::string> waitQuestions;
    std::vector<bool> waitAgainAnswers;
    std::function<void()> onWaitQuestion;
    std::size_t waits = 0;
    std::size_t goOnWhileWaitingAt = 0;
};

class RenewerRun : public testing::Test {
protected:
    void SetUp() override {
        MakeInstallation(config, program, data, folder.Path() / "started.log");
        std::ofstream(config / "user.prefs") << "; user values\n";
        machineBefore = ReadWhole(config / "machine.prefs");
        server.Put("MDF0100.xmkv", kDatabase);
        server.Put("MDF0200.xmkv", kOther);
        server.Put("Orvane6", kProgram);
        server.Put("libKVT_Core.so.6", kLibrary);
    }
    void TearDown() override {
        WaitForStandInPrograms(program);
        // Nothing of the preferences is written: the program saved its values when it closed.
        EXPECT_EQ(ReadWhole(config / "machine.prefs"), machineBefore);
        EXPECT_EQ(ReadWhole(config / "user.prefs"), "; user values\n");
        EXPECT_EQ(fs::directory_iterator(config) != fs::directory_iterator(), true);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(config)) {
            ++files;
        }
        EXPECT_EQ(files, 2U);
    }

    int Run(const std::vector<std::string>& words, RenewerInput input = {},
            std::chrono::milliseconds waitBound = std::chrono::seconds(20)) {
        RenewerOptions options;
        options.keyPath = config;
        options.https = TestHttps();
        options.waitBound = waitBound;
        return Renewer(ui, options).Run(words, input);
    }
    void WriteList(const std::string& text) { WriteUpdateList(data, text); }
    // A run of one line: the database from a server of its own, started with the arguments,
    // into the target (which held "installed"), checked as the line's checks say. Its exit.
    int RunOneDownload(const fs::path& target, const std::vector<std::string>& serverArguments,
                       const std::string& checks) {
        std::ofstream(target) << "installed";
        FileServer other(serverArguments);
        other.Put("MDF0100.xmkv", kDatabase);
        WriteList(other.Url("MDF0100.xmkv") + "|" + target.string() + "|" + checks + "|\n");
        return Run({"UserName", "Password"});
    }
    std::string Line(const std::string& name, const fs::path& target,
                     const std::string& checks = "|") {
        return server.Url(name) + "|" + target.string() + "|" + checks + "|\n";
    }
    // Whether the recording program was started (it runs apart, so it is waited for).
    bool Started() {
        // A whole line: the file is made before its line is written.
        return test_wait::Eventually(
            [this] {
                const std::string started = ReadWhole(folder.Path() / "started.log");
                return !started.empty() && started.back() == '\n';
            },
            std::chrono::seconds(10));
    }
    // Whether it was not: the run has ended, so a start would already be on its way.
    bool NotStarted() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return !fs::exists(folder.Path() / "started.log");
    }

    const std::string kDatabase = FileBytes(30000);
    const std::string kOther = FileBytes(5000) + "other";
    const std::string kProgram = FileBytes(20000) + "program";
    const std::string kLibrary = FileBytes(10000) + "library";
    TempFolder folder;
    const fs::path config = folder.Path() / "config";
    const fs::path program = folder.Path() / "orvane";
    const fs::path data = folder.Path() / "data";
    std::string machineBefore;
    FileServer server;
    RecordingUi ui;
};

TEST_F(RenewerRun, MalformedCommandLinesShowTheUsageAndDownloadNothing) {
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"UserName"},
                                                         {"UserName", "Password", "x"},
                                                         {"UserName", "Password", "-1"},
                                                         {"UserName", "Password", "2x"},
                                                         {"UserName", "Password", "99999999999"}};
    for (const auto& words : cases) {
        ui.usages = 0;
        EXPECT_NE(Run(words), 0);
        EXPECT_EQ(ui.usages, 1) << words.size();
    }
    EXPECT_TRUE(ui.requests.empty());
    EXPECT_TRUE(NotStarted());
    EXPECT_EQ(std::string(Renewer::kUsage),
              "invalid command line arguements\nUsage: Renewer user pass numfiles [URL File]\n"
              "\tThere should be a URL and a download location for each numfiles");
}

TEST_F(RenewerRun, ThePairsOfTheCommandLineAreDownloadedUpToTheirCount) {
    const fs::path first = data / "MDB" / "MDF0100.xmkv";
    const fs::path second = data / "MDB" / "MDF0200.xmkv";
    EXPECT_EQ(Run({"UserName", "Password", "3", server.Url("MDF0100.xmkv"), first.string(),
                   server.Url("MDF0200.xmkv"), second.string()}),
              0);
    EXPECT_EQ(ui.requests.size(), 2U);
    EXPECT_EQ(ReadWhole(first), kDatabase);
    EXPECT_EQ(ReadWhole(second), kOther);
    EXPECT_TRUE(Started());
}

TEST_F(RenewerRun, AnEmptyListStartsTheProgramAndNoListStartsNothing) {
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_TRUE(NotStarted());
    WriteList("");
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_TRUE(ui.requests.empty());
    EXPECT_TRUE(Started());
}

TEST_F(RenewerRun, MissingFoldersAreMadeInsideTheRoot) {
    const fs::path target = data / "MDB" / "new" / "deeper" / "MDF0100.xmkv";
    WriteList(
        Line("MDF0100.xmkv", target, std::to_string(kDatabase.size()) + "|" + Sha256Of(kDatabase)));
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(target), kDatabase);
    EXPECT_FALSE(fs::exists(data / "MDB" / "new" / "deeper" / "MDF0100.xmkv.new"));
}

// The next run reads what it replaces: the new file keeps the installed one's mode but for the
// right of group and others to write.
TEST_F(RenewerRun, AFileOthersMayWriteIsReplacedByOneTheUserAloneMayWrite) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::ofstream(target) << "installed";
    fs::permissions(target, fs::perms(0666));
    WriteList(Line("MDF0100.xmkv", target));
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(target), kDatabase);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(RenewerRun, AReadOnlyFileIsReplacedAndTheEarlierOldIsDeleted) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::ofstream(target) << "installed";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    std::ofstream(data / "MDB" / "MDF0100.xmkv.old") << "much older";
    WriteList(Line("MDF0100.xmkv", target));
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(target), kDatabase);
    EXPECT_EQ(ReadWhole(data / "MDB" / "MDF0100.xmkv.old"), "installed");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A second update keeps the version it replaces, not the one before.
    server.Put("MDF0100.xmkv", kOther);
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(target), kOther);
    EXPECT_EQ(ReadWhole(data / "MDB" / "MDF0100.xmkv.old"), kDatabase);
}

TEST_F(RenewerRun, ACancelledDownloadStopsTheRunWithEarlierFilesReplaced) {
    const fs::path first = data / "MDB" / "MDF0100.xmkv";
    const fs::path second = data / "MDB" / "MDF0200.xmkv";
    std::ofstream(second) << "installed";
    WriteList(Line("MDF0100.xmkv", first) + Line("MDF0200.xmkv", second));
    ui.cancelAt = 2;
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(first), kDatabase);
    EXPECT_EQ(ReadWhole(second), "installed");
    EXPECT_TRUE(NotStarted());
}

// One download of MDF0100.xmkv: why, the test server's arguments, the list line's checks.
struct DownloadCase {
    const char* why;
    std::vector<std::string> serverArguments;
    std::string checks;
};

TEST_F(RenewerRun, DownloadsThatDoNotCheckOutReplaceNothing) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    const DownloadCase cases[] = {
        {"one byte changed", {"--changed"}, "|" + Sha256Of(kDatabase)},
        {"dropped halfway", {"--cut-after", "15000"}, "|"},
        {"size disagrees", {}, std::to_string(kDatabase.size() - 1) + "|"},
        {"closed halfway, no length anywhere", {"--no-length", "--cut-after", "15000"}, "|"},
        {"closed halfway with the list's size",
         {"--no-length", "--cut-after", "15000"},
         std::to_string(kDatabase.size()) + "|"},
        {"chunks without the last", {"--chunked", "--cut-after", "15000"}, "|"},
        {"more than the list's size",
         {"--no-length", "--extra", "1000000"},
         std::to_string(kDatabase.size()) + "|"},
        {"the first half as 206", {"--partial", "15000"}, "|"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        EXPECT_EQ(RunOneDownload(target, test.serverArguments, test.checks), 1);
        const std::string now = ReadWhole(target);
        EXPECT_TRUE(now == "installed") << now.size() << " bytes";
        EXPECT_FALSE(fs::exists(target.string() + ".new"));
        EXPECT_TRUE(NotStarted());
    }
}

// An end the transfer proves: the list's size, the server's length, or the last chunk.
TEST_F(RenewerRun, AFileWhoseEndIsProvenIsReplaced) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    const DownloadCase cases[] = {
        {"the list's size, no length", {"--no-length"}, std::to_string(kDatabase.size()) + "|"},
        {"the server's length, no size", {}, "|"},
        {"all chunks, no size", {"--chunked"}, "|"},
        {"the whole range as 206, no size", {"--partial", "30000"}, "|"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        EXPECT_EQ(RunOneDownload(target, test.serverArguments, test.checks), 0);
        EXPECT_EQ(ReadWhole(target), kDatabase);
    }
}

// A partial download of the program group is removed with the rest when a later one fails, and
// one a stopped run left is never taken for this run's.
TEST_F(RenewerRun, NoDownloadOfAFailedRunIsLeftBehind) {
    const fs::path executable = program / "Orvane6";
    const fs::path library = program / "libKVT_Core.so.6";
    std::ofstream(library) << "old library";
    std::ofstream(library.string() + ".new") << "left by a stopped run";
    WriteList(Line("Orvane6", executable) + Line("missing", library));
    EXPECT_EQ(Run({"UserName", "Password"}), 1);
    EXPECT_FALSE(fs::exists(executable.string() + ".new"));
    EXPECT_FALSE(fs::exists(library.string() + ".new"));
    EXPECT_EQ(ReadWhole(library), "old library");
}

TEST_F(RenewerRun, AListLineThatIsNotHttpsIsRefusedWithABox) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::string plain = server.Url("MDF0100.xmkv");
    plain.replace(0, 5, "http");
    for (const std::string& url : {plain, std::string("ftp://127.0.0.1/MDF0100.xmkv")}) {
        SCOPED_TRACE(url);
        ui.errors.clear();
        WriteList(Line("MDF0100.xmkv", target) + url + "|" + target.string() + "|||\n");
        EXPECT_EQ(Run({"UserName", "Password"}), 1);
        EXPECT_TRUE(ui.requests.empty());
        ASSERT_EQ(ui.errors.size(), 1U);
        EXPECT_NE(ui.errors[0].find(url), std::string::npos) << ui.errors[0];
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(RenewerRun, TheRunsTimeLimitStopsItsDownloads) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::ofstream(target) << "installed";
    WriteList(Line("MDF0100.xmkv", target));
    RenewerOptions options;
    options.keyPath = config;
    options.https = TestHttps();
    options.runLimit = std::chrono::milliseconds(0);
    EXPECT_EQ(Renewer(ui, options).Run({"UserName", "Password"}, {}), 1);
    EXPECT_TRUE(ui.requests.empty());
    ASSERT_EQ(ui.errors.size(), 1U);
    EXPECT_EQ(ReadWhole(target), "installed");

    // The time left goes to the download as its own limit.
    options.runLimit = std::chrono::minutes(7);
    EXPECT_EQ(Renewer(ui, options).Run({"UserName", "Password"}, {}), 0);
    ASSERT_EQ(ui.requests.size(), 1U);
    EXPECT_GT(ui.requests[0].options.totalTimeout, std::chrono::minutes(6));
    EXPECT_LE(ui.requests[0].options.totalTimeout, std::chrono::minutes(7));
}

TEST_F(RenewerRun, TheProgramFilesAreReplacedTogetherOrNotAtAll) {
    const fs::path executable = program / "Orvane6";
    const fs::path library = program / "libKVT_Core.so.6";
    const std::string installedProgram = ReadWhole(executable);
    std::ofstream(library) << "old library";
    const std::string list = Line("Orvane6", executable) + Line("libKVT_Core.so.6", library);

    // The second download fails: neither is replaced.
    WriteList(Line("Orvane6", executable) + Line("missing", library));
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(executable), installedProgram);
    EXPECT_EQ(ReadWhole(library), "old library");
    EXPECT_EQ(ui.errors.size(), 1U) << "the failed download is shown";
    ui.errors.clear();

    // Both downloaded, the second cannot be put in place: the first is put back.
    WriteList(list);
    ui.vanishAt = ui.requests.size() + 2;
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(executable), installedProgram);
    EXPECT_EQ(ReadWhole(library), "old library");
    ASSERT_EQ(ui.errors.size(), 1U);
    EXPECT_TRUE(NotStarted());

    // Both in place: the new program runs.
    ui.vanishAt = 0;
    server.Put("Orvane6",
               "#!/bin/sh\necho new >> \"" + (folder.Path() / "started.log").string() + "\"\n");
    EXPECT_EQ(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(library), kLibrary);
    EXPECT_EQ(ReadWhole(program / "libKVT_Core.so.6.old"), "old library");
    EXPECT_TRUE(Started());
    EXPECT_EQ(ReadWhole(folder.Path() / "started.log"), "new\n");
}

TEST_F(RenewerRun, AFailedReplacementKeepsTheFileAndIsReported) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::ofstream(target) << "installed";
    // An earlier ".old" that cannot be deleted (a folder with a file in it).
    fs::create_directories(data / "MDB" / "MDF0100.xmkv.old" / "x");
    WriteList(Line("MDF0100.xmkv", target));
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_EQ(ReadWhole(target), "installed");
    ASSERT_EQ(ui.errors.size(), 1U);
    EXPECT_NE(ui.errors[0].find("kept the installed one"), std::string::npos);
    EXPECT_TRUE(NotStarted());
}

TEST_F(RenewerRun, AFolderMadeReadOnlyKeepsTheFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes read-only folders";
    }
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    std::ofstream(target) << "installed";
    WriteList(Line("MDF0100.xmkv", target));
    ui.beforeDownload = [this] {
        fs::permissions(data / "MDB", fs::perms::owner_read | fs::perms::owner_exec);
    };
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    fs::permissions(data / "MDB", fs::perms::owner_all);
    EXPECT_EQ(ReadWhole(target), "installed");
    EXPECT_EQ(ui.errors.size(), 1U);
    EXPECT_TRUE(NotStarted());
}

TEST_F(RenewerRun, AListReachingOutsideTheFoldersIsRefusedWhole) {
    fs::create_directories(folder.Path() / "outside");
    fs::create_directory_symlink(folder.Path() / "outside", data / "link");
    const fs::path good = data / "MDB" / "MDF0100.xmkv";
    const fs::path outside[] = {folder.Path() / "outside" / "x", data / "link" / "x",
                                data / "MDB" / ".." / ".." / "outside" / "x", "relative/x"};
    for (const fs::path& bad : outside) {
        SCOPED_TRACE(bad.string());
        WriteList(Line("MDF0100.xmkv", good) + Line("MDF0200.xmkv", bad));
        ui.errors.clear();
        EXPECT_NE(Run({"UserName", "Password"}), 0);
        EXPECT_EQ(ui.errors.size(), 1U);
    }
    WriteList(Line("MDF0100.xmkv", good) + "https://h/x|cut");
    EXPECT_NE(Run({"UserName", "Password"}), 0);
    EXPECT_TRUE(ui.requests.empty());
    EXPECT_FALSE(fs::exists(good));
    EXPECT_FALSE(fs::exists(folder.Path() / "outside" / "x"));
    EXPECT_TRUE(NotStarted());
}

TEST_F(RenewerRun, TheCredentialsComeFromStandardInputAndAreNeverLogged) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    WriteList(Line("MDF0100.xmkv", target));
    EXPECT_EQ(
        Run({"UserName", "Password"}, RenewerInput{std::nullopt, "pw-Secret-17", "tech-Ann-41"}),
        0);
    // Started by hand: the command line's words.
    EXPECT_EQ(Run({"tech", "second-word"}), 0);
    ASSERT_EQ(ui.requests.size(), 2U);
    EXPECT_EQ(ui.requests[0].proxyUserName, "tech-Ann-41");
    EXPECT_EQ(ui.requests[0].proxyPassword, "pw-Secret-17");
    EXPECT_EQ(ui.requests[1].proxyUserName, "tech");
    EXPECT_EQ(ui.requests[1].proxyPassword, "second-word");
    const std::string log = ReadWhole(data / "Logs" / "Renewer.log");
    EXPECT_NE(log.find("replaced " + fs::weakly_canonical(target).string()), std::string::npos)
        << log;
    for (const char* secret : {"pw-Secret-17", "tech-Ann-41", "tech\"", "second-word"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(fs::status(data / "Logs" / "Renewer.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A child that sleeps until it is killed; reaped by whoever kills it.
pid_t StartSleeper() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

TEST_F(RenewerRun, TheClosingProgramIsAwaitedUpToTheBound) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    WriteList(Line("MDF0100.xmkv", target));

    const pid_t closing = StartSleeper();
    std::atomic<bool> ended{false};
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(closing, SIGKILL);
        ::waitpid(closing, nullptr, 0);
        ended = true;
    });
    bool endedFirst = false;
    ui.beforeDownload = [&] { endedFirst = ended.load(); };
    EXPECT_EQ(Run({"UserName", "Password"}, RenewerInput{closing, std::nullopt, std::nullopt}), 0);
    closer.join();
    EXPECT_TRUE(endedFirst);
    EXPECT_EQ(ReadWhole(target), kDatabase);
    EXPECT_TRUE(ui.waitQuestions.empty());

    // One that does not end: the run goes on after the bound.
    const pid_t stuck = StartSleeper();
    ui.beforeDownload = nullptr;
    server.Put("MDF0100.xmkv", kOther);
    EXPECT_EQ(Run({"UserName", "Password"}, RenewerInput{stuck, std::nullopt, std::nullopt},
                  std::chrono::milliseconds(200)),
              0);
    EXPECT_EQ(ReadWhole(target), kOther);
    ::kill(stuck, SIGKILL);
    ::waitpid(stuck, nullptr, 0);
}

// The number of times the text stands in the log.
std::size_t CountIn(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// A program that does not end within the bound: the log says so each time, and the user chooses
// to wait again or to go on.
TEST_F(RenewerRun, AProgramStillRunningAfterTheWaitIsReportedAndTheUserChooses) {
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    WriteList(Line("MDF0100.xmkv", target));
    const struct {
        const char* why;
        std::vector<bool> answers;
        // The program closes when the user chooses this time (1-based; 0: never).
        std::size_t closesAt;
        std::size_t asked;
        // The wait the user ends by going on, while it is waited for (1-based; 0: none).
        std::size_t goesOnWhileWaiting;
    } cases[] = {
        {"go on at once", {false}, 0, 1, 0},
        {"wait again, then go on", {true, false}, 0, 2, 0},
        {"wait again, and it closes meanwhile", {true}, 1, 1, 0},
        {"go on while it is waited for", {}, 0, 0, 1},
        {"wait again, then go on while it is waited for", {true}, 0, 1, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        fs::remove(data / "Logs" / "Renewer.log");
        fs::remove(target);
        const pid_t stuck = StartSleeper();
        ui.waitQuestions.clear();
        ui.waitAgainAnswers = test.answers;
        ui.waits = 0;
        ui.goOnWhileWaitingAt = test.goesOnWhileWaiting;
        ui.onWaitQuestion = [&] {
            if (ui.waitQuestions.size() == test.closesAt) {
                ::kill(stuck, SIGKILL);
                ::waitpid(stuck, nullptr, 0);
            }
        };
        EXPECT_EQ(Run({"UserName", "Password"}, RenewerInput{stuck, std::nullopt, std::nullopt},
                      std::chrono::milliseconds(100)),
                  0);
        EXPECT_EQ(ui.waitQuestions.size(), test.asked);
        for (const std::string& question : ui.waitQuestions) {
            EXPECT_EQ(question.rfind("Orvane 6 is still running", 0), 0U) << question;
            // What may be answered is the window's to ask: the console has nobody to ask.
            EXPECT_EQ(question.find("choose"), std::string::npos) << question;
        }
        const std::string log = ReadWhole(data / "Logs" / "Renewer.log");
        EXPECT_EQ(CountIn(log, "process " + std::to_string(stuck) + " is still running"),
                  test.asked)
            << log;
        EXPECT_EQ(CountIn(log, "going on while process"), test.closesAt == 0 ? 1U : 0U) << log;
        EXPECT_EQ(CountIn(log, "as the user chose while waiting"),
                  test.goesOnWhileWaiting == 0 ? 0U : 1U)
            << log;
        // A wait, and one more for each question answered with "wait again".
        const auto againAnswers = std::count(
            test.answers.begin(), test.answers.begin() + static_cast<long>(test.asked), true);
        EXPECT_EQ(ui.waits, static_cast<std::size_t>(againAnswers) + 1);
        EXPECT_EQ(ReadWhole(target), kDatabase);
        ::kill(stuck, SIGKILL);
        ::waitpid(stuck, nullptr, 0);
    }
}

TEST(Renewer, RootIsRefusedAndEveryOtherUserMayRun) {
    const std::optional<std::string> root = RefusalToRunAs(0);
    ASSERT_TRUE(root.has_value());
    EXPECT_NE(root->find("package manager"), std::string::npos) << *root;
    for (const uid_t user : {1U, 1000U, 65534U}) {
        EXPECT_EQ(RefusalToRunAs(user), std::nullopt) << user;
    }
}

// What steers the run, the machine file naming the folders and the list naming the files, is
// not read when anybody but the user and root could have written it or put it in its folder: the
// box and the log say which and why, and nothing is downloaded, replaced or started.
TEST_F(RenewerRun, FilesOthersCouldHaveChangedAreNotRead) {
    // Where the log goes when the machine file is not read: the default data folder.
    const fs::path defaultData = folder.Path() / "user-data";
    ScopedEnvironment userData("XDG_DATA_HOME", defaultData.string());
    const fs::path machine = config / "machine.prefs";
    const fs::path list = data / "FileList.txt";
    const fs::path target = data / "MDB" / "MDF0100.xmkv";
    const bool mayGiveAway = ::geteuid() == 0;
    const fs::path defaultLog = defaultData / "Korvalt" / "Orvane 6" / "Logs" / "Renewer.log";
    const fs::path dataLog = data / "Logs" / "Renewer.log";
    const struct {
        const char* why;
        fs::path changed;
        fs::perms mode;
        // Given to another user instead (as root only).
        bool anotherOwner;
        fs::path read;
        std::string reason;
        fs::path log;
    } cases[] = {
        {"machine file writable by group", machine, fs::perms(0660), false, machine,
         "it is writable by group or others", defaultLog},
        {"machine file writable by others", machine, fs::perms(0602), false, machine,
         "it is writable by group or others", defaultLog},
        {"its folder writable by group", config, fs::perms(0775), false, machine,
         "the folder " + config.string() + " is writable by group or others", defaultLog},
        {"machine file of another user", machine, fs::perms(0600), true, machine,
         "it is owned by neither the user nor root", defaultLog},
        {"list writable by others", list, fs::perms(0606), false, list,
         "it is writable by group or others", dataLog},
        {"the data folder writable by others", data, fs::perms(01777), false, list,
         "the folder " + data.string() + " is writable by group or others", dataLog},
        {"list of another user", list, fs::perms(0600), true, list,
         "it is owned by neither the user nor root", dataLog},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        if (test.anotherOwner && !mayGiveAway) {
            continue; // only root gives a file away
        }
        WriteList(Line("MDF0100.xmkv", target));
        const fs::perms before = fs::status(test.changed).permissions();
        fs::permissions(test.changed, test.mode);
        if (test.anotherOwner) {
            ASSERT_EQ(::chown(test.changed.c_str(), 4242, 4242), 0);
        }
        ui.errors.clear();
        EXPECT_EQ(Run({"UserName", "Password"}), 1);
        fs::permissions(test.changed, before);
        if (test.anotherOwner) {
            ASSERT_EQ(::chown(test.changed.c_str(), 0, 0), 0);
        }
        ASSERT_EQ(ui.errors.size(), 1U);
        EXPECT_EQ(ui.errors[0].rfind("Renewer did not read " + test.read.string() + ": ", 0), 0U)
            << ui.errors[0];
        EXPECT_NE(ui.errors[0].find(test.reason), std::string::npos) << ui.errors[0];
        // And what to do about the file or folder that was the reason.
        const fs::path culprit =
            test.reason.rfind("the folder ", 0) == 0 ? test.changed : test.read;
        const std::string advice =
            test.anotherOwner ? "It belongs to another user: have an administrator remove it or "
                                "give it to you (chown), then try again: '" +
                                    culprit.string() + "'"
                              : "Make it writable by you alone, then try again: chmod go-w '" +
                                    culprit.string() + "'";
        EXPECT_NE(ui.errors[0].find(". Nothing was downloaded or replaced.\n" + advice),
                  std::string::npos)
            << ui.errors[0];
        EXPECT_NE(ReadWhole(test.log).find(ui.errors[0]), std::string::npos);
        EXPECT_TRUE(ui.requests.empty());
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(NotStarted());
    }
}

} // namespace
