#include "update/UpdateCheck.h"

#include "base/VeskUserPrefs.h"
#include "libs/update/StandInSteps.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "https://update.example/vesk.asmx/VeskUpdatesInfo";
constexpr const char* kMoved = "https://moved.example/updates";

std::string Service(const std::string& content) {
    return "<?xml version=\"1.0\"?><VeskUpdates>" + content + "</VeskUpdates>";
}

std::string File(const std::string& name, int major, int minor, int third) {
    return "<File><VersionInfo><name>" + name + "</name><a>" + std::to_string(major) + "</a><b>" +
           std::to_string(minor) + "</b><c>" + std::to_string(third) +
           "</c></VersionInfo><u>https://files.example/" + name + "</u><p>MDB</p></File>";
}

std::string NewUrl(const std::string& url) {
    return "<NewURL>" + url + "</NewURL>";
}

// One check of an installation whose data folders are empty and whose librarian lists one module
// database, MDF0100.xmkv 2.0, with the preferences in a folder of the test's own.
class UpdateCheckTest : public testing::Test {
protected:
    UpdateCheckTest() {
        fs::create_directories(m_folder / "bin");
        m_sources.databases = {{"MDF0100", "MDF0100.XMKV", 2, 0}};
        m_prefs.SetWebUpdateUrl(kService);
    }

    bool Run() {
        LocalVersionSurvey survey({m_folder / "bin", m_folder / "data", m_folder / "data/Programs"},
                                  m_sources);
        return RunUpdateCheck(m_steps, survey, m_prefs);
    }

    // The calls of a check that read one answer at the service URL and ended with the box.
    static std::vector<std::string> Plain(const std::string& end) {
        return {"step", "fetch " + std::string(kService), "step", "step", "step", "step", "close",
                end};
    }

    TempFolder m_folder;
    StandInSources m_sources;
    StandInSteps m_steps{kService};
    VeskUserPrefs m_prefs{m_folder / "config"};
};

TEST_F(UpdateCheckTest, AnAnswerWithNothingStillSurveysAndSaysAllCurrent) {
    m_steps.services[kService] = Service("");
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_steps.calls, Plain("box 119"));
    EXPECT_EQ(m_sources.walks, 2);
    EXPECT_EQ(m_prefs.WebUpdateUrl(), kService);
}

TEST_F(UpdateCheckTest, AFailedRequestOrAnswerThatIsNoXmlEndsWithText132BeforeTheSurvey) {
    for (const std::optional<std::string>& body :
         {std::optional<std::string>(), std::optional<std::string>("<broken")}) {
        m_steps.calls.clear();
        m_steps.services[kService] = body;
        EXPECT_FALSE(Run());
        EXPECT_EQ(m_steps.calls, (std::vector<std::string>{"step", "fetch " + std::string(kService),
                                                           "box 132", "close"}));
        EXPECT_EQ(m_sources.walks, 0);
    }
}

TEST_F(UpdateCheckTest, UpdatesAreShownWithBothLists) {
    m_steps.services[kService] = Service(File("MDF0100.xmkv", 2, 1, 0) +
                                         File("MDF0200.xmkv", 1, 0, 0) + File("Orvane6", 6, 0, 0));
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_steps.calls, Plain("results"));
    ASSERT_TRUE(m_steps.results.has_value());
    ASSERT_EQ(m_steps.results->programs.size(), 1u);
    EXPECT_EQ(m_steps.results->programs[0].name, "Orvane6");
    EXPECT_FALSE(m_steps.results->programs[0].IsInstalled());
    ASSERT_EQ(m_steps.results->databases.size(), 2u);
    EXPECT_EQ(m_steps.results->databases[0].name, "MDF0100.XMKV") << "the installed name";
    EXPECT_EQ(m_steps.results->databases[0].newVersion, (VersionNumbers{2, 1, 0}));
    EXPECT_EQ(m_steps.results->databases[0].oldVersion, (VersionNumbers{2, 0, 0}));
    EXPECT_FALSE(m_steps.results->databases[1].IsInstalled());
}

// An answer with only a redirect sends the check on once; the new service's answer is compared
// and its URL kept for the next check.
TEST_F(UpdateCheckTest, OnlyANewUrlIsFollowedAndKept) {
    m_steps.services[kService] = Service(NewUrl(kMoved));
    m_steps.services[kMoved] = Service(File("MDF0100.xmkv", 3, 0, 0));
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_steps.calls, (std::vector<std::string>{"step", "fetch " + std::string(kService),
                                                       "step", "url " + std::string(kMoved),
                                                       "fetch " + std::string(kMoved), "step",
                                                       "step", "step", "close", "results"}));
    ASSERT_TRUE(m_steps.results.has_value());
    ASSERT_EQ(m_steps.results->databases.size(), 1u);
    EXPECT_EQ(m_steps.results->databases[0].newVersion, (VersionNumbers{3, 0, 0}));
    EXPECT_EQ(m_prefs.WebUpdateUrl(), kMoved);
}

// What the redirected service names as its own successor is kept when it is https; it is not
// followed in the same check.
TEST_F(UpdateCheckTest, TheSecondAnswersNewUrlIsKeptOnlyWhenItIsHttps) {
    const struct {
        std::string second;
        std::string kept;
    } cases[] = {{"https://third.example/u", "https://third.example/u"},
                 {"http://third.example/u", kMoved},
                 {"https://third example/u", kMoved}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.second);
        m_steps.calls.clear();
        m_prefs.SetWebUpdateUrl(kService);
        m_steps.SetURL(kService);
        m_steps.services[kService] = Service(NewUrl(kMoved));
        m_steps.services[kMoved] = Service(NewUrl(test.second));
        EXPECT_TRUE(Run());
        EXPECT_EQ(m_prefs.WebUpdateUrl(), test.kept);
        EXPECT_EQ(std::count(m_steps.calls.begin(), m_steps.calls.end(), "fetch " + test.second),
                  0);
    }
}

// A redirect that is not https, or does not split, would leave every later check failing (or
// asking in clear text): it is neither followed nor stored. So is an empty one, and any redirect
// beside records.
TEST_F(UpdateCheckTest, RedirectsNotFollowedNorStored) {
    const std::string cases[] = {
        Service(NewUrl("http://moved.example/updates")),
        Service(NewUrl("moved.example/updates")),
        Service(NewUrl("https://user:pw@moved.example/updates")),
        Service(NewUrl("https://moved example/updates")),
        Service(NewUrl("https://")),
        Service(NewUrl(kMoved) + "<NewURL/>"),
        Service(NewUrl(kMoved) + File("MDF0100.xmkv", 2, 0, 0)),
    };
    for (const std::string& answer : cases) {
        SCOPED_TRACE(answer);
        m_steps.calls.clear();
        m_steps.services[kService] = answer;
        m_steps.services[kMoved] = Service(File("MDF0100.xmkv", 9, 0, 0));
        EXPECT_TRUE(Run());
        EXPECT_EQ(m_steps.calls, Plain("box 119"));
        EXPECT_EQ(m_prefs.WebUpdateUrl(), kService);
    }
}

TEST_F(UpdateCheckTest, AFailedRedirectedRequestEndsWithText132AndKeepsTheUrl) {
    m_steps.services[kService] = Service(NewUrl(kMoved));
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_steps.calls,
              (std::vector<std::string>{"step", "fetch " + std::string(kService), "step",
                                        "url " + std::string(kMoved),
                                        "fetch " + std::string(kMoved), "box 132", "close"}));
    EXPECT_EQ(m_prefs.WebUpdateUrl(), kService);
    EXPECT_EQ(m_sources.walks, 0);
}

// No to text 118 stops the check with no further box; Yes goes on.
TEST_F(UpdateCheckTest, TheUsersNoAtText118EndsTheCheckSilently) {
    fs::copy_file(std::string(KVT_TEST_RECORDS_DIR) + "/record_none.so",
                  m_folder / "bin/libbroken.so");
    m_steps.services[kService] = Service("");
    m_steps.answers118 = {false};
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_steps.calls,
              (std::vector<std::string>{"step", "fetch " + std::string(kService), "step", "step",
                                        "box 118 libbroken.so", "close"}));
    EXPECT_EQ(m_sources.walks, 0);

    m_steps.calls.clear();
    m_steps.answers118 = {true};
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_steps.calls.back(), "box 119");
}

} // namespace
