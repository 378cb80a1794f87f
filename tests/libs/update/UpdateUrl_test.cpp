#include "update/UpdateUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateUrl, HttpsUrlsSplitIntoWhatARequestAsks) {
    const struct {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* path;
        const char* request;
    } cases[] = {
        {"https://update.example/vesk.asmx/VeskUpdatesInfo", "update.example", 443,
         "/vesk.asmx/VeskUpdatesInfo", "https://update.example/vesk.asmx/VeskUpdatesInfo"},
        {"HTTPS://Update.Example", "Update.Example", 443, "/", "https://Update.Example/"},
        {"https://127.0.0.1:8443/a?b=c#d", "127.0.0.1", 8443, "/a", "https://127.0.0.1:8443/a"},
        {"https://h.example/x#frag/more", "h.example", 443, "/x", "https://h.example/x"},
        {"https://h.example:443/x%20y", "h.example", 443, "/x%20y", "https://h.example/x%20y"},
        {"https://h.example/a b/c d.xmkv", "h.example", 443, "/a%20b/c%20d.xmkv",
         "https://h.example/a%20b/c%20d.xmkv"},
        {"https://[::1]:9000/p", "[::1]", 9000, "/p", "https://[::1]:9000/p"},
        {"https://[::1]/p", "[::1]", 443, "/p", "https://[::1]/p"},
        {"https://h.example:65535", "h.example", 65535, "/", "https://h.example:65535/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        const auto parts = SplitHttpsUrl(test.url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->host, test.host);
        EXPECT_EQ(parts->port, test.port);
        EXPECT_EQ(parts->path, test.path);
        EXPECT_EQ(parts->RequestUrl(), test.request);
    }
}

TEST(UpdateUrl, AnythingElseDoesNotSplit) {
    const std::string longPath = "https://h.example/" + std::string(255, 'a');
    const std::string longHost = "https://" + std::string(256, 'h') + "/";
    for (const std::string& url : std::vector<std::string>{"",
                                                           "http://h.example/x",
                                                           "ftp://h.example/x",
                                                           "h.example/x",
                                                           "//h.example/x",
                                                           "https:/h.example/x",
                                                           "https://",
                                                           "https:///x",
                                                           "https://:443/x",
                                                           "https://user:secret@h.example/x",
                                                           "https://user@h.example/x",
                                                           "https://h.example:0/x",
                                                           "https://h.example:65536/x",
                                                           "https://h.example:/x",
                                                           "https://h.example:44a/x",
                                                           "https://h ex.example/x",
                                                           "https://h_ex.example/x",
                                                           "https://h.example/x\ty",
                                                           "https://h.example/x\ny",
                                                           "https://h.example/x\x7fy",
                                                           "https://h.example/\xe4",
                                                           "https://h.example/%zz",
                                                           "https://h.example/%4",
                                                           "https://[::1/x",
                                                           "https://[]/x",
                                                           "https://[g::1]/x",
                                                           longPath,
                                                           longHost}) {
        EXPECT_FALSE(SplitHttpsUrl(url).has_value()) << url;
    }
}

} // namespace
