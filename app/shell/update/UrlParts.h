// The parts of the update service's URL that a request uses. Only https URLs split: the check
// never asks anything in clear text.
#pragma once

#include <cstdint>
#include <string>

struct UrlParts {
    std::string host;
    std::uint16_t port = 0;
    // The path alone: a query or fragment of the URL is not sent.
    std::string path;
};

// Splits an https URL into host, port (443 when it names none) and path ("/" when it has none).
// False, with the parts left as they were, for any other scheme, a URL that does not parse, or a
// host or path longer than 255 characters. A user name and password in the URL are not used.
bool SplitHttpsUrl(const std::string& url, UrlParts& parts);

// The URL the parts name again: https, host, port and path.
std::string JoinHttpsUrl(const UrlParts& parts);
