// The one form of URL the update check and the updater ask: https, with a host, split into the
// parts a request uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct HttpsUrl {
    std::string host; // as written (a bracketed IPv6 address keeps its brackets)
    std::uint16_t port = 443;
    std::string path; // from its "/" up to any query or fragment, blanks written as %20

    // "https://host[:port]/path": what a request asks for; no query, no fragment.
    std::string RequestUrl() const;
};

// Splits an https URL ("https" in any letter case). Nothing when the URL has another scheme or
// none, no host, a user name or password, a port outside 1 to 65535, a malformed %-escape, a
// control character or a byte above 127 anywhere, or a part of 256 characters or more. Blanks are
// allowed in the path only. A query or fragment is dropped.
std::optional<HttpsUrl> SplitHttpsUrl(const std::string& url);
