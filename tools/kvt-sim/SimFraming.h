// Block framing as the controller stores it: the options of a TransferFraming or BlockFraming
// record, wrapping data into a frame, and checking the checksum of a frame the tool wrote.
#pragma once

#include <cstdint>
#include <vector>

namespace kvt_sim {

struct FramingOptions {
    bool hasDFVN = false;
    bool fcMarker = false; // without a version byte, 0xFC opens the frame
    bool hasLEN = false;
    bool byteLEN = false;
    bool checksumInLEN = true;
    bool lengthInLEN = true;
    bool hasPRN = false;
    bool hasCHK = false;
    bool lengthInCHK = true;
    bool ffffCompare = true;
    bool subBlockInChecksum = false;
    bool cmdInChecksum = false;
    std::uint16_t transferLength = 0; // 0 none, 1 a word, 2 the 0xFC form

    // From the 30-byte data block of a framing record.
    static FramingOptions FromRecord(const std::vector<std::uint8_t>& record);

    std::uint32_t HeaderSize() const;
    std::uint32_t FooterSize() const { return hasCHK ? 2 : 0; }
};

// Wraps the data: header, data, footer with the length and checksum filled in. The data may
// begin with a transfer length, which counts as data here.
std::vector<std::uint8_t> WrapFrame(const FramingOptions& options, std::uint8_t dfvn,
                                    std::uint16_t prn, const std::vector<std::uint8_t>& data,
                                    std::uint16_t seed);

// Recomputes the checksum of a frame in place (after its data changed).
void RefreshChecksum(const FramingOptions& options, std::vector<std::uint8_t>& frame,
                     std::uint16_t seed);

// Whether the frame's stored checksum is the one its bytes give; true without a checksum.
bool ChecksumMatches(const FramingOptions& options, const std::vector<std::uint8_t>& frame,
                     std::uint16_t seed);

} // namespace kvt_sim
