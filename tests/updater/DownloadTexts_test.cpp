/*
 * Checks the texts a download shows: the numbered string table, the formatting of sizes, times and
 * rates, the name taken from a path, and the meter that combines them. The meter gets its start
 * time and each later time as plain millisecond arguments, so no test waits for a clock. Its
 * results are optional fields, and an absent one means there is nothing new to show.
 */
#include "updater/DownloadTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadTexts, TheStringTableKeepsItsWordingAndFillsNumberedPlaces) {
    EXPECT_EQ(DownloadText::Text(DownloadText::kOpenFileError),
              "An error occured while opening the file to be downloaded, Error:%1");
    EXPECT_EQ(DownloadText::Format(DownloadText::kFileFromServer, "MDF0100.xmkv", "h.example"),
              "MDF0100.xmkv from h.example");
    // A server's text with directives of its own is filled as it stands, never as a format.
    EXPECT_EQ(DownloadText::Format(DownloadText::kConnectedTo, "%s%n%2"), "Connected to %s%n%2");
    EXPECT_EQ(DownloadText::Format(DownloadText::kPercentCompleted, "42", "a.bin"),
              "42% of a.bin Completed");
    // A number the table does not have gives an empty text.
    EXPECT_EQ(DownloadText::Text(9999), "");
}

TEST(DownloadTexts, SizesTimesAndRatesByTheirThresholds) {
    // The unit is chosen before rounding: 1048575 bytes is still below a megabyte, and 1023.999 KB
    // then rounds to "1024.0 KB".
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 Bytes"},
                 {1023, "1023 Bytes"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"},
                 {1048576, "1.00 MB"},
                 {5 * 1048576 + 524288, "5.50 MB"}};
    for (const auto& test : sizes) {
        EXPECT_EQ(FormatSize(test.bytes), test.text) << test.bytes;
    }
    // Minutes are the largest unit, so two hours read "120 min", and a part that is zero is left
    // out once there are minutes.
    const struct {
        std::uint64_t seconds;
        const char* text;
    } times[] = {{0, "0 sec"},        {59, "59 sec"},          {60, "1 min"},
                 {61, "1 min 1 sec"}, {3599, "59 min 59 sec"}, {7200, "120 min"}};
    for (const auto& test : times) {
        EXPECT_EQ(FormatTimeLeft(test.seconds), test.text) << test.seconds;
    }
    // A byte per millisecond counts as one KB per second, so 0.5 gives 512 bytes. Decimals depend
    // on the value before rounding: 9.999 is below 10 and keeps two, 10.0 has none.
    const struct {
        double bytesPerMs;
        const char* text;
    } rates[] = {{0.0, "0 Bytes/Sec"},    {0.5, "512 Bytes/Sec"}, {1.0, "1.00 KB/Sec"},
                 {9.999, "10.00 KB/Sec"}, {10.0, "10 KB/Sec"},    {250.4, "250 KB/Sec"}};
    for (const auto& test : rates) {
        EXPECT_EQ(FormatRate(test.bytesPerMs), test.text) << test.bytesPerMs;
    }
}

TEST(DownloadTexts, DisplayNameIsTheLastElementOfThePath) {
    // A slash takes precedence, and a backslash separates only where there is no slash: "/a\b"
    // keeps its backslash while "a\b\c.bin" is cut at the last one.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/files/MDF0100.xmkv", "MDF0100.xmkv"},
                 {"/a\\b", "a\\b"},
                 {"a\\b\\c.bin", "c.bin"},
                 {"/", "/"},
                 {"name", "name"},
                 {"/dir/", ""}};
    for (const auto& test : cases) {
        EXPECT_EQ(DisplayName(test.path), test.name) << test.path;
    }
}

TEST(DownloadTexts, ProgressShowsPercentOnChangeAndRateAndTimeLeftOncePerSecond) {
    // 100 000 bytes in all; after 2 s, 20 000 bytes: 10 bytes a ms, so 8 s left. As a whole
    // number the milliseconds a byte would be 0, and so would the time left.
    ProgressMeter meter(100000, "a.bin", 1000);
    // Half a second after the start the percentage is already due, but the rate is not.
    ProgressTexts first = meter.Update(1500, 10000);
    EXPECT_EQ(first.percent, 10);
    EXPECT_EQ(first.caption, "10% of a.bin Completed");
    EXPECT_FALSE(first.rate.has_value());
    EXPECT_FALSE(meter.Update(1600, 10500).percent.has_value()); // still 10 %

    const ProgressTexts later = meter.Update(3000, 20000);
    EXPECT_EQ(later.rate, "10 KB/Sec"); // 20 000 bytes since the start, 2000 ms
    EXPECT_EQ(later.timeLeft, "8 sec (19.5 KB of 97.7 KB copied)");

    // 1000 bytes in 200 s: a slow link, minutes left.
    ProgressMeter slow(10000, "b.bin", 0);
    // 1000 bytes in 200000 ms is 0.005 bytes a ms; the 9000 bytes left need 1800000 ms, which is
    // 30 minutes.
    EXPECT_EQ(slow.Update(200000, 1000).timeLeft, "30 min (1000 Bytes of 9.8 KB copied)");
}

TEST(DownloadTexts, WithoutALengthOnlyTheRateIsShown) {
    ProgressMeter meter(std::nullopt, "a.bin", 0);
    const ProgressTexts texts = meter.Update(2000, 1024);
    EXPECT_FALSE(texts.percent.has_value());
    EXPECT_FALSE(texts.caption.has_value());
    EXPECT_FALSE(texts.timeLeft.has_value());
    EXPECT_EQ(texts.rate, "524 Bytes/Sec"); // 0.512 bytes a ms, × 1024
}

} // namespace
