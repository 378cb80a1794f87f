// One file's download over verified HTTPS with libcurl, as the download dialog's worker runs it:
// written to a file, checked whole (its end proven by a carried size, a Content-Length or a last
// chunk; never more bytes than that; a carried SHA-256), told about through an observer, stopped
// by an abort flag. No wx.
#pragma once

#include "update/VeskUpdater.h"
#include "updater/DownloadTexts.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The most bytes any download may have, whatever the list or the server declares.
// The complete length N of a Content-Range value "bytes 0-(N-1)/N", digits alone without a
// leading zero, that covers the whole file from its first byte; none for any other range or a
// malformed value.
std::optional<std::uint64_t> WholeRangeLength(std::string_view range);

inline constexpr std::uint64_t kLargestDownload = 512ULL * 1024U * 1024U;

struct DownloadRequest {
    // An https URL; one without a scheme gets "https://".
    std::string url;
    std::filesystem::path file;
    // Tried once when the proxy asks for credentials.
    std::string proxyUserName;
    std::string proxyPassword;
    // What the file must be, when the list says.
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
    HttpsOptions options;
    // A file declared longer is refused before its body; one sent longer is cut off there.
    std::uint64_t largestFile = kLargestDownload;
};

// Called on the worker thread.
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    virtual void OnStatus(const std::string& text) = 0;
    virtual void OnProgress(const ProgressTexts& texts) = 0;
    // After the given credentials were refused (or none were given): false when the user
    // cancelled, which ends the download as cancelled.
    virtual bool AskProxyCredentials(std::string& userName, std::string& password) = 0;
};

struct DownloadResult {
    enum class Outcome { kFinished, kFailed, kCancelled };
    Outcome outcome = Outcome::kFailed;
    // What the error box says; empty when nothing is to be shown.
    std::string errorText;
};

class HttpDownload {
public:
    explicit HttpDownload(DownloadRequest request);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Moves an earlier file of the name aside (".old") and creates the file empty. False with
    // the error text set when it cannot be created.
    bool OpenFile(std::string& errorText);
    // The URL with its scheme, split; false when it is no https URL.
    bool SplitUrl();
    // "<name> from <server>", for the dialog.
    std::string FileFromServerText() const;

    // The transfer, on the worker thread. OpenFile and SplitUrl must have succeeded.
    DownloadResult Run(DownloadObserver& observer);

    // From any thread: the transfer stops at its next step and ends as cancelled.
    void Abort() { m_abort.store(true); }
    bool Aborted() const { return m_abort.load(); }

    // The URL as fetched: with "https://" put in front of one that has no scheme.
    static std::string WithScheme(const std::string& url);

    // What the transfer's callbacks share; known only to them.
    struct Transfer;

private:
    DownloadRequest m_request;
    std::optional<HttpsUrl> m_parts;
    int m_descriptor = -1;
    std::atomic<bool> m_abort{false};
};
