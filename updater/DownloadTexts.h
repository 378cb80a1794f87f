// The download dialog's texts: its string table, and the status, progress, rate and time texts a
// transfer shows, computed from the bytes read and the times of reading. No wx.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace DownloadText {

enum Id : int {
    kFileFromServer = 102,
    kConnectedTo = 103,
    kResolvingName = 104,
    kResolvedName = 105,
    kConnectingTo = 106,
    kRedirectingTo = 107,
    kGettingFileInformation = 108,
    kDownloadError = 110,
    kConnectError = 111,
    kNoValidResponse = 112,
    kNoValidHttpResponse = 113,
    kDownloadingError = 114,
    kPercentCompleted = 115,
    kRetrievingFile = 116,
    kBytesOfBytes = 117,
    kSeconds = 118,
    kMinutes = 119,
    kMinutesSeconds = 120,
    kBytes = 121,
    kKiloBytes = 123,
    kMegaBytes = 125,
    kTimeCopied = 127,
    kBytesPerSecond = 129,
    kKiloBytesPerSecond = 130,
    kOpenFileError = 132,
    kAbortingTransfer = 133,
};

// The text of the id, as written (its misspellings too); empty for an unknown id.
std::string_view Text(int id);

// The text with %1 and %2 filled.
std::string Format(int id, std::string_view first, std::string_view second = {});

} // namespace DownloadText

// "%d Bytes" below 1 KB, "%0.1f KB" below 1 MB, else "%0.2f MB".
std::string FormatSize(std::uint64_t bytes);
// "%1 sec" below a minute, else "%1 min %2 sec", or "%1 min" on a whole minute.
std::string FormatTimeLeft(std::uint64_t seconds);
// The rate in bytes a millisecond: below 1 as bytes a second, else as kilobytes a second.
std::string FormatRate(double bytesPerMillisecond);
// The last element of a URL's path (after its last "/", else its last "\"); the whole path when
// it has neither or is shorter than 2 characters.
std::string DisplayName(std::string_view path);

// What a progress update shows; a field is empty when that part does not change.
struct ProgressTexts {
    std::optional<int> percent;
    std::optional<std::string> caption;
    std::optional<std::string> rate;
    std::optional<std::string> timeLeft;
};

// Turns reads into progress texts: the percent whenever it changes (with a known length), the
// rate and time left at most once a second.
class ProgressMeter {
public:
    ProgressMeter(std::optional<std::uint64_t> contentLength, std::string displayName,
                  std::uint64_t startMs);

    ProgressTexts Update(std::uint64_t nowMs, std::uint64_t bytesRead);

private:
    std::optional<std::uint64_t> m_contentLength;
    std::string m_displayName;
    std::uint64_t m_startMs;
    std::uint64_t m_lastMs;
    std::uint64_t m_lastBytes = 0;
    int m_lastPercent = -1;
};
