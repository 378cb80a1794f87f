// Block framing as the controller stores it: the options of a TransferFraming or BlockFraming
// record, wrapping data into a frame, and checking the checksum of a frame the tool wrote.
#pragma once

#include <cstddef>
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

// The size of a frame the tool writes, known once its length field has arrived: a block whose
// contents vary in size (a name, a comment) is written longer or shorter than it is stored, and
// the length field says how long. The field counts words, so an odd frame shares its count with
// the next size up: the stored size when it gives the same count, else the whole words. Without
// a length field, or before the field has arrived, the stored size.
std::size_t WrittenFrameSize(const FramingOptions& options,
                             const std::vector<std::uint8_t>& received, std::size_t storedSize);

// Recomputes the checksum of a frame in place (after its data changed).
void RefreshChecksum(const FramingOptions& options, std::vector<std::uint8_t>& frame,
                     std::uint16_t seed);

// Whether the frame's stored checksum is the one its bytes give; true without a checksum.
bool ChecksumMatches(const FramingOptions& options, const std::vector<std::uint8_t>& frame,
                     std::uint16_t seed);

} // namespace kvt_sim
