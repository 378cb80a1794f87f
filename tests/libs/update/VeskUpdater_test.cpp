// The update check's request against local servers: statuses and the proxy's credentials,
// certificates, https only, the path and headers sent, the environment's proxy, time-outs.
#include "update/VeskUpdater.h"

#include "support/HttpsTestServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using https_test::Server;
using Credentials = std::optional<std::pair<std::string, std::string>>;

// Answers the proxy dialog from a script: a user name and password, or Cancel (nothing).
class ScriptedAsker : public ProxyCredentialsAsker {
public:
    explicit ScriptedAsker(std::vector<Credentials> answers = {}) : m_answers(std::move(answers)) {}

    bool AskProxyCredentials(std::string& userName, std::string& password) override {
        const Credentials answer = asked < m_answers.size() ? m_answers[asked] : Credentials{};
        ++asked;
        if (!answer) {
            return false;
        }
        userName = answer->first;
        password = answer->second;
        return true;
    }

    std::size_t asked = 0;

private:
    std::vector<Credentials> m_answers;
};

// Short time-outs: only a failing test waits them out.
HttpsOptions TestOptions() {
    HttpsOptions options;
    options.caFile = https_test::Certificates::Get().CaFile();
    options.connectTimeout = std::chrono::milliseconds(5000);
    options.stallTimeout = std::chrono::seconds(1);
    return options;
}

class VeskUpdaterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(https_test::Certificates::Get().Made()); }

    // No proxy of the machine running the tests.
    ScopedEnvironment m_noHttpsProxy{"https_proxy", nullptr};
    ScopedEnvironment m_noHttpsProxyUpper{"HTTPS_PROXY", nullptr};
    ScopedEnvironment m_noHttpProxy{"http_proxy", nullptr};
    ScopedEnvironment m_noBypass{"no_proxy", nullptr};
    ScopedEnvironment m_noBypassUpper{"NO_PROXY", nullptr};
};

const Credentials kGoodUser = std::make_pair(std::string("DOMAIN\\tech"), std::string("s3cret"));
const Credentials kEmptyUser = std::make_pair(std::string(), std::string("s3cret"));
const Credentials kCancel = std::nullopt;

// The answers of the server or proxy, the user's answers to the proxy dialog, and the outcome.
struct CredentialCase {
    const char* name;
    const char* statuses;
    std::vector<Credentials> answers;
    bool succeeds;
    std::size_t dialogs;
};

TEST_F(VeskUpdaterTest, AnswersByStatusAndTheProxyDialog) {
    const std::vector<CredentialCase> cases{
        {"200 reads the answer", "200", {}, true, 0},
        {"206 reads like 200", "206", {}, true, 0},
        {"401 fails without the dialog", "401", {}, false, 0},
        {"404 fails", "404", {}, false, 0},
        {"407 asks, then 200 is read", "407,200", {kGoodUser}, true, 1},
        {"407 twice asks twice and fails", "407", {kGoodUser, kGoodUser}, false, 2},
        {"an empty user name fails", "407,200", {kEmptyUser}, false, 1},
        {"Cancel fails", "407,200", {kCancel}, false, 1},
    };
    for (const CredentialCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto server = Server::Https("localhost", test.statuses, "<Answer/>");
        ASSERT_TRUE(server->Running());
        ScriptedAsker asker(test.answers);
        VeskUpdater request(asker, TestOptions());
        ASSERT_TRUE(request.SetURL(server->Url("/vesk.asmx/VeskUpdatesInfo")));
        std::string body = "kept:";
        EXPECT_EQ(request.GetServerFile(body), test.succeeds);
        EXPECT_EQ(asker.asked, test.dialogs);
        EXPECT_EQ(body, test.succeeds ? "kept:<Answer/>" : "kept:");
    }
}

TEST_F(VeskUpdaterTest, TheDialogsCredentialsStayWithTheCheck) {
    auto server = Server::Https("localhost", "407,200", "<Answer/>");
    ScriptedAsker asker({kGoodUser});
    VeskUpdater request(asker, TestOptions());
    request.SetURL(server->Url("/"));
    std::string body;
    ASSERT_TRUE(request.GetServerFile(body));
    EXPECT_EQ(request.ProxyUserName(), "DOMAIN\\tech");
    EXPECT_EQ(request.ProxyPassword(), "s3cret");
}

struct CertificateCase {
    const char* certificate;
    const char* host;
    bool succeeds;
};

TEST_F(VeskUpdaterTest, OnlyACertificateOfATrustedCaForTheHostIsAccepted) {
    const std::vector<CertificateCase> cases{
        {"localhost", "127.0.0.1", true},   {"localhost", "localhost", true},
        {"other-host", "127.0.0.1", false}, {"other-host", "localhost", false},
        {"expired", "127.0.0.1", false},    {"unknown-ca", "127.0.0.1", false},
    };
    for (const CertificateCase& test : cases) {
        SCOPED_TRACE(std::string(test.certificate) + " at " + test.host);
        auto server = Server::Https(test.certificate, "200", "<Answer/>");
        ScriptedAsker asker;
        VeskUpdater request(asker, TestOptions());
        ASSERT_TRUE(request.SetURL(server->Url("/", test.host)));
        std::string body;
        EXPECT_EQ(request.GetServerFile(body), test.succeeds);
        // A refused certificate ends the request before it is sent.
        EXPECT_EQ(server->Requests().size(), test.succeeds ? 1U : 0U);
    }
}

TEST_F(VeskUpdaterTest, WithoutTheTestCaTheSystemStoreRefusesTheTestCertificate) {
    auto server = Server::Https("localhost", "200", "<Answer/>");
    ScriptedAsker asker;
    HttpsOptions options = TestOptions();
    options.caFile.clear();
    VeskUpdater request(asker, options);
    request.SetURL(server->Url("/"));
    std::string body;
    EXPECT_FALSE(request.GetServerFile(body));
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(VeskUpdaterTest, NothingIsAskedInClearText) {
    auto plain = std::make_unique<Server>(std::vector<std::string>{"--plain", "--statuses", "200"},
                                          "<Answer/>");
    ASSERT_TRUE(plain->Running());
    const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain->Port()) + "/";
    ScriptedAsker asker;

    // An http URL is not taken: the check has no address and fails.
    VeskUpdater request(asker, TestOptions());
    EXPECT_FALSE(request.SetURL(plainUrl));
    std::string body;
    EXPECT_FALSE(request.GetServerFile(body));

    // Nor is a service's redirect to one followed.
    auto redirecting = Server::Https("localhost", "302", "", {"--location", plainUrl});
    ASSERT_TRUE(request.SetURL(redirecting->Url("/")));
    EXPECT_FALSE(request.GetServerFile(body));
    EXPECT_EQ(redirecting->Requests().size(), 1U);
    EXPECT_TRUE(plain->Requests().empty());
}

TEST_F(VeskUpdaterTest, AnHttpsRedirectIsFollowed) {
    auto target = Server::Https("localhost", "200", "<Answer/>");
    auto redirecting = Server::Https("localhost", "302", "", {"--location", target->Url("/moved")});
    ScriptedAsker asker;
    VeskUpdater request(asker, TestOptions());
    request.SetURL(redirecting->Url("/"));
    std::string body;
    EXPECT_TRUE(request.GetServerFile(body));
    EXPECT_EQ(body, "<Answer/>");
}

TEST_F(VeskUpdaterTest, AnUnusableUrlKeepsThePreviousParts) {
    auto server = Server::Https("localhost", "200", "<Answer/>");
    ScriptedAsker asker;
    VeskUpdater request(asker, TestOptions());
    ASSERT_TRUE(request.SetURL(server->Url("/first")));
    for (const char* unusable : {"", "not a url", "ftp://127.0.0.1/x", "https://"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(request.SetURL(unusable));
    }
    std::string body;
    EXPECT_TRUE(request.GetServerFile(body));
    ASSERT_EQ(server->Requests().size(), 1U);
    EXPECT_EQ(server->Requests()[0].path, "/first");
}

TEST_F(VeskUpdaterTest, SendsThePathAloneWithExactlyTheProgramsHeaders) {
    auto server = Server::Https("localhost", "200", "<Answer/>");
    ScriptedAsker asker;
    VeskUpdater request(asker, TestOptions());
    request.SetURL(server->Url("/vesk.asmx/VeskUpdatesInfo?user=tech&key=1#part"));
    std::string body;
    ASSERT_TRUE(request.GetServerFile(body));
    const std::vector<https_test::SeenRequest> seen = server->Requests();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/vesk.asmx/VeskUpdatesInfo");
    std::vector<std::string> headers = seen[0].headers;
    std::sort(headers.begin(), headers.end());
    const std::vector<std::string> expected{
        "Accept: */*",
        "Cache-Control: no-cache",
        "Host: 127.0.0.1:" + std::to_string(server->Port()),
        "Pragma: no-cache",
        "User-Agent: Mozilla/6.0 (compatible; Orvane6.0; MSIE 6.0)",
    };
    EXPECT_EQ(headers, expected);
}

TEST_F(VeskUpdaterTest, AProxysRefusedConnectAsksForItsCredentials) {
    const std::vector<CredentialCase> cases{
        {"the right credentials open the tunnel", "407,200", {kGoodUser}, true, 1},
        {"wrong credentials ask twice and fail",
         "407,200",
         {std::make_pair(std::string("tech"), std::string("wrong")), kGoodUser},
         false,
         2},
        {"Cancel fails", "407,200", {kCancel}, false, 1},
        {"an empty user name fails", "407,200", {kEmptyUser}, false, 1},
    };
    auto server = Server::Https("localhost", "200", "<Answer/>");
    for (const CredentialCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto proxy = Server::Proxy(test.statuses, "DOMAIN\\tech", "s3cret");
        ASSERT_TRUE(proxy->Running());
        ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
        ScriptedAsker asker(test.answers);
        VeskUpdater request(asker, TestOptions());
        request.SetURL(server->Url("/", "localhost"));
        std::string body;
        EXPECT_EQ(request.GetServerFile(body), test.succeeds);
        EXPECT_EQ(asker.asked, test.dialogs);
        const std::vector<https_test::SeenRequest> seen = proxy->Requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().method, "CONNECT");
        EXPECT_EQ(seen.back().authorised, test.succeeds);
    }
}

TEST_F(VeskUpdaterTest, AHostTheProxyBypassListNamesIsAskedDirectly) {
    auto server = Server::Https("localhost", "200", "<Answer/>");
    auto proxy = Server::Proxy("407", "tech", "s3cret");
    ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
    ScopedEnvironment bypass("no_proxy", "localhost,127.0.0.1");
    ScriptedAsker asker;
    VeskUpdater request(asker, TestOptions());
    request.SetURL(server->Url("/"));
    std::string body;
    EXPECT_TRUE(request.GetServerFile(body));
    EXPECT_EQ(asker.asked, 0U);
    EXPECT_TRUE(proxy->Requests().empty());
}

struct ProxyEnvironmentCase {
    const char* httpsProxy;
    const char* httpProxy;
    const char* noProxy;
    std::uint32_t accessType;
    const char* proxyList;
    const char* bypassList;
};

TEST_F(VeskUpdaterTest, TheProxyComesFromTheEnvironment) {
    const std::vector<ProxyEnvironmentCase> cases{
        {nullptr, nullptr, nullptr, ProxySettings::kAccessDirect, "", ""},
        {"http://proxy:3128", nullptr, nullptr, ProxySettings::kAccessNamedProxy,
         "http://proxy:3128", ""},
        {nullptr, "http://other:8080", "intra.example", ProxySettings::kAccessNamedProxy,
         "http://other:8080", "intra.example"},
        {"http://proxy:3128", "http://other:8080", nullptr, ProxySettings::kAccessNamedProxy,
         "http://proxy:3128", ""},
        {"", nullptr, nullptr, ProxySettings::kAccessDirect, "", ""},
    };
    ScriptedAsker asker;
    const VeskUpdater request(asker);
    for (const ProxyEnvironmentCase& test : cases) {
        SCOPED_TRACE(test.httpsProxy == nullptr ? "-" : test.httpsProxy);
        ScopedEnvironment https("https_proxy", test.httpsProxy);
        ScopedEnvironment http("http_proxy", test.httpProxy);
        ScopedEnvironment bypass("no_proxy", test.noProxy);
        ProxySettings settings;
        EXPECT_TRUE(request.GetProxySettings(settings));
        EXPECT_EQ(settings.accessType, test.accessType);
        EXPECT_EQ(settings.proxyList, test.proxyList);
        EXPECT_EQ(settings.bypassList, test.bypassList);
    }
}

TEST_F(VeskUpdaterTest, AStalledServerEndsTheRequestByTimeOut) {
    for (const char* stall : {"--stall", "--stall-handshake"}) {
        SCOPED_TRACE(stall);
        auto server = Server::Https("localhost", "200", "<Answer/>", {stall});
        ScriptedAsker asker;
        HttpsOptions options = TestOptions();
        options.connectTimeout = std::chrono::milliseconds(1000);
        VeskUpdater request(asker, options);
        request.SetURL(server->Url("/"));
        std::string body;
        EXPECT_FALSE(request.GetServerFile(body));
    }
}

} // namespace

namespace {

// A server that drips its answer never trips the stall rule: the whole request's limit ends it.
TEST_F(VeskUpdaterTest, ADrippingServerEndsAtTheWholeRequestsLimit) {
    TempFolder files;
    WriteWholeFile(files / "answer.xml", "<Answer>" + std::string(4000, ' ') + "</Answer>");
    const auto& certificates = https_test::Certificates::Get();
    Server server({"--cert", certificates.Certificate("localhost"), "--key",
                   certificates.Key("localhost"), "--files", files.Path().string(), "--throttle",
                   "40"});
    ScriptedAsker asker;
    HttpsOptions options = TestOptions();
    options.totalTimeout = std::chrono::seconds(2);
    VeskUpdater request(asker, options);
    request.SetURL(server.Url("/answer.xml"));
    std::string body;
    EXPECT_FALSE(request.GetServerFile(body));
    EXPECT_TRUE(body.empty());
}

// The program's exit sets the stop flag: a request waiting on a server that never answers ends
// at once, however long its own time-outs are.
TEST_F(VeskUpdaterTest, TheStopFlagCutsARequestOff) {
    for (const char* stall : {"--stall", "--stall-handshake"}) {
        SCOPED_TRACE(stall);
        auto server = Server::Https("localhost", "200", "<Answer/>", {stall});
        ScriptedAsker asker;
        HttpsOptions options = TestOptions();
        options.connectTimeout = std::chrono::minutes(10);
        options.stallTimeout = std::chrono::minutes(10);
        options.totalTimeout = std::chrono::milliseconds(0);
        VeskUpdater request(asker, options);
        std::atomic<bool> stop{false};
        request.SetStopFlag(&stop);
        request.SetURL(server->Url("/"));
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        std::string body;
        EXPECT_FALSE(request.GetServerFile(body));
        stopper.join();
    }
}

} // namespace
