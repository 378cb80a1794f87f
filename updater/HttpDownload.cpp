/*
 * Fetches one file over HTTPS into an open descriptor and reports it finished only when its length
 * and, if one is given, its digest hold. The caller splits the URL and opens the file; Run then
 * performs the request on the calling thread, while libcurl calls back into the functions here
 * with a Transfer as their context. Header lines settle whether an answer is the file, body chunks
 * are then written, hashed and counted, and a callback that refuses leaves a flag behind. Run
 * turns flags, status and counts into one result. The abort flag may be set from another thread
 * meanwhile.
 */
#include "updater/HttpDownload.h"

#include "update/HttpsRequest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

using namespace https_request;

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// A steady clock does not jump when the system time is set, which the meter's unsigned differences
// rely on. The value has meaning only against another one from here.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The value of "Name: value" when the line's name is the one asked (any letter case).
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    // The size test comes first: it keeps the index inside the line and the comparison off bytes
    // past its end, as the view has no terminating null. "Location: /a" asked for "Location" gives
    // "/a"; a header without a value gives an empty view, not none.
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        strncasecmp(line.data(), name.data(), name.size()) != 0) {
        return std::nullopt;
    }
    return Trimmed(line.substr(name.size() + 1));
}

std::string ErrorText(int id, std::string_view detail) {
    return DownloadText::Format(id, detail);
}

std::string SystemError(int error) {
    return std::strerror(error);
}

// Lowercase hex, two characters a byte: 0xA3 becomes "a3", and a SHA-256 digest 64 characters.
// Finalizing ends the context, so it can be called only once for a transfer.
std::string HexDigest(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// A 206 counts here too; EndHeaders decides whether its range is the whole file.
bool IsSuccess(long status) {
    return status == 200 || status == 206;
}

// Whether a Transfer-Encoding value ends in chunked: then the body's end is its last chunk.
bool IsChunked(std::string_view encoding) {
    std::string lower(encoding);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Codings are listed in the order applied, so "gzip, chunked" counts. The size test keeps the
    // start position from wrapping on a shorter value.
    return lower.size() >= 7 && lower.compare(lower.size() - 7, 7, "chunked") == 0;
}

} // namespace

// What one request of the transfer has seen; the callbacks fill it.
namespace {

// A decimal number of digits alone, no sign, space or leading zero; none when it does not fit
// or is empty. The range's grammar would take leading zeros, but no server writes them, and
// taking a number in one written form only keeps the whole-file check to one text per file.
std::optional<std::uint64_t> DigitsAt(std::string_view& text, char end) {
    // Reads up to the end character and removes both from the text: "0-99/100" read to '-' gives 0
    // and leaves "99/100". A '\0' means the rest of the text. On failure the text stays as it was.
    const std::size_t stop = end == '\0' ? text.size() : text.find(end);
    if (stop == 0 || stop == std::string_view::npos || (stop > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* first = text.data();
    const auto [at, error] = std::from_chars(first, first + stop, value);
    // from_chars stops at the first character that is no digit, so "9x" is caught by the position
    // and a number over 64 bits by the error.
    if (error != std::errc() || at != first + stop) {
        return std::nullopt;
    }
    text.remove_prefix(end == '\0' ? stop : stop + 1);
    return value;
}

} // namespace

std::optional<std::uint64_t> WholeRangeLength(std::string_view range) {
    constexpr std::string_view kUnit = "bytes ";
    if (range.substr(0, kUnit.size()) != kUnit) {
        return std::nullopt;
    }
    range.remove_prefix(kUnit.size());
    // Each step consumes its part of the text, so the next is read only after the one before
    // succeeded.
    const std::optional<std::uint64_t> first = DigitsAt(range, '-');
    const std::optional<std::uint64_t> last = first ? DigitsAt(range, '/') : std::nullopt;
    const std::optional<std::uint64_t> length = last ? DigitsAt(range, '\0') : std::nullopt;
    // "bytes 0-99/100" gives 100; "bytes 0-49/100" fails because 49 is not 99, and an unknown
    // length "*" has already failed as a number. Zero is ruled out before the subtraction, which
    // would wrap.
    if (!length || *first != 0 || *length == 0 || *last != *length - 1) {
        return std::nullopt;
    }
    return length;
}

// One object serves the whole of Run, through redirects and repeated requests. StartResponse
// resets what belongs to a single answer; the refusal flags, the byte count and the digest carry
// on.
struct HttpDownload::Transfer {
    Transfer(HttpDownload& download, DownloadObserver& told, std::string name)
        : owner(download), observer(told), displayName(std::move(name)) {}

    // Has to stay ahead of bound, whose initializer reads the request through it.
    HttpDownload& owner;
    DownloadObserver& observer;
    std::string displayName;
    long status = 0;
    std::optional<std::uint64_t> contentLength;
    std::string contentRange;
    std::string contentType;
    std::string location;
    bool chunked = false;
    // The most bytes the file may have: the list's size, else the Content-Length, never more
    // than the request's largest file. One byte more ends the transfer.
    std::uint64_t bound = owner.m_request.largestFile;
    // These flags keep the reason for a stop. libcurl itself learns only that a callback took
    // fewer bytes than offered.
    bool tooLong = false;
    bool lengthDisagrees = false;
    bool declaredTooLong = false;
    bool partRefused = false;
    // The final answer's headers ended with a status whose body is the file.
    bool accepted = false;
    bool htmlRefused = false;
    int writeError = 0;
    std::uint64_t bytes = 0;
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest{EVP_MD_CTX_new()};
    std::optional<ProgressMeter> meter;

    // Runs at each status line, so that a length, type or location from a redirect is not taken
    // for the final answer's. "HTTP/1.1 200 OK" gives the three characters after the first blank,
    // 200; a line without a blank leaves 0.
    void StartResponse(std::string_view statusLine) {
        status = 0;
        const std::size_t blank = statusLine.find(' ');
        if (blank != std::string_view::npos) {
            status = std::strtol(std::string(statusLine.substr(blank + 1, 3)).c_str(), nullptr, 10);
        }
        contentLength.reset();
        contentRange.clear();
        contentType.clear();
        location.clear();
        chunked = false;
        accepted = false;
        if (IsSuccess(status)) {
            observer.OnStatus(
                std::string(DownloadText::Text(DownloadText::kGettingFileInformation)));
        }
    }

    // False ends the transfer.
    bool EndHeaders() {
        // The checks run before accepted is set, so no byte of a refused answer reaches the file.
        // A redirect or an error status returns true: its body is skipped by OnBody, and Run
        // judges the status afterwards.
        if (status >= 300 && status < 400 && !location.empty()) {
            observer.OnStatus(DownloadText::Format(DownloadText::kRedirectingTo, location));
            return true;
        }
        if (!IsSuccess(status)) {
            return true;
        }
        // A web page in place of the file (a portal, an error page) is never installed; a type
        // with parameters is some other document and goes on.
        if (contentType == "text/html") {
            htmlRefused = true;
            return false;
        }
        // A part of the file is not the file, however it ends.
        if (status == 206 && !TakeWholeRange()) {
            partRefused = true;
            return false;
        }
        // A server that announces another length than the list's size sends another file.
        if (owner.m_request.size && contentLength && *contentLength != *owner.m_request.size) {
            lengthDisagrees = true;
            return false;
        }
        // The list's size wins over the server's length, and with neither the largest file is the
        // bound. A size from the list above that limit is refused as well.
        const std::uint64_t declared =
            owner.m_request.size.value_or(contentLength.value_or(owner.m_request.largestFile));
        if (declared > owner.m_request.largestFile) {
            declaredTooLong = true;
            return false;
        }
        bound = declared;
        accepted = true;
        observer.OnStatus(std::string(DownloadText::Text(DownloadText::kRetrievingFile)));
        // Started only now, so the time spent connecting does not count in the average. The meter
        // gets the server's length, not the list's: without one there is no percent and no time
        // left, only a rate.
        meter.emplace(contentLength, displayName, NowMs());
        return true;
    }

    // A 206 whose range is the whole file stands for a 200 of that length; false for any other.
    bool TakeWholeRange() {
        const std::optional<std::uint64_t> whole = WholeRangeLength(contentRange);
        // "bytes 0-99/100" beside a Content-Length of 50 contradicts itself and is refused;
        // without a Content-Length the range's 100 takes its place.
        if (!whole || (contentLength && *contentLength != *whole)) {
            return false;
        }
        contentLength = whole;
        return true;
    }

    bool Write(const char* data, std::size_t length) {
        // Written as a subtraction because bytes + length could overflow, while bytes stays within
        // bound. With a bound of 100 and 90 bytes written, a chunk of 11 is refused whole.
        if (length > bound - bytes) {
            tooLong = true;
            return false;
        }
        std::size_t written = 0;
        while (written < length) {
            // write may take only part of a chunk, so the loop goes on from the first byte not yet
            // written; a call interrupted by a signal is repeated.
            const ssize_t count = ::write(owner.m_descriptor, data + written, length - written);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                // A write that takes nothing sets no errno. It is reported as a full disk, since a
                // writeError of 0 would hide the failure from Run.
                writeError = count < 0 ? errno : ENOSPC;
                return false;
            }
            written += static_cast<std::size_t>(count);
        }
        // Hashed and counted only once the whole chunk is written, so digest, count and file cover
        // the same bytes. The meter exists here because OnBody calls Write only for an accepted
        // answer.
        EVP_DigestUpdate(digest.get(), data, length);
        bytes += length;
        observer.OnProgress(meter->Update(NowMs(), bytes));
        return true;
    }
};

namespace {

// libcurl hands over one header line at a time, without a terminating null. Any return other than
// the full length ends the transfer, which is how a false from EndHeaders stops it before the
// body. A header sent twice keeps its last value.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<HttpDownload::Transfer*>(context);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        transfer.StartResponse(Trimmed(line));
    } else if (Trimmed(line).empty()) {
        return transfer.EndHeaders() ? length : 0;
    } else if (const auto type = HeaderValue(line, "Content-Type")) {
        transfer.contentType = std::string(*type);
    } else if (const auto encoding = HeaderValue(line, "Transfer-Encoding")) {
        transfer.chunked = IsChunked(*encoding);
    } else if (const auto range = HeaderValue(line, "Content-Range")) {
        transfer.contentRange = std::string(*range);
    } else if (const auto location = HeaderValue(line, "Location")) {
        transfer.location = std::string(*location);
    } else if (const auto contentLength = HeaderValue(line, "Content-Length")) {
        char* end = nullptr;
        const std::string digits(*contentLength);
        const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
        // strtoull takes "-1" and wraps it to a huge number, hence the test for the sign. A value
        // with other characters, such as "12x", leaves the length unset, as if the header were
        // absent.
        if (!digits.empty() && *end == '\0' && digits.front() != '-') {
            transfer.contentLength = value;
        }
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<HttpDownload::Transfer*>(context);
    const std::size_t length = size * count;
    // Returning 0 for a chunk makes libcurl stop with a write error; Run looks at the abort flag
    // first and reports a cancel.
    if (transfer.owner.Aborted()) {
        return 0;
    }
    if (!transfer.accepted) {
        return length; // the body of a refusal or of a redirect: not the file
    }
    return transfer.Write(data, length) ? length : 0;
}

// libcurl calls this also while no data arrives, so an abort takes effect during a slow connect or
// a stalled server. A nonzero return ends the transfer.
int OnTransferInfo(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<HttpDownload::Transfer*>(context);
    return transfer.owner.Aborted() ? 1 : 0;
}

std::string AddressText(const sockaddr* address) {
    // Large enough for both families; an address of another family leaves the text empty.
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

// The name was resolved and a connection is about to be made: the status line says so.
curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto& transfer = *static_cast<HttpDownload::Transfer*>(context);
    const std::string where = AddressText(&address->addr);
    transfer.observer.OnStatus(DownloadText::Format(DownloadText::kResolvedName, where));
    transfer.observer.OnStatus(DownloadText::Format(DownloadText::kConnectingTo, where));
    // This callback replaces libcurl's own socket call, so it has to create the socket. A failure
    // returns -1, which libcurl takes as CURL_SOCKET_BAD. Close-on-exec keeps the connection out
    // of programs started meanwhile.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Runs once the connection stands and before the request is sent; any return but
// CURL_PREREQFUNC_OK would abort it.
int OnConnected(void* context, char* address, char*, int, int) {
    auto& transfer = *static_cast<HttpDownload::Transfer*>(context);
    transfer.observer.OnStatus(DownloadText::Format(DownloadText::kConnectedTo, address));
    return CURL_PREREQFUNC_OK;
}

} // namespace

HttpDownload::HttpDownload(DownloadRequest request) : m_request(std::move(request)) {}

HttpDownload::~HttpDownload() {
    // Run sets the descriptor to -1 after closing it, so only one left open by a failed, cancelled
    // or never started run is closed here.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::string HttpDownload::WithScheme(const std::string& url) {
    return url.find("://") == std::string::npos ? "https://" + url : url;
}

bool HttpDownload::SplitUrl() {
    m_parts = SplitHttpsUrl(WithScheme(m_request.url));
    return m_parts.has_value();
}

std::string HttpDownload::FileFromServerText() const {
    // Before a successful SplitUrl the name comes from the raw URL and the server stays empty.
    return DownloadText::Format(DownloadText::kFileFromServer,
                                DisplayName(m_parts ? m_parts->path : m_request.url),
                                m_parts ? m_parts->host : std::string());
}

bool HttpDownload::OpenFile(std::string& errorText) {
    std::error_code ignored;
    if (std::filesystem::exists(m_request.file, ignored)) {
        std::filesystem::path aside = m_request.file;
        aside += ".old";
        // "app.bin" becomes "app.bin.old", replacing an earlier file of that name. A failed rename
        // is not reported; the open below then truncates the file in place.
        std::filesystem::rename(m_request.file, aside, ignored);
    }
    // Mode 0600 gives a newly created file to its owner alone, without the right to execute it.
    m_descriptor = ::open(m_request.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_descriptor < 0) {
        errorText = ErrorText(DownloadText::kOpenFileError, SystemError(errno));
        return false;
    }
    return true;
}

// Repeats the request while a proxy wants credentials, then checks refusals, status and
// completeness before the file is synced and closed. A failed or cancelled run leaves the bytes
// written so far in the file.
DownloadResult HttpDownload::Run(DownloadObserver& observer) {
    using Outcome = DownloadResult::Outcome;
    const auto failed = [](int id, std::string_view detail) {
        return DownloadResult{Outcome::kFailed, ErrorText(id, detail)};
    };
    if (Aborted()) {
        return {Outcome::kCancelled, {}};
    }
    InitCurlOnce();
    EasyHandle handle(curl_easy_init());
    HeaderList headers = NoCacheHeaders();
    if (!handle || !headers || m_descriptor < 0 || !m_parts) {
        return failed(DownloadText::kDownloadError, "cannot start the transfer");
    }
    Transfer transfer(*this, observer, DisplayName(m_parts->path));
    CURL* const request = handle.get();
    const std::string url = m_parts->RequestUrl();
    // The user agent is the program's name.
    SetVerifiedHttps(request, url, m_request.options, "Renewer", headers.get());
    // libcurl may choose among the methods the proxy offers instead of being tied to Basic.
    curl_easy_setopt(request, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(request, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(request, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(request, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(request, CURLOPT_WRITEDATA, &transfer);
    // The progress callback is off by default; without this line OnTransferInfo would not be
    // called.
    curl_easy_setopt(request, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(request, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(request, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(request, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(request, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(request, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(request, CURLOPT_PREREQDATA, &transfer);
    // Set up once, outside the loop: a request is repeated only while no byte has been written, so
    // the digest is still fresh then.
    EVP_DigestInit_ex(transfer.digest.get(), EVP_sha256(), nullptr);

    observer.OnStatus(DownloadText::Format(DownloadText::kResolvingName, m_parts->host));
    bool givenCredentialsTried = false;
    std::string userName = m_request.proxyUserName;
    std::string password = m_request.proxyPassword;
    for (;;) {
        const CURLcode result = curl_easy_perform(request);
        if (Aborted()) {
            return {Outcome::kCancelled, {}};
        }
        const long status = AnswerStatus(request);
        if (status == 407 && transfer.bytes == 0) {
            // With a user name in the request, the first 407 tries those credentials without
            // asking and the second one asks. Without a name the first already asks. The answer
            // replaces both strings, and each further 407 asks again.
            if (givenCredentialsTried || userName.empty()) {
                if (!observer.AskProxyCredentials(userName, password)) {
                    // Sets the flag too, so that Aborted agrees with the cancelled result.
                    Abort();
                    return {Outcome::kCancelled, {}};
                }
            }
            givenCredentialsTried = true;
            curl_easy_setopt(request, CURLOPT_PROXYUSERNAME, userName.c_str());
            curl_easy_setopt(request, CURLOPT_PROXYPASSWORD, password.c_str());
            continue;
        }
        // The refusals come before libcurl's result, which for a stop by a callback would say no
        // more than that writing failed.
        if (transfer.htmlRefused) {
            return failed(DownloadText::kDownloadingError,
                          "the server sent a web page (text/html), not the file");
        }
        if (transfer.partRefused) {
            return failed(
                DownloadText::kDownloadingError,
                "the server sent a part of the file (206 Partial Content, "
                "Content-Range: " +
                    (transfer.contentRange.empty() ? std::string("none") : transfer.contentRange) +
                    "), not the whole file");
        }
        if (transfer.declaredTooLong) {
            return failed(DownloadText::kDownloadingError,
                          "the file is declared longer than the " +
                              std::to_string(m_request.largestFile) + " bytes a download may have");
        }
        if (transfer.lengthDisagrees) {
            return failed(DownloadText::kDownloadingError,
                          "the server's length of the file is not the size the update service "
                          "gave");
        }
        if (transfer.tooLong) {
            return failed(DownloadText::kDownloadingError, "the server sent more than the " +
                                                               std::to_string(transfer.bound) +
                                                               " bytes the file may have");
        }
        if (transfer.writeError != 0) {
            return failed(DownloadText::kDownloadingError, SystemError(transfer.writeError));
        }
        // A status of 0 is treated as no answer at all, and libcurl's text names the cause, such
        // as a name that did not resolve.
        if (status == 0) {
            return failed(DownloadText::kConnectError, curl_easy_strerror(result));
        }
        // Comes before the result, because an error page that arrives intact can still end with
        // CURLE_OK.
        if (!IsSuccess(status)) {
            return {Outcome::kFailed,
                    std::string(DownloadText::Text(DownloadText::kNoValidHttpResponse))};
        }
        if (result != CURLE_OK) {
            return failed(DownloadText::kDownloadingError, curl_easy_strerror(result));
        }
        break;
    }
    if (transfer.contentLength && transfer.bytes != *transfer.contentLength) {
        return failed(DownloadText::kDownloadingError,
                      "the transfer ended before the whole file arrived");
    }
    // Needed beside the Content-Length check for a chunked answer, which may carry no length to
    // compare.
    if (m_request.size && transfer.bytes != *m_request.size) {
        return failed(DownloadText::kDownloadingError,
                      "the file's size is not the one the update service gave");
    }
    // A connection that merely closed proves no end: without a size, a length or a last chunk a
    // cut file would pass for a whole one.
    if (!m_request.size && !transfer.contentLength && !transfer.chunked) {
        return failed(DownloadText::kDownloadingError,
                      "neither the update service nor the server gave the file's length, so a "
                      "cut transfer cannot be told from a whole one");
    }
    // An exact text comparison, so the expected digest has to be in lowercase hex. Without one the
    // length checks alone decide.
    if (m_request.sha256 && HexDigest(transfer.digest.get()) != *m_request.sha256) {
        return failed(DownloadText::kDownloadingError,
                      "the file's SHA-256 digest is not the one the update service gave");
    }
    // Some write errors show up only when the data is forced to disk or the file is closed, so
    // both have to succeed before the file counts as finished. The sync's errno is saved because
    // close may overwrite it.
    const bool synced = ::fsync(m_descriptor) == 0;
    const int syncError = errno;
    const bool closed = ::close(m_descriptor) == 0;
    // Keeps the destructor from closing the number again, which may by then belong to another open
    // file. It also makes a second Run fail at its start check.
    m_descriptor = -1;
    if (!synced || !closed) {
        return failed(DownloadText::kDownloadingError, SystemError(synced ? errno : syncError));
    }
    return {Outcome::kFinished, {}};
}
