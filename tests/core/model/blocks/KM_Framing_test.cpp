/*
 * Checks the header and footer that a framing puts around data, byte for byte, and the rules by
 * which frames are refused. The helpers run the calls in the order a framing needs: header first,
 * then the data placed behind it, then the footer, which is told where the data ends. Tests write
 * a frame and read it back, or change a byte, a size or an option and compare the log line. One
 * test runs through all combinations of ten option bits and ten data sizes. The last ones cover
 * the length field and the seeds that a command adds to the checksum.
 */
#include "model/blocks/KM_Framing.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "core/model/blocks/BlockModule.h"
#include "services/KP_Errors.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes header, data and footer; false when either call refuses.
bool WriteFrame(KM_Framing& framing, const Bytes& data, Bytes& frame,
                const TRANSFER_CMD* command = nullptr, std::uint16_t prn = 0x1234,
                std::uint8_t dfvn = 0x05) {
    // The 64 spare bytes leave ample room for header and footer, so a refusal here comes from the
    // framing rules and not from a short buffer.
    frame.assign(64 + data.size(), 0);
    std::uint32_t header = 0;
    if (!framing.WriteHeader(dfvn, prn, frame.data(), static_cast<std::uint32_t>(frame.size()),
                             header)) {
        return false;
    }
    // The header's size depends on the options, so the data goes wherever WriteHeader says it
    // ended.
    std::copy(data.begin(), data.end(), frame.begin() + header);
    std::uint32_t footer = 0;
    const auto end = static_cast<std::uint32_t>(header + data.size());
    // The footer needs the end of the data to compute the checksum, and it is the call that
    // refuses a frame whose length cannot be expressed.
    if (!framing.WriteFooter(frame.data(), static_cast<std::uint32_t>(frame.size()), end, footer,
                             command, 0)) {
        return false;
    }
    // Drops the spare bytes. After a refusal this line is not reached and the frame keeps its
    // padded size.
    frame.resize(end + footer);
    return true;
}

// Reads the header of the frame; false when it refuses.
bool ReadHeaderOf(KM_Framing& framing, const Bytes& frame, std::uint32_t& header) {
    // For tests that call ReadFooter themselves and need nothing from the header but its size;
    // version and PRN are dropped.
    bool dfvnReceived = false;
    std::uint16_t dfvn = 0;
    std::uint16_t prn = 0;
    return framing.ReadHeader(dfvnReceived, dfvn, prn, frame.data(),
                              static_cast<std::uint32_t>(frame.size()), header);
}

// Reads the frame whose data is dataLength bytes long; false when either call refuses.
bool ReadFrame(KM_Framing& framing, const Bytes& frame, std::uint32_t dataLength,
               std::uint16_t* prnOut = nullptr, const TRANSFER_CMD* command = nullptr) {
    bool dfvnReceived = false;
    std::uint16_t dfvn = 0;
    std::uint16_t prn = 0;
    std::uint32_t header = 0;
    const auto length = static_cast<std::uint32_t>(frame.size());
    if (!framing.ReadHeader(dfvnReceived, dfvn, prn, frame.data(), length, header)) {
        return false;
    }
    // Handed out before the footer is checked, so the caller gets the PRN even when the checksum
    // then fails.
    if (prnOut != nullptr) {
        *prnOut = prn;
    }
    std::uint32_t footer = 0;
    // The order matters: a data length beyond the frame returns false before ReadFooter is called.
    // The last condition demands that nothing is left over; a marker frame with 6 data bytes has
    // to come out as 4 + 6 + 2 = 12.
    return header + dataLength <= length &&
           framing.ReadFooter(frame.data(), length, header + dataLength, footer, command, 0) &&
           header + dataLength + footer == length;
}

// The default has a single format bit, 0x040. The two setters take a number rather than a bool: 1
// sets the plain option, 2 sets its FC partner as well, and 0 clears both.
TEST(KM_Framing, ConstructedWithOnlyLengthInLEN) {
    KM_Framing framing;
    EXPECT_EQ(framing.Options().FormatBits(), 0x040);
    EXPECT_FALSE(framing.IsCritical());
    KM_FramingOptions options;
    options.SetByteLEN(1);
    EXPECT_TRUE(options.ByteLEN);
    EXPECT_FALSE(options.MarkerFC);
    options.SetByteLEN(2);
    EXPECT_TRUE(options.ByteLEN && options.MarkerFC);
    options.SetHasTransferLength(2);
    EXPECT_TRUE(options.HasTransferLength && options.TransferLengthFC);
    options.SetHasTransferLength(0);
    EXPECT_FALSE(options.HasTransferLength || options.TransferLengthFC);
}

TEST(KM_Framing, MarkerFrameByteForByteAndBack) {
    KM_Framing framing(MarkerOptions());
    Bytes frame;
    ASSERT_TRUE(WriteFrame(framing, {1, 2, 3, 4, 5, 6}, frame));
    // The length byte 06 counts words, 12 bytes in all. The words FC06 and 1234 add up to 0x10E3A,
    // with the carry folded in 0x0E3B; adding 0102, 0304 and 0506 gives 0x1747, whose negative is
    // 0xE8B9.
    EXPECT_EQ(frame, (Bytes{0xFC, 0x06, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 0xE8, 0xB9}));

    std::uint16_t prn = 0;
    EXPECT_TRUE(ReadFrame(framing, frame, 6, &prn));
    EXPECT_EQ(prn, 0x1234);
    // The marker's value is not checked, but it is covered by the checksum: a changed marker
    // with a matching checksum still reads.
    Bytes otherMarker = frame;
    otherMarker[0] = 0xFB;
    otherMarker[10] = 0xE9; // the checksum of the word 0xFB06 in place of 0xFC06
    EXPECT_TRUE(ReadFrame(framing, otherMarker, 6));
}

TEST(KM_Framing, VersionFrameOfOddLengthIsRefusedByReaderAndWriter) {
    KM_Framing framing(VersionOptions());
    // The frame as the length rule writes it: LEN = (13 - 1 + 1) >> 1 = 6.
    Bytes frame = {0x05, 0x00, 0x06, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 0, 0};
    // The checksum is filled in, high byte first, so that the length is what the reader objects
    // to. A LEN of 6 words stands for 12 bytes, while the frame has 5 + 6 + 2 = 13.
    std::uint16_t sum = 0;
    KS_QVProtocol::CalcChecksum(frame.data(), 11, true, sum);
    frame[11] = static_cast<std::uint8_t>(sum >> 8);
    frame[12] = static_cast<std::uint8_t>(sum);
    {
        LogCapture log;
        EXPECT_FALSE(ReadFrame(framing, frame, 6));
        EXPECT_EQ(
            log.CloseToLines(),
            std::vector<std::string>{"ReadFooter: length(12) does not match actual length(13)"});
    }
    {
        // The writer applies the same rule to the same data, so it does not produce a frame that
        // its own reader would turn down.
        LogCapture log;
        Bytes written;
        EXPECT_FALSE(WriteFrame(framing, {1, 2, 3, 4, 5, 6}, written));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{
                      "WriteFooter: frame of 13 bytes cannot carry its length, not written"});
    }
    Bytes written;
    // One more data byte makes the frame 14 bytes, and LEN = (14 - 1 + 1) >> 1 = 7 describes it
    // exactly.
    ASSERT_TRUE(WriteFrame(framing, {1, 2, 3, 4, 5, 6, 7}, written));
    EXPECT_EQ(written[0], 0x05);
    EXPECT_EQ(written[1], 0x00);
    EXPECT_EQ(written[2], 0x07);
    EXPECT_EQ(written.size(), 14u);
    EXPECT_TRUE(ReadFrame(framing, written, 7));
}

// Each option set has a single header field, so the frame in a case is too short for exactly that
// field. Both the log line and the stored error frames are compared.
TEST(KM_Framing, EveryReadFailureLogsItsLine) {
    KM_FramingOptions dfvn;
    dfvn.HasDFVN = true;
    KM_FramingOptions marker;
    marker.SetByteLEN(2);
    KM_FramingOptions wordLength;
    wordLength.HasLEN = true;
    KM_FramingOptions prn;
    prn.HasPRN = true;
    struct Case {
        const char* name;
        KM_FramingOptions options;
        Bytes frame;
        const char* line;
        const char* context;
        // True where the failure happens inside ReadLength, which adds an error frame of its own.
        bool length;
    };
    const Case cases[] = {
        {"empty frame, version byte",
         dfvn,
         {},
         "ReadHeader: unable to read DFVN",
         "unable to read DFVN",
         false},
        {"empty frame, marker",
         marker,
         {},
         "ReadHeader: unable to read OrvData marker 0xFC",
         "unable to read OrvData marker 0xFC",
         false},
        {"one byte of a 2-byte length",
         wordLength,
         {0x00},
         "ReadHeader: unable to read length",
         "unable to read length",
         true},
        {"one byte of a PRN",
         prn,
         {0x12},
         "DecomposeBlock: unable to read PRN",
         "unable to read PRN",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is dropped on purpose: the call takes away error frames that earlier code
        // left behind, which would otherwise be mistaken for those of this case.
        KP_Errors::GetAdditionalErrorInfo();
        KM_Framing framing(c.options);
        LogCapture log;
        bool received = false;
        std::uint16_t version = 0;
        std::uint16_t prnRead = 0;
        // Starts at 99 to show that a failed read sets the header size to 0.
        std::uint32_t header = 99;
        EXPECT_FALSE(framing.ReadHeader(received, version, prnRead, c.frame.data(),
                                        static_cast<std::uint32_t>(c.frame.size()), header));
        EXPECT_EQ(header, 0u);
        EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{c.line});
        KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
        ASSERT_FALSE(frames.empty());
        // The frame of ReadHeader comes first and carries the context with a leading space.
        EXPECT_EQ(frames[0], (std::vector<std::string>{"KM_Framing::ReadHeader",
                                                       std::string(" ") + c.context}));
        // The length field's own reader leaves its frame behind it.
        frames.erase(frames.begin());
        EXPECT_EQ(frames, c.length ? KP_ErrorFrames{{"KM_Framing::ReadLength"}} : KP_ErrorFrames{});
    }
}

TEST(KM_Framing, FooterFailuresLogTheirLines) {
    KM_Framing framing(MarkerOptions());
    Bytes frame;
    ASSERT_TRUE(WriteFrame(framing, {1, 2, 3, 4, 5, 6}, frame));
    {
        SCOPED_TRACE("a data byte changed");
        Bytes damaged = frame;
        // The word 0102 becomes 1102. The sum grows by 0x1000, so the calculated value is lower by
        // the same amount: 0xE8B9 becomes 0xD8B9.
        damaged[4] = 0x11;
        LogCapture log;
        EXPECT_FALSE(ReadFrame(framing, damaged, 6));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"ReadFooter: calculated checksum(0xD8B9) does not "
                                           "match read checksum(0xE8B9)"});
    }
    {
        SCOPED_TRACE("the checksum cut off");
        KM_FramingOptions options;
        options.HasCHK = true;
        KM_Framing plain(options);
        const Bytes shortFrame = {1, 2, 3};
        LogCapture log;
        std::uint32_t header = 0;
        // With only a checksum among the options the header is empty, but it is still read before
        // the footer.
        ASSERT_TRUE(ReadHeaderOf(plain, shortFrame, header));
        std::uint32_t footer = 0;
        // The data ends at 2 of 3 bytes, so a single byte remains where the checksum needs two.
        EXPECT_FALSE(plain.ReadFooter(shortFrame.data(), 3, 2, footer, nullptr, 0));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"ReadFooter: unable to read checksum"});
    }
    {
        SCOPED_TRACE("a frame cut short before its checksum");
        // Without its last two bytes the frame is 10 long, exactly header plus data. That passes
        // the bounds check in ReadFrame, so it is ReadFooter that reports the missing checksum.
        Bytes cut(frame.begin(), frame.end() - 2);
        LogCapture log;
        EXPECT_FALSE(ReadFrame(framing, cut, 6));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"ReadFooter: unable to read checksum"});
    }
    {
        SCOPED_TRACE("data said to end beyond the frame");
        LogCapture log;
        std::uint32_t header = 0;
        ASSERT_TRUE(ReadHeaderOf(framing, frame, header));
        std::uint32_t footer = 0;
        // Called directly, since ReadFrame would return false on its own bounds check and never
        // get here. The data is said to end at 13 in a frame of 12 bytes.
        EXPECT_FALSE(framing.ReadFooter(frame.data(), 12, 13, footer, nullptr, 0));
        EXPECT_EQ(
            log.CloseToLines(),
            std::vector<std::string>{"ReadFooter: length(12) does not match actual length(13)"});
    }
}

TEST(KM_Framing, WriteFailuresLogTheirLines) {
    KM_FramingOptions dfvn;
    dfvn.HasDFVN = true;
    KM_FramingOptions marker;
    marker.SetByteLEN(2);
    KM_FramingOptions length = dfvn;
    length.HasLEN = true;
    KM_FramingOptions prn;
    prn.HasPRN = true;
    struct Case {
        KM_FramingOptions options;
        // Each size is one byte short of the field being tested. In the third case the version
        // byte takes the first of 2 bytes, which leaves one for a two-byte length.
        std::uint32_t bufferSize;
        const char* line;
    };
    const Case cases[] = {
        {dfvn, 0, "WriteHeader: unable to write DFVN"},
        {marker, 0, "WriteHeader: unable to write OrvData marker 0xFC"},
        {length, 2, "WriteHeader: unable to write dummy length"},
        {prn, 1, "WriteHeader: unable to write PRN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KM_Framing framing(c.options);
        // The buffer always has 8 bytes; it is the announced size that the writer has to respect.
        Bytes buffer(8, 0);
        LogCapture log;
        std::uint32_t header = 0;
        EXPECT_FALSE(framing.WriteHeader(5, 0x1234, buffer.data(), c.bufferSize, header));
        EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{c.line});
    }

    KM_FramingOptions checksum;
    checksum.HasCHK = true;
    KM_Framing framing(checksum);
    Bytes buffer(8, 0);
    std::uint32_t footer = 0;
    {
        LogCapture log;
        // No WriteHeader has run on this framing yet, so the footer is refused although 8 bytes
        // are available.
        EXPECT_FALSE(framing.WriteFooter(buffer.data(), 8, 0, footer, nullptr, 0));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"WriteFooter: m_DoneHeader == false"});
    }
    std::uint32_t header = 0;
    // Writes no bytes, as the options contain no header field, but it is what allows the footer
    // calls below.
    ASSERT_TRUE(framing.WriteHeader(5, 0, buffer.data(), 8, header));
    {
        LogCapture log;
        // Data up to 7 plus a two-byte checksum would need 9 of 8 bytes.
        EXPECT_FALSE(framing.WriteFooter(buffer.data(), 8, 7, footer, nullptr, 0));
        EXPECT_EQ(log.CloseToLines(),
                  std::vector<std::string>{"WriteFooter: unable to write dummy checksum"});
    }
    // 6 + 2 fills the buffer to its last byte and is accepted. The refusal just before did not use
    // up the header, so no second WriteHeader is needed.
    EXPECT_TRUE(framing.WriteFooter(buffer.data(), 8, 6, footer, nullptr, 0));
    EXPECT_EQ(footer, 2u);
}

// Over every option set that shapes a frame and data of 0 to 9 bytes: a frame that the writer
// finishes reads back with its data and PRN, and a frame it refuses is one the length rule
// cannot describe or whose checksum would cover an odd number of bytes (so a reader would
// refuse it too), as the frame's shape says beforehand.
TEST(KM_Framing, EveryWrittenFrameReadsBack) {
    int written = 0;
    int refused = 0;
    // 0x400 sets of options times ten data sizes make 10240 frames. A new framing is made for
    // each, so no state of an earlier frame can help or hinder the next.
    for (unsigned bits = 0; bits < 0x400; ++bits) {
        const KM_FramingOptions options = OptionsFromBits(bits);
        for (std::size_t size = 0; size < 10; ++size) {
            SCOPED_TRACE(testing::Message() << "options " << bits << " data " << size);
            KM_Framing framing(options);
            Bytes data = Counting(size);
            Bytes frame;
            // Asked before anything is written, so the outcome is predicted and not derived from
            // the frame.
            const KM_Framing::FrameShape shape = framing.ShapeOf(static_cast<std::uint32_t>(size));
            if (!WriteFrame(framing, data, frame)) {
                ++refused;
                // Checked in both directions: a refusal needs at least one of the two conditions
                // to fail, and a written frame, further down, needs both to hold.
                EXPECT_FALSE(shape.lengthFits && shape.checksumWhole);
                continue;
            }
            ++written;
            EXPECT_TRUE(shape.lengthFits && shape.checksumWhole);
            std::uint16_t prn = 0;
            EXPECT_TRUE(ReadFrame(framing, frame, static_cast<std::uint32_t>(size), &prn));
            // Without the option the frame carries no PRN, so there is nothing to compare.
            if (options.HasPRN) {
                EXPECT_EQ(prn, 0x1234);
            }
        }
    }
    // If either count stayed 0, one branch of the loop would never have run and its checks would
    // prove nothing.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

// The checksum sums 16-bit words, so over an odd number of bytes it would leave the last one
// unchecked: such a frame is neither written nor read, and a frame over whole words catches a
// change of its last byte.
TEST(KM_Framing, AChecksumOverAnOddNumberOfBytesIsNeitherWrittenNorRead) {
    // None of the cases has a length field, so the length rule cannot be what refuses a frame.
    KM_FramingOptions checksumOnly = RecordDefaults();
    checksumOnly.HasCHK = true;
    KM_FramingOptions versionAndChecksum = checksumOnly;
    versionAndChecksum.HasDFVN = true;
    struct Case {
        const char* name;
        KM_FramingOptions options;
        std::size_t dataBytes;
        std::uint32_t checksummed; // 0: whole words, the frame is written
    };
    const Case cases[] = {
        {"checksum only, 3 data bytes", checksumOnly, 3, 3},
        {"checksum only, 4 data bytes", checksumOnly, 4, 0},
        {"version byte and checksum over all, 2 data bytes", versionAndChecksum, 2, 3},
        {"version byte and checksum over all, 3 data bytes", versionAndChecksum, 3, 0},
    };
    // Supplies the block number 7 for the expected line. That line says sub-block 0, which agrees
    // with the 0 that WriteFrame passes and not with the 1 given here.
    const auto command = Command(7, 1, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KM_Framing framing(c.options);
        const Bytes data = Counting(c.dataBytes);
        // The version byte is the only header field used here, and it moves the boundary: 3 data
        // bytes are odd without it and even with it.
        const std::uint32_t header = c.options.HasDFVN ? 1 : 0;
        const auto end = static_cast<std::uint32_t>(header + c.dataBytes);
        Bytes frame;
        LogCapture log;
        const bool written = WriteFrame(framing, data, frame, command.get());
        const std::vector<std::string> lines = log.CloseToLines();
        EXPECT_EQ(written, c.checksummed == 0);
        if (!written) {
            // Only the refused cases come here; their count of covered bytes, 3 both times, is
            // part of the line.
            EXPECT_EQ(lines, std::vector<std::string>{
                                 "WriteFooter: block 7, sub-block 0: checksum over " +
                                 std::to_string(c.checksummed) +
                                 " bytes leaves the last byte unchecked, not written"});
            // The frame as it would have been written: the sum of the whole words only.
            frame.assign(header, 0x05);
            frame.insert(frame.end(), data.begin(), data.end());
            std::uint16_t sum = 0;
            // Given an odd count, the sum leaves out the last byte. The frame built from it is
            // what a writer without this rule would send, and the reader has to refuse it too.
            KS_QVProtocol::CalcChecksum(frame.data(), end, true, sum);
            frame.push_back(static_cast<std::uint8_t>(sum >> 8));
            frame.push_back(static_cast<std::uint8_t>(sum));
        }
        ASSERT_EQ(frame.size(), end + 2);
        // The reader must agree with the writer: it accepts exactly the frames that were written.
        EXPECT_EQ(ReadFrame(framing, frame, static_cast<std::uint32_t>(c.dataBytes)), written);
        Bytes changed = frame;
        // The byte just before the checksum. In a written frame it is part of the last whole word,
        // so the checksum has to notice the change.
        changed[end - 1] ^= 0x5A;
        EXPECT_FALSE(ReadFrame(framing, changed, static_cast<std::uint32_t>(c.dataBytes)))
            << "the last data byte changed";
    }
}

TEST(KM_Framing, OneByteLengthTooLongForItsFieldIsRefused) {
    KM_FramingOptions options = MarkerOptions();
    KM_Framing framing(options);
    Bytes frame;
    // 4 + 504 + 2 = 510 bytes are 255 words, the largest value one byte can hold.
    ASSERT_TRUE(WriteFrame(framing, Bytes(504, 7), frame)) << "255 words still fit";
    EXPECT_EQ(frame[1], 0xFF);
    LogCapture log;
    // Two more data bytes make 512 bytes or 256 words, one more than the field can carry.
    EXPECT_FALSE(WriteFrame(framing, Bytes(506, 7), frame));
    EXPECT_EQ(log.CloseToLines(),
              std::vector<std::string>{
                  "WriteFooter: frame of 512 bytes cannot carry its length, not written"});
}

TEST(KM_Framing, ReadLengthForms) {
    const Bytes field = {0x00, 0x06};
    std::uint32_t size = 0;
    std::uint32_t expected = 0;
    // Only the first byte, 0, is offered. The flags that follow would add 2 to a two-byte length,
    // so an expected size of 0 shows that the short form ignores them.
    ASSERT_TRUE(KM_Framing::ReadLength(field.data(), 1, size, expected, true, true, false, false));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(expected, 0u) << "a 1-byte field is the byte times 2, nothing added";
    struct Case {
        bool hasCHK, checksumInLEN, lengthInLEN;
        std::uint32_t expected;
    };
    // The word 0006 gives 12 bytes. One is added when there is a checksum that LEN leaves out, and
    // one when LEN leaves out the length itself; with both the result is 14. Without a checksum
    // its flag makes no difference.
    for (const Case c :
         {Case{true, true, true, 12}, Case{true, false, true, 13}, Case{false, false, true, 12},
          Case{true, false, false, 14}, Case{false, true, false, 13}}) {
        ASSERT_TRUE(KM_Framing::ReadLength(field.data(), 2, size, expected, false, c.hasCHK,
                                           c.checksumInLEN, c.lengthInLEN));
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(expected, c.expected);
    }
    // Too few bytes for the field are refused: one for the two-byte form, none for the one-byte
    // form.
    EXPECT_FALSE(KM_Framing::ReadLength(field.data(), 1, size, expected, false, true, true, true));
    EXPECT_FALSE(KM_Framing::ReadLength(field.data(), 0, size, expected, true, true, true, true));
}

TEST(KM_Framing, ChecksumSeedFromTheCommandText) {
    KM_FramingOptions options;
    options.HasCHK = true;
    options.LengthInCHK = true;
    options.CMDInChkSum = true;
    KM_Framing framing(options);
    // The read text starts its words at U and the write text at @, but both give 0x1200 + 0x0010 =
    // 0x1210. Reader and writer have to arrive at the same seed, or the frame would not read back.
    auto command = Command(0x12, 0, 0, 0, "U%02X%02X#x0010", "@%02X%02X#x0010");
    Bytes frame;
    ASSERT_TRUE(WriteFrame(framing, {0x12, 0x34, 0x56, 0x78}, frame, command.get()));
    // 0 - 0x1234 - 0x5678 - seed 0x1210.
    EXPECT_EQ(frame[4], 0x85);
    EXPECT_EQ(frame[5], 0x44);
    EXPECT_TRUE(ReadFrame(framing, frame, 4, nullptr, command.get()));

    // A text the seed cannot come from fails the footer without a line of its own.
    auto refused = Command(0x12, 0, 0, 0, "U%s", "@%02X%02X#x0010");
    LogCapture log;
    EXPECT_FALSE(ReadFrame(framing, frame, 4, nullptr, refused.get()));
    // With CMDInChkSum the seed has to come from a command, so having none is a failure and not a
    // seed of 0.
    EXPECT_FALSE(ReadFrame(framing, frame, 4, nullptr, nullptr));
    // Valid specifiers alone do not help: without the U there is no place from which to take the
    // words.
    auto noLetter = Command(0x12, 0, 0, 0, "R%02X%02X", "@%02X%02X#x0010");
    EXPECT_FALSE(ReadFrame(framing, frame, 4, nullptr, noLetter.get()));
    EXPECT_TRUE(log.CloseToLines().empty());
}

TEST(KM_Framing, SubBlockSeedWhenWritingOnly) {
    KM_FramingOptions options;
    options.HasCHK = true;
    options.SubBlockInChkSum = true;
    KM_Framing framing(options);
    // The second argument, sub-block 3, is what is subtracted from the checksum along with the
    // data word 0001.
    auto command = Command(0x12, 3, 0, 0);
    Bytes frame;
    ASSERT_TRUE(WriteFrame(framing, {0x00, 0x01}, frame, command.get()));
    EXPECT_EQ(frame[2], 0xFF); // 0 - 1 - 3
    EXPECT_EQ(frame[3], 0xFC);
    // Here a missing command is accepted, unlike with CMDInChkSum, and the checksum is simply 0 -
    // 1 = 0xFFFF.
    ASSERT_TRUE(WriteFrame(framing, {0x00, 0x01}, frame, nullptr));
    EXPECT_EQ(frame[3], 0xFF) << "no command: seed 0";
}

} // namespace
