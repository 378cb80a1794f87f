// The update check's thread against local servers, with a stand-in for the GUI thread: one check
// at a time, its box at the end, the proxy dialog asked through the GUI, time-outs, https only.
#include "update/WebUpdateThread.h"

#include "base/VeskUserPrefs.h"
#include "update/UpdateCheckGui.h"

#include "support/Eventually.h"
#include "support/HttpsTestServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using https_test::Server;

// Records what the check asked of the GUI thread; whether a check ran while each box was open.
class RecordingGui : public UpdateCheckGui {
public:
    explicit RecordingGui(bool giveCredentials = false) : m_giveCredentials(giveCredentials) {}

    void Step() override { Record("step"); }
    void Close() override { Record("close"); }
    void ShowMessage(UpdateMessage message) override {
        Record(message == UpdateMessage::kCannotConnect ? "box 132" : "box 119");
        std::lock_guard<std::mutex> guard(m_lock);
        m_runningDuringBox = web_update::CheckRunning();
    }
    bool AskContinueWithoutVersion(const std::string& fileName) override {
        Record("box 118 " + fileName);
        return true;
    }
    void ShowResults(const UpdateLists&, const VeskUpdater&) override { Record("results"); }
    bool AskProxyCredentials(std::string& userName, std::string& password) override {
        Record("proxy dialog");
        userName = "tech";
        password = "s3cret";
        return m_giveCredentials;
    }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // The calls but the steps and closes.
    std::vector<std::string> Windows() const {
        std::vector<std::string> windows;
        for (const std::string& call : Calls()) {
            if (call != "step" && call != "close") {
                windows.push_back(call);
            }
        }
        return windows;
    }
    bool RunningDuringBox() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_runningDuringBox;
    }

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    bool m_runningDuringBox = false;
    bool m_giveCredentials;
};

// No module databases and no text files.
class NoDataFiles : public DataFileSources {
public:
    void ForEachModuleDatabase(const ModuleDatabaseVisit&) override {}
    void ForEachTextFile(const TextFileVisit&) override {}
};

class WebUpdateThreadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(https_test::Certificates::Get().Made());
        for (const char* folder : {"program", "data", "files"}) {
            std::filesystem::create_directories(m_folder.Path() / folder);
        }
    }
    void TearDown() override {
        // A check a failed test left running must not run into the next.
        EXPECT_TRUE(test_wait::Eventually([] { return !web_update::CheckRunning(); }));
        web_update::ResetAfterStop();
    }

    web_update::CheckSetup SetupFor(const std::string& url, std::shared_ptr<RecordingGui> gui) {
        web_update::CheckSetup setup;
        setup.url = url;
        setup.folders = SurveyFolders{m_folder / "program", m_folder / "data", m_folder / "files"};
        setup.gui = std::move(gui);
        setup.sources = std::make_shared<NoDataFiles>();
        setup.prefs = &m_prefs;
        setup.options.caFile = https_test::Certificates::Get().CaFile();
        setup.options.connectTimeout = std::chrono::milliseconds(5000);
        setup.options.stallTimeout = std::chrono::seconds(1);
        return setup;
    }

    // Runs one check to its end.
    std::shared_ptr<RecordingGui> Check(const std::string& url, bool giveCredentials = false) {
        auto gui = std::make_shared<RecordingGui>(giveCredentials);
        EXPECT_TRUE(web_update::StartWebUpdateCheck(SetupFor(url, gui)));
        EXPECT_TRUE(test_wait::Eventually([] { return !web_update::CheckRunning(); }));
        return gui;
    }

    TempFolder m_folder;
    VeskUserPrefs m_prefs{m_folder / "prefs"};
    ScopedEnvironment m_noHttpsProxy{"https_proxy", nullptr};
    ScopedEnvironment m_noHttpsProxyUpper{"HTTPS_PROXY", nullptr};
    ScopedEnvironment m_noHttpProxy{"http_proxy", nullptr};
};

TEST_F(WebUpdateThreadTest, AnAnswerWithoutUpdatesEndsWithItsBoxAfterTheWindowClosed) {
    auto server = Server::Https("localhost", "200", "<Answer></Answer>");
    auto gui = Check(server->Url("/vesk.asmx/VeskUpdatesInfo"));
    EXPECT_EQ(gui->Windows(), std::vector<std::string>{"box 119"});
    const std::vector<std::string> calls = gui->Calls();
    const auto box = std::find(calls.begin(), calls.end(), "box 119");
    ASSERT_NE(box, calls.end());
    EXPECT_NE(std::find(calls.begin(), box, "close"), box);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "step"), 5);
    EXPECT_TRUE(gui->RunningDuringBox());
}

struct FailureCase {
    const char* name;
    std::vector<std::string> serverArguments;
    const char* statuses;
};

TEST_F(WebUpdateThreadTest, AFailedRequestEndsWithText132) {
    const std::vector<FailureCase> cases{
        {"a stalled server", {"--stall"}, "200"},
        {"a server that never starts TLS", {"--stall-handshake"}, "200"},
        {"401", {}, "401"},
        {"no XML", {}, "200"},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto server = Server::Https("localhost", test.statuses, "not < xml", test.serverArguments);
        auto gui = Check(server->Url("/"));
        EXPECT_EQ(gui->Windows(), std::vector<std::string>{"box 132"});
        EXPECT_TRUE(gui->RunningDuringBox());
    }
}

TEST_F(WebUpdateThreadTest, AnHttpServiceIsNeverAsked) {
    Server plain({"--plain", "--statuses", "200"}, "<Answer/>");
    ASSERT_TRUE(plain.Running());
    auto gui = Check("http://127.0.0.1:" + std::to_string(plain.Port()) + "/");
    EXPECT_EQ(gui->Windows(), std::vector<std::string>{"box 132"});
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(WebUpdateThreadTest, TheProxyDialogIsAskedOfTheGuiAndItsCredentialsUsed) {
    auto server = Server::Https("localhost", "200", "<Answer/>");
    auto proxy = Server::Proxy("407,200", "tech", "s3cret");
    ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
    auto gui = Check(server->Url("/", "localhost"), true);
    EXPECT_EQ(gui->Windows(), (std::vector<std::string>{"proxy dialog", "box 119"}));
}

TEST_F(WebUpdateThreadTest, OneCheckRunsAtATime) {
    auto server = Server::Https("localhost", "200", "<Answer/>", {"--stall"});
    auto first = std::make_shared<RecordingGui>();
    ASSERT_TRUE(web_update::StartWebUpdateCheck(SetupFor(server->Url("/"), first)));
    EXPECT_TRUE(web_update::CheckRunning());
    auto second = std::make_shared<RecordingGui>();
    EXPECT_FALSE(web_update::StartWebUpdateCheck(SetupFor(server->Url("/"), second)));
    ASSERT_TRUE(test_wait::Eventually([] { return !web_update::CheckRunning(); }));
    EXPECT_EQ(first->Windows(), std::vector<std::string>{"box 132"});
    EXPECT_TRUE(second->Calls().empty());
    // Once it ended, the next may start.
    EXPECT_TRUE(web_update::StartWebUpdateCheck(SetupFor(server->Url("/"), second)));
}

// The program's exit while a check waits on a server that never answers: the check is cut off
// and its thread has ended when the stop returns, before the preferences and the folders it uses
// go (the race check runs this). It shows no window after the stop, and no later check starts.
TEST_F(WebUpdateThreadTest, TheExitCutsACheckOffAndWaitsForItsThread) {
    for (const char* stall : {"--stall", "--stall-handshake"}) {
        SCOPED_TRACE(stall);
        auto server = Server::Https("localhost", "200", "<Answer/>", {stall});
        auto gui = std::make_shared<RecordingGui>();
        {
            VeskUserPrefs prefs{m_folder / "exit-prefs"};
            web_update::CheckSetup setup = SetupFor(server->Url("/"), gui);
            setup.prefs = &prefs;
            // Only the stop can end it: every time-out of its own is far away.
            setup.options.connectTimeout = std::chrono::minutes(10);
            setup.options.stallTimeout = std::chrono::minutes(10);
            setup.options.totalTimeout = std::chrono::milliseconds(0);
            ASSERT_TRUE(web_update::StartWebUpdateCheck(std::move(setup)));
            if (std::string(stall) == "--stall") {
                ASSERT_TRUE(test_wait::Eventually([&] { return !server->Requests().empty(); }));
            }
            EXPECT_TRUE(web_update::StopWebUpdateCheck(std::chrono::seconds(10)));
            EXPECT_FALSE(web_update::CheckRunning());
        }
        EXPECT_TRUE(gui->Windows().empty()) << gui->Windows().front();
        auto later = std::make_shared<RecordingGui>();
        EXPECT_FALSE(web_update::StartWebUpdateCheck(SetupFor(server->Url("/"), later)));
        EXPECT_TRUE(later->Calls().empty());
        web_update::ResetAfterStop();
    }
}

} // namespace
