/*
 * Runs real downloads against local HTTPS servers and checks the outcome, the error text and the
 * bytes that reached the disk. A download goes through SplitUrl, OpenFile and Run in that order,
 * and Run reports to an observer on the way. Most tests go through Fetch, which does these steps
 * and gathers the result, the file and the observer in one Fetched; the proxy and abort tests do
 * the steps themselves because they prepare the observer first.
 */
#include "updater/HttpDownload.h"

#include "DownloadServer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace download_test;
using Outcome = DownloadResult::Outcome;

// The tables below depend on this length: 20000 is its half, 40000 the whole, and "bytes
// 0-19999/40000" appears in an expected error. Changing the size means changing them too.
const std::string kFile = FileBytes(40000);

// Filled through a reference, not returned: the observer holds a mutex, so this struct can be
// neither copied nor moved.
struct Fetched {
    DownloadResult result;
    std::string bytes;
    RecordingObserver observer;
};

// Downloads the URL into a file of the folder with the given checks.
void Fetch(Fetched& fetched, const TempFolder& folder, const std::string& url,
           std::optional<std::uint64_t> size = std::nullopt,
           std::optional<std::string> sha256 = std::nullopt,
           std::uint64_t largestFile = kLargestDownload) {
    DownloadRequest request{
        url, folder.Path() / "file.new", "", "", size, sha256, TestHttps(), largestFile};
    HttpDownload download(request);
    // ASSERT_TRUE needs a function returning void and leaves only this helper, not the test that
    // called it. After such a failure the result and bytes keep their initial values.
    ASSERT_TRUE(download.SplitUrl());
    std::string error;
    ASSERT_TRUE(download.OpenFile(error)) << error;
    fetched.result = download.Run(fetched.observer);
    // The download object still exists here, so the comparison of bytes relies on Run having
    // written everything out by the time it returns.
    fetched.bytes = ReadWhole(request.file);
}

// Downloads the file from a server of its own, started with the arguments.
void FetchServed(Fetched& fetched, const std::vector<std::string>& serverArguments,
                 std::optional<std::uint64_t> size, std::optional<std::string> sha256,
                 std::uint64_t largestFile = kLargestDownload) {
    // The server and the folder end with this function; what the test looks at afterwards has been
    // copied into fetched.
    FileServer server(serverArguments);
    server.Put("f.bin", kFile);
    TempFolder folder;
    Fetch(fetched, folder, server.Url("f.bin"), size, std::move(sha256), largestFile);
}

// A 206 stands for the whole file only with the range "bytes 0-(N-1)/N" written as a server
// writes numbers: a padded number (which the range's grammar would allow) is refused like a part,
// so the check has one text per file, the one the fuzz target holds it to.
TEST(WholeRangeLength, OnlyTheWholeFileWrittenPlainlyIsTaken) {
    // The end must be the length minus one, so 40000 goes with 39999. The largest 64-bit number is
    // still a length, while one more does not fit and is refused instead of wrapping round. A
    // length of 0 has no last byte and is refused too, and the unit is matched with its case.
    const struct {
        const char* range;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"bytes 0-0/1", 1},
        {"bytes 0-39999/40000", 40000},
        {"bytes 0-18446744073709551614/18446744073709551615", 18446744073709551615ULL},
        {"bytes 00-0/1", std::nullopt},
        {"bytes 0-00/1", std::nullopt},
        {"bytes 0-0/01", std::nullopt},
        {"bytes 0-039999/040000", std::nullopt},
        {"bytes 0-19999/40000", std::nullopt},
        {"bytes 1-39999/40000", std::nullopt},
        {"bytes 0-39999/*", std::nullopt},
        {"bytes 0--1/0", std::nullopt},
        {"bytes 0-+1/2", std::nullopt},
        {"bytes  0-1/2", std::nullopt},
        {"bytes 0-1/2 ", std::nullopt},
        {"bytes 0-18446744073709551615/18446744073709551616", std::nullopt},
        {"Bytes 0-0/1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeRangeLength(c.range), c.length) << c.range;
    }
}

TEST(HttpDownload, AWholeFileThatChecksOutIsFinished) {
    FileServer server;
    server.Put("MDF0100.xmkv", kFile);
    TempFolder folder;
    Fetched fetched;
    // With both the size and the digest given, this is the run in which every check has something
    // to compare.
    Fetch(fetched, folder, server.Url("MDF0100.xmkv"), kFile.size(), Sha256Of(kFile));
    EXPECT_EQ(fetched.result.outcome, Outcome::kFinished) << fetched.result.errorText;
    EXPECT_EQ(fetched.bytes, kFile);
    const std::vector<std::string>& statuses = fetched.observer.statuses;
    // Stops the test before front() and back() could be called on an empty list. Five is the
    // number of different statuses looked for below; more may come between them.
    ASSERT_GE(statuses.size(), 5U);
    EXPECT_EQ(statuses.front(), "Resolving name: 127.0.0.1");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Connecting to 127.0.0.1"),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Connected to 127.0.0.1"),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Getting file information"),
              statuses.end());
    EXPECT_EQ(statuses.back(), "Retrieving the file");
    ASSERT_FALSE(fetched.observer.progress.empty());
    // A percentage is reported only when it changes, so the last report must be the very one that
    // reaches 100.
    EXPECT_EQ(fetched.observer.progress.back().percent, 100);
}

// A file is installed only when it arrived whole and as the service described it.
TEST(HttpDownload, FilesThatArrivedIncompleteOrOtherThanDescribedFail) {
    // Something must prove that the file is whole: the server's length, the described size or the
    // digest. A changed byte keeps the length right, so only a digest finds it. Size kFile.size()
    // + 1 fails because 40000 bytes arrive where 40001 were described. The plain type text/html is
    // refused, but the same type with a charset is not.
    const struct {
        const char* why;
        std::vector<std::string> serverArguments;
        std::optional<std::uint64_t> size;
        std::optional<std::string> sha256;
        Outcome outcome;
        const char* errorStart;
    } cases[] = {
        {"one byte changed, digest carried",
         {"--changed"},
         std::nullopt,
         Sha256Of(kFile),
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        {"one byte changed, no digest",
         {"--changed"},
         std::nullopt,
         std::nullopt,
         Outcome::kFinished,
         ""},
        {"dropped halfway, no digest",
         {"--cut-after", "20000"},
         std::nullopt,
         std::nullopt,
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        // A closed connection is all that ends it, and a cut one looks the same.
        {"no length and no size",
         {"--no-length"},
         std::nullopt,
         std::nullopt,
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        {"no length, size disagrees",
         {"--no-length"},
         kFile.size() + 1,
         std::nullopt,
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        {"no length, digest disagrees",
         {"--no-length", "--changed"},
         std::nullopt,
         Sha256Of(kFile),
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        {"no length, size and digest agree",
         {"--no-length"},
         kFile.size(),
         Sha256Of(kFile),
         Outcome::kFinished,
         ""},
        {"a web page",
         {"--content-type", "text/html"},
         std::nullopt,
         std::nullopt,
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:"},
        {"a typed document",
         {"--content-type", "text/html; charset=utf-8"},
         std::nullopt,
         std::nullopt,
         Outcome::kFinished,
         ""},
        {"a binary",
         {"--content-type", "application/octet-stream"},
         std::nullopt,
         std::nullopt,
         Outcome::kFinished,
         ""},
        // A part whose own length is proven is still not the file.
        {"the first half as 206",
         {"--partial", "20000"},
         std::nullopt,
         std::nullopt,
         Outcome::kFailed,
         "An error occurred while downloading the file, Error:the server sent a part of the file "
         "(206 Partial Content, Content-Range: bytes 0-19999/40000)"},
        {"the whole range as 206",
         {"--partial", "40000"},
         std::nullopt,
         Sha256Of(kFile),
         Outcome::kFinished,
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        // A new one for each row, as the observer adds to its lists and would carry the reports of
        // one row into the next.
        Fetched fetched;
        FetchServed(fetched, test.serverArguments, test.size, test.sha256);
        EXPECT_EQ(fetched.result.outcome, test.outcome) << fetched.result.errorText;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. The empty prefix of the finished rows matches any text; for those rows the
        // outcome is the check.
        EXPECT_EQ(fetched.result.errorText.rfind(test.errorStart, 0), 0U)
            << fetched.result.errorText;
    }
}

// No download is larger than the largest file, whatever the list or the server declares; a
// declared length above it is refused before a byte of the body is taken.
TEST(HttpDownload, TheLargestFileBoundsEveryDownload) {
    // A quarter of kFile, so the limit is passed well before the file ends. The expected error
    // below spells this number out as 10000 bytes.
    constexpr std::uint64_t kSmall = 10000;
    const struct {
        const char* why;
        std::vector<std::string> serverArguments;
        std::optional<std::uint64_t> size;
        std::uint64_t largestFile;
        Outcome outcome;
        // The most bytes that may have reached the file.
        std::uint64_t written;
    } cases[] = {
        {"the server's length above it, no size", {}, std::nullopt, kSmall, Outcome::kFailed, 0},
        {"the list's size above it, no length",
         {"--no-length"},
         kFile.size(),
         kSmall,
         Outcome::kFailed,
         0},
        {"the whole range above it",
         {"--partial", "40000"},
         std::nullopt,
         kSmall,
         Outcome::kFailed,
         0},
        {"chunks past it, nothing declared",
         {"--chunked"},
         std::nullopt,
         kSmall,
         Outcome::kFailed,
         kSmall},
        {"the server's length at it",
         {},
         std::nullopt,
         kFile.size(),
         Outcome::kFinished,
         kFile.size()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        Fetched fetched;
        FetchServed(fetched, test.serverArguments, test.size, std::nullopt, test.largestFile);
        EXPECT_EQ(fetched.result.outcome, test.outcome) << fetched.result.errorText;
        // An upper bound and not an exact size, because where the writing stops depends on how the
        // bytes are divided on arrival.
        EXPECT_LE(fetched.bytes.size(), test.written);
        if (test.written == 0) {
            // No progress report means the refusal came before the transfer, not after a first
            // block that was then thrown away.
            EXPECT_TRUE(fetched.observer.progress.empty());
            EXPECT_EQ(fetched.result.errorText,
                      "An error occurred while downloading the file, Error:the file is declared "
                      "longer than the 10000 bytes a download may have");
        }
    }
}

TEST(HttpDownload, WithoutALengthTheBarStaysAndTheRateIsShown) {
    // The throttle stretches the transfer, since a rate is given only after a second has passed
    // and an unthrottled local download could end before that.
    FileServer server({"--no-length", "--throttle", "20000"});
    server.Put("f.bin", kFile);
    TempFolder folder;
    Fetched fetched;
    // The list's size proves the end; the bar follows the server's length only.
    Fetch(fetched, folder, server.Url("f.bin"), kFile.size());
    EXPECT_EQ(fetched.result.outcome, Outcome::kFinished) << fetched.result.errorText;
    // Most reports may come without a rate, so one report that has it is enough, whereas the
    // percentage and the time left must be missing from all of them.
    bool rateShown = false;
    for (const ProgressTexts& texts : fetched.observer.progress) {
        EXPECT_FALSE(texts.percent.has_value());
        EXPECT_FALSE(texts.timeLeft.has_value());
        rateShown = rateShown || texts.rate.has_value();
    }
    EXPECT_TRUE(rateShown);
}

TEST(HttpDownload, RefusalsGiveTheirTexts) {
    // The three statuses share one text: the user is not told which one the server sent.
    const struct {
        std::string statuses;
        std::string error;
    } cases[] = {
        {"404", "Failed to receive a valid HTTP response from the server"},
        {"500", "Failed to receive a valid HTTP response from the server"},
        {"401", "Failed to receive a valid HTTP response from the server"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.statuses);
        auto server = https_test::Server::Https("localhost", test.statuses, "body");
        TempFolder folder;
        Fetched fetched;
        Fetch(fetched, folder, server->Url("/f.bin"));
        EXPECT_EQ(fetched.result.outcome, Outcome::kFailed);
        EXPECT_EQ(fetched.result.errorText, test.error);
        // The server does send a body with its refusal, and it must not end up in the file that
        // would be installed.
        EXPECT_EQ(fetched.bytes, "");
    }
}

TEST(HttpDownload, ACertificateThatDoesNotVerifyNeverConnects) {
    // This certificate comes from an authority other than the one in the caFile of TestHttps, so
    // the TLS handshake fails.
    auto server = https_test::Server::Https("unknown-ca", "200", "body");
    TempFolder folder;
    Fetched fetched;
    Fetch(fetched, folder, server->Url("/f.bin"));
    EXPECT_EQ(fetched.result.outcome, Outcome::kFailed);
    EXPECT_EQ(
        fetched.result.errorText.rfind("An error occurred connecting to the server, Error:", 0),
        0U);
    // The server has seen no request at all, so the path and headers were never sent over the
    // connection that failed to verify.
    EXPECT_TRUE(server->Requests().empty());
}

TEST(HttpDownload, OnlyHttpsIsFetchedAndAUrlWithoutSchemeGetsHttps) {
    // A scheme is added only where there is none. An http address is left as it is and then
    // refused by SplitUrl, not quietly turned into https.
    const struct {
        std::string url;
        std::string withScheme;
        bool splits;
    } cases[] = {
        {"h.example/a.bin", "https://h.example/a.bin", true},
        {"https://h.example/a.bin", "https://h.example/a.bin", true},
        {"http://h.example/a.bin", "http://h.example/a.bin", false},
        {"ftp://h.example/a.bin", "ftp://h.example/a.bin", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(HttpDownload::WithScheme(test.url), test.withScheme);
        // The path is never opened, because the test stops at SplitUrl, which needs only the
        // address.
        HttpDownload download({test.url, "/nonexistent/x", "", "", {}, {}, {}});
        EXPECT_EQ(download.SplitUrl(), test.splits) << test.url;
    }
}

TEST(HttpDownload, AnEarlierFileIsMovedAsideAndAnUnwritableOneIsReported) {
    TempFolder folder;
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before OpenFile moves it.
    std::ofstream(folder.Path() / "file.new") << "earlier";
    HttpDownload download({"https://h.example/a", folder.Path() / "file.new", "", "", {}, {}, {}});
    std::string error;
    ASSERT_TRUE(download.OpenFile(error));
    // The suffix is added to the whole name, giving file.new.old, and the earlier content is kept.
    EXPECT_EQ(ReadWhole(folder.Path() / "file.new.old"), "earlier");

    // The folder "no" does not exist and OpenFile does not create it; the error ends with the
    // system's own words for that.
    HttpDownload nowhere(
        {"https://h.example/a", folder.Path() / "no" / "file.new", "", "", {}, {}, {}});
    EXPECT_FALSE(nowhere.OpenFile(error));
    EXPECT_EQ(error, "An error occured while opening the file to be downloaded, Error:No such file "
                     "or directory");
}

TEST(HttpDownload, AProxyGetsTheGivenCredentialsOnceThenTheUserIsAsked) {
    // The given credentials are tried first, and the user is asked only when they are refused or
    // absent, which is why asked is 0 in the first row. An absent answer stands for a user who
    // cancels, and that ends the download as cancelled, not as failed.
    const struct {
        const char* why;
        std::string user;
        std::string password;
        std::optional<std::pair<std::string, std::string>> answer;
        Outcome outcome;
        int asked;
    } cases[] = {
        {"given credentials right", "tech", "s3cret", std::nullopt, Outcome::kFinished, 0},
        {"given wrong, user cancels", "tech", "wrong", std::nullopt, Outcome::kCancelled, 1},
        {"given wrong, user right", "tech", "wrong",
         std::pair<std::string, std::string>{"tech", "s3cret"}, Outcome::kFinished, 1},
        {"none given, user cancels", "", "", std::nullopt, Outcome::kCancelled, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        FileServer server;
        server.Put("f.bin", kFile);
        auto proxy = https_test::Server::Proxy("407,200", "tech", "s3cret");
        ScopedEnvironment useProxy("https_proxy", proxy->ProxyUrl());
        // A value from the surrounding environment that covers the local server would lead the
        // download past the proxy, and no credentials would be needed. Both spellings are cleared
        // for that reason, and all three settings last for one row.
        ScopedEnvironment noBypass("no_proxy", nullptr);
        ScopedEnvironment noBypassUpper("NO_PROXY", nullptr);
        TempFolder folder;
        DownloadRequest request{server.Url("f.bin"), folder.Path() / "file.new",
                                test.user,           test.password,
                                std::nullopt,        std::nullopt,
                                TestHttps()};
        HttpDownload download(request);
        ASSERT_TRUE(download.SplitUrl());
        std::string error;
        ASSERT_TRUE(download.OpenFile(error));
        RecordingObserver observer;
        // Set before Run, as the question comes from inside it.
        observer.answer = test.answer;
        const DownloadResult result = download.Run(observer);
        EXPECT_EQ(result.outcome, test.outcome) << result.errorText;
        EXPECT_EQ(observer.asked, test.asked);
        const std::vector<https_test::SeenRequest> seen = proxy->Requests();
        ASSERT_FALSE(seen.empty());
        // The proxy's own record confirms the outcome: its last request carried accepted
        // credentials exactly when the download finished. After a cancelled question no further
        // request with right ones may follow.
        EXPECT_EQ(seen.back().authorised, test.outcome == Outcome::kFinished);
    }
}

TEST(HttpDownload, AnAbortFromAnotherThreadEndsTheTransferAsCancelled) {
    // Slows the transfer so that it is still going on when the abort arrives; otherwise the whole
    // file could be there first.
    FileServer server({"--throttle", "10000"});
    server.Put("f.bin", kFile);
    TempFolder folder;
    DownloadRequest request{
        server.Url("f.bin"), folder.Path() / "file.new", "", "", std::nullopt, std::nullopt,
        TestHttps()};
    HttpDownload download(request);
    ASSERT_TRUE(download.SplitUrl());
    std::string error;
    ASSERT_TRUE(download.OpenFile(error));
    RecordingObserver observer;
    std::thread canceller;
    observer.onProgress = [&] {
        // Progress is reported many times but only the first report starts the thread. It stays
        // joinable until the join below, even once Abort has returned, and assigning to a joinable
        // std::thread would end the program.
        if (!canceller.joinable()) {
            canceller = std::thread([&download] { download.Abort(); });
        }
    };
    const DownloadResult result = download.Run(observer);
    // Needs the thread to have been started, so Run must have reported progress at least once.
    // Joining here also makes sure that Abort is done with the download before it is destroyed.
    canceller.join();
    EXPECT_EQ(result.outcome, Outcome::kCancelled);
    // Cancelling is not an error, so there is no text for a box to show.
    EXPECT_EQ(result.errorText, "");
    // The part that arrived stays shorter than the file, which shows that the abort stopped the
    // transfer and did not merely rename its outcome.
    EXPECT_LT(ReadWhole(request.file).size(), kFile.size());
}

} // namespace
