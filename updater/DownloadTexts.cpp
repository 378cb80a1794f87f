/*
 * Builds the texts a download shows: ids are looked up in a fixed table and filled with values,
 * and sizes, times and rates are formatted on top of that. ProgressMeter keeps the state between
 * reads, and its Update returns only the parts that are due. Its caller has to pass times of one
 * clock and byte counts that do not go down, since both differences are unsigned.
 */
#include "updater/DownloadTexts.h"

#include "base/SafeFormat.h"

#include <cstdio>
#include <utility>

namespace DownloadText {

namespace {

// %1 stands for Format's first argument and %2 for its second, so an entry has to fit the calls
// that use its id.
constexpr std::pair<int, std::string_view> kTable[] = {
    {kFileFromServer, "%1 from %2"},
    {kConnectedTo, "Connected to %1"},
    {kResolvingName, "Resolving name: %1"},
    {kResolvedName, "Resolved name to %1"},
    {kConnectingTo, "Connecting to %1"},
    {kRedirectingTo, "Redirecting to %1"},
    {kGettingFileInformation, "Getting file information"},
    {kDownloadError, "An error occurred while attempting to download the file, Error:%1"},
    {kConnectError, "An error occurred connecting to the server, Error:%1"},
    {kNoValidResponse, "Failed to receive a valid response from the server"},
    {kNoValidHttpResponse, "Failed to receive a valid HTTP response from the server"},
    {kDownloadingError, "An error occurred while downloading the file, Error:%1"},
    {kPercentCompleted, "%1% of %2 Completed"},
    {kRetrievingFile, "Retrieving the file"},
    {kBytesOfBytes, "%1 of %2"},
    {kSeconds, "%1 sec"},
    {kMinutes, "%1 min"},
    {kMinutesSeconds, "%1 min %2 sec"},
    {kBytes, "%1 Bytes"},
    {kKiloBytes, "%1 KB"},
    {kMegaBytes, "%1 MB"},
    {kTimeCopied, "%1 (%2 copied)"},
    {kBytesPerSecond, "%1 Bytes/Sec"},
    {kKiloBytesPerSecond, "%1 KB/Sec"},
    {kOpenFileError, "An error occured while opening the file to be downloaded, Error:%1"},
    {kAbortingTransfer, "Aborting transfer"},
};

} // namespace

std::string_view Text(int id) {
    for (const auto& [tableId, text] : kTable) {
        if (tableId == id) {
            return text;
        }
    }
    return {};
}

std::string Format(int id, std::string_view first, std::string_view second) {
    return SafeFormat::Numbered(Text(id), {first, second});
}

} // namespace DownloadText

namespace {

// Our own fixed formats only: no outside text is ever a format here.
std::string Fixed(double value, int decimals) {
    // Room for the 20 digits of the largest 64-bit count and its decimals; snprintf cuts a longer
    // text instead of overrunning.
    char text[64];
    std::snprintf(text, sizeof text, "%0.*f", decimals, value);
    return text;
}

} // namespace

std::string FormatSize(std::uint64_t bytes) {
    constexpr double kKilo = 1024.0;
    // A limit itself already takes the larger unit: 1023 gives "1023 Bytes", 1024 "1.0 KB" and
    // 1048576 "1.00 MB".
    if (bytes < 1024U) {
        return DownloadText::Format(DownloadText::kBytes, std::to_string(bytes));
    }
    if (bytes < 1024U * 1024U) {
        return DownloadText::Format(DownloadText::kKiloBytes,
                                    Fixed(static_cast<double>(bytes) / kKilo, 1));
    }
    return DownloadText::Format(DownloadText::kMegaBytes,
                                Fixed(static_cast<double>(bytes) / (kKilo * kKilo), 2));
}

std::string FormatTimeLeft(std::uint64_t seconds) {
    if (seconds < 60U) {
        return DownloadText::Format(DownloadText::kSeconds, std::to_string(seconds));
    }
    // 125 seconds are 2 whole minutes and a rest of 5, "2 min 5 sec"; 120 leave no rest and give
    // "2 min".
    const std::string minutes = std::to_string(seconds / 60U);
    if (seconds % 60U == 0U) {
        return DownloadText::Format(DownloadText::kMinutes, minutes);
    }
    return DownloadText::Format(DownloadText::kMinutesSeconds, minutes,
                                std::to_string(seconds % 60U));
}

std::string FormatRate(double bytesPerMillisecond) {
    // A byte a millisecond counts as a kilobyte a second: 0.5 gives "512 Bytes/Sec", 2.5 "2.50
    // KB/Sec" and 12.0 "12 KB/Sec".
    if (bytesPerMillisecond < 1.0) {
        return DownloadText::Format(DownloadText::kBytesPerSecond,
                                    Fixed(bytesPerMillisecond * 1024.0, 0));
    }
    return DownloadText::Format(DownloadText::kKiloBytesPerSecond,
                                Fixed(bytesPerMillisecond, bytesPerMillisecond < 10.0 ? 2 : 0));
}

std::string DisplayName(std::string_view path) {
    std::size_t separator = path.rfind('/');
    if (separator == std::string_view::npos) {
        separator = path.rfind('\\');
    }
    // "/pub/app.bin" gives "app.bin". A lone "/" stays whole, while a longer path that ends in "/"
    // gives an empty name.
    if (separator == std::string_view::npos || path.size() < 2) {
        return std::string(path);
    }
    return std::string(path.substr(separator + 1));
}

ProgressMeter::ProgressMeter(std::optional<std::uint64_t> contentLength, std::string displayName,
                             std::uint64_t startMs)
    : m_contentLength(contentLength), m_displayName(std::move(displayName)), m_startMs(startMs),
      m_lastMs(startMs) {}

ProgressTexts ProgressMeter::Update(std::uint64_t nowMs, std::uint64_t bytesRead) {
    constexpr std::uint64_t kRateInterval = 1000;
    ProgressTexts texts;
    if (m_contentLength && *m_contentLength > 0) {
        const int percent = static_cast<int>(bytesRead * 100U / *m_contentLength);
        // The last percent starts at -1, so the first read reports even 0 percent.
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            texts.percent = percent;
            texts.caption = DownloadText::Format(DownloadText::kPercentCompleted,
                                                 std::to_string(percent), m_displayName);
        }
    }
    // Exactly 1000 ms is still too soon. The last time and count move only past this point, so
    // skipped reads add up: 3000 bytes over 1500 ms make a rate of 2.0.
    if (nowMs - m_lastMs <= kRateInterval) {
        return texts;
    }
    const double rate =
        static_cast<double>(bytesRead - m_lastBytes) / static_cast<double>(nowMs - m_lastMs);
    texts.rate = FormatRate(rate);
    m_lastMs = nowMs;
    m_lastBytes = bytesRead;
    // The rate covers the last interval, the time left the average since the start. Of 16000
    // bytes, 4000 after 2000 ms took 0.5 ms each, so the other 12000 need 6 seconds: "6 sec (3.9
    // KB of 15.6 KB copied)". A count above the length would make the subtraction wrap and gets no
    // time left.
    if (m_contentLength && bytesRead > 0 && bytesRead <= *m_contentLength) {
        // Milliseconds a byte, in floating point: as a whole number it is 0 on any link faster
        // than a kilobyte a second, and the time left with it.
        const double msPerByte =
            static_cast<double>(nowMs - m_startMs) / static_cast<double>(bytesRead);
        const auto secondsLeft = static_cast<std::uint64_t>(
            static_cast<double>(*m_contentLength - bytesRead) * msPerByte / 1000.0);
        texts.timeLeft = DownloadText::Format(
            DownloadText::kTimeCopied, FormatTimeLeft(secondsLeft),
            DownloadText::Format(DownloadText::kBytesOfBytes, FormatSize(bytesRead),
                                 FormatSize(*m_contentLength)));
    }
    return texts;
}
