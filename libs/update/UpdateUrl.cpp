/*
 * Takes an https URL apart into host, port and path, and puts the parts together again for a
 * request. SplitHttpsUrl works from the outside in: scheme, permitted bytes, query and fragment
 * cut off, then the authority split from the path. Each part then goes through its own check, and
 * the first failure gives up the whole URL. RequestUrl therefore builds its text from checked
 * parts, not from the original string.
 */
#include "UpdateUrl.h"

#include <cctype>
#include <string_view>

namespace {

// A part this long did not fit the request's buffers in the program's first versions, and no
// service needs one.
constexpr std::size_t kMaxPartLength = 256;

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsPrintableAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The blank, 0x20, is left out on purpose: callers that allow one test for it separately.
    return byte > 0x20 && byte < 0x7F;
}

bool HasSchemeHttps(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() >= kMaxPartLength) {
        return false;
    }
    if (host.front() == '[') {
        // Brackets need at least one character between them, so "[]" is refused. Inside, only the
        // characters are checked, not the address's form.
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        for (char c : host.substr(1, host.size() - 2)) {
            if (!IsHexDigit(c) && c != ':' && c != '.') {
                return false;
            }
        }
        return true;
    }
    // A blank that got past SplitHttpsUrl's byte check is stopped here when it stands in the host.
    for (char c : host) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::optional<std::uint16_t> ReadPort(std::string_view digits) {
    // Five digits keep the value at 99999 or less, so the sum cannot overflow before the range
    // test. "00443" reads as 443; "65536" passes the length test and fails the range.
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : digits) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The path with its blanks escaped; nothing for another control byte, a byte above 127 or a
// broken %-escape.
std::optional<std::string> RequestPath(std::string_view path) {
    std::string escaped;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ' ') {
            escaped += "%20";
            continue;
        }
        if (!IsPrintableAscii(c)) {
            return std::nullopt;
        }
        // An existing escape is kept as it is, not escaped again. In "/a%2" the "%" is at 2 and
        // the size is 4, so the second digit would lie past the end and the path is refused.
        if (c == '%' &&
            (i + 2 >= path.size() || !IsHexDigit(path[i + 1]) || !IsHexDigit(path[i + 2]))) {
            return std::nullopt;
        }
        escaped += c;
    }
    // The length is measured after escaping, where each blank counts three: "/" and 100 blanks
    // make 301 characters, too long.
    if (escaped.size() >= kMaxPartLength) {
        return std::nullopt;
    }
    return escaped;
}

} // namespace

std::string HttpsUrl::RequestUrl() const {
    std::string url = "https://" + host;
    if (port != 443) {
        url += ":" + std::to_string(port);
    }
    return url + path;
}

std::optional<HttpsUrl> SplitHttpsUrl(const std::string& url) {
    if (!HasSchemeHttps(url)) {
        return std::nullopt;
    }
    // The whole URL is checked before the query and fragment are cut off, so a bad byte in those
    // refuses it too.
    for (char c : url) {
        if (c != ' ' && !IsPrintableAscii(c)) {
            return std::nullopt;
        }
    }
    std::string_view rest(url);
    rest.remove_prefix(std::string_view("https://").size());
    // The query and the fragment are never sent.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Searched after the cut, so a "/" inside a query is not taken for the path's start: "h?a/b"
    // leaves host "h" and path "/".
    const std::size_t pathStart = rest.find('/');
    const std::string_view authority = rest.substr(0, pathStart);
    const std::string_view path =
        pathStart == std::string_view::npos ? std::string_view("/") : rest.substr(pathStart);
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    HttpsUrl parts;
    std::string_view host = authority;
    const std::size_t colon = authority.rfind(':');
    // A "]" after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
    // while "[::1]:8443" has 8443. A colon with nothing after it is refused by ReadPort.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const auto port = ReadPort(authority.substr(colon + 1));
        if (!port) {
            return std::nullopt;
        }
        parts.port = *port;
        host = authority.substr(0, colon);
    }
    if (!IsHostName(host)) {
        return std::nullopt;
    }
    auto requestPath = RequestPath(path);
    if (!requestPath) {
        return std::nullopt;
    }
    parts.host = std::string(host);
    parts.path = std::move(*requestPath);
    return parts;
}
