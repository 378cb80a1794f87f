/*
 * Builds and checks the frames that carry a module's blocks, following options read from its
 * definition record. WrapFrame lays out an optional leading byte, the length, the PRN, the data
 * and the checksum, in that order. HeaderSize, ChecksumStart and WrittenFrameSize rely on the same
 * layout, so a change to one must be made in all. The checksum is computed last, over a frame
 * whose length is already filled in, and checking it needs the seed it was made with.
 */
#include "SimFraming.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include <algorithm>
#include <cstring>

namespace kvt_sim {

namespace {

// Reads the value in the machine's own byte order; memcpy allows any alignment. A record too short
// for the field gives 0, which leaves that option off.
std::uint16_t Field(const std::vector<std::uint8_t>& record, std::size_t offset) {
    std::uint16_t value = 0;
    if (offset + sizeof value <= record.size()) {
        std::memcpy(&value, record.data() + offset, sizeof value);
    }
    return value;
}

std::uint32_t LengthFieldPosition(const FramingOptions& options) {
    return options.hasDFVN || options.fcMarker ? 1 : 0;
}

// Where the checksum begins to count: at the frame's first byte when the length is included,
// otherwise just past the length field. With a DFVN and a two-byte length that is position 3.
std::uint32_t ChecksumStart(const FramingOptions& options) {
    if (options.lengthInCHK) {
        return 0;
    }
    return LengthFieldPosition(options) + (options.hasLEN ? (options.byteLEN ? 1 : 2) : 0);
}

void PutLength(const FramingOptions& options, std::vector<std::uint8_t>& frame,
               std::uint32_t position, std::uint32_t words) {
    if (options.byteLEN) {
        // A one-byte field keeps only the low eight bits, so a count above 255 wraps.
        frame[position] = static_cast<std::uint8_t>(words);
    } else {
        frame[position] = static_cast<std::uint8_t>(words >> 8);
        frame[position + 1] = static_cast<std::uint8_t>(words);
    }
}

std::uint16_t ComputeChecksum(const FramingOptions& options, const std::vector<std::uint8_t>& frame,
                              std::uint32_t end, std::uint16_t seed) {
    const std::uint32_t start = ChecksumStart(options);
    std::uint16_t sum = seed;
    // An end at or before the start gives a size of 0 rather than an unsigned wrap to a huge one.
    KS_QVProtocol::CalcChecksum(frame.data() + start, end > start ? end - start : 0,
                                options.ffffCompare, sum);
    return sum;
}

} // namespace

FramingOptions FramingOptions::FromRecord(const std::vector<std::uint8_t>& record) {
    namespace F = KD_ModuleDefinitionLayout::Framing;
    FramingOptions options;
    options.hasLEN = Field(record, F::kHasLEN) != 0;
    options.byteLEN = Field(record, F::kByteLEN) != 0;
    options.checksumInLEN = Field(record, F::kChecksumInLEN) != 0;
    options.hasDFVN = Field(record, F::kHasDFVN) != 0;
    options.hasPRN = Field(record, F::kHasPRN) != 0;
    options.hasCHK = Field(record, F::kHasCHK) != 0;
    options.cmdInChecksum = Field(record, F::kCMDInChkSum) != 0;
    options.lengthInCHK = Field(record, F::kLengthInCHK) != 0;
    options.ffffCompare = Field(record, F::kFFFFCompareCHK) != 0;
    options.transferLength = Field(record, F::kHasTransferLength);
    options.lengthInLEN = Field(record, F::kLengthInLEN) != 0;
    options.subBlockInChecksum = Field(record, F::kSubBlockInChkSum) != 0;
    // The byte-length field does double duty: any nonzero value means a one-byte length, and 2
    // also asks for the 0xFC marker, provided there is no DFVN to take that place.
    options.fcMarker = !options.hasDFVN && Field(record, F::kByteLEN) == 2;
    return options;
}

std::uint32_t FramingOptions::HeaderSize() const {
    return LengthFieldPosition(*this) + (hasLEN ? (byteLEN ? 1 : 2) : 0) + (hasPRN ? 2 : 0);
}

std::vector<std::uint8_t> WrapFrame(const FramingOptions& options, std::uint8_t dfvn,
                                    std::uint16_t prn, const std::vector<std::uint8_t>& data,
                                    std::uint16_t seed) {
    std::vector<std::uint8_t> frame;
    if (options.hasDFVN) {
        frame.push_back(dfvn);
    } else if (options.fcMarker) {
        frame.push_back(0xFC);
    }
    const auto lengthPosition = static_cast<std::uint32_t>(frame.size());
    if (options.hasLEN) {
        // Holds the place until the count is known; one of the first two PutLength calls below
        // always fills it.
        frame.insert(frame.end(), options.byteLEN ? 1 : 2, 0xFF);
    }
    if (options.hasPRN) {
        frame.push_back(static_cast<std::uint8_t>(prn >> 8));
        frame.push_back(static_cast<std::uint8_t>(prn));
    }
    frame.insert(frame.end(), data.begin(), data.end());
    const auto end = static_cast<std::uint32_t>(frame.size());
    // Counts 16-bit words from the length field to the end of the data, rounded up. With a DFVN, a
    // two-byte length, a PRN and 10 data bytes, end is 15 and the count is (15 - 1 + 1) >> 1 = 7.
    if (options.hasLEN && !options.checksumInLEN) {
        PutLength(options, frame, lengthPosition, (end - lengthPosition + 1) >> 1);
    }
    std::uint32_t after = end;
    if (options.hasCHK) {
        // Placeholder bytes that RefreshChecksum replaces; they are added now so that after takes
        // in the checksum.
        frame.push_back(0x69);
        frame.push_back(0x69);
        after = end + 2;
    }
    // In the same example after is 17, so the count becomes 8.
    if (options.hasLEN && options.checksumInLEN) {
        PutLength(options, frame, lengthPosition, (after - lengthPosition + 1) >> 1);
    }
    // Replaces the count written above with one that leaves out two bytes for the length field but
    // takes in any checksum: (17 - 1 - 1) >> 1 = 7 in the example.
    if (options.hasLEN && !options.lengthInLEN) {
        PutLength(options, frame, lengthPosition, (after - lengthPosition - 1) >> 1);
    }
    // Must follow the length, which is part of the sum when lengthInCHK is set.
    if (options.hasCHK) {
        RefreshChecksum(options, frame, seed);
    }
    return frame;
}

void RefreshChecksum(const FramingOptions& options, std::vector<std::uint8_t>& frame,
                     std::uint16_t seed) {
    if (!options.hasCHK || frame.size() < 2) {
        return;
    }
    // The last two bytes are the checksum's own place and stay out of the sum, so calling this
    // again gives the same result.
    const auto end = static_cast<std::uint32_t>(frame.size() - 2);
    const std::uint16_t sum = ComputeChecksum(options, frame, end, seed);
    frame[end] = static_cast<std::uint8_t>(sum >> 8);
    frame[end + 1] = static_cast<std::uint8_t>(sum);
}

std::size_t WrittenFrameSize(const FramingOptions& options,
                             const std::vector<std::uint8_t>& received, std::size_t storedSize) {
    const std::uint32_t position = LengthFieldPosition(options);
    const std::uint32_t fieldSize = options.byteLEN ? 1 : 2;
    // Without a length field, or with too few bytes to read it, the stored size is the only guide.
    if (!options.hasLEN || received.size() < position + fieldSize) {
        return storedSize;
    }
    const std::uint32_t words =
        options.byteLEN
            ? received[position]
            : static_cast<std::uint32_t>((received[position] << 8) | received[position + 1]);
    // The largest frame the count stands for, mirroring how WrapFrame fills it in.
    std::size_t largest = position + 2 * static_cast<std::size_t>(words);
    if (!options.lengthInLEN) {
        largest += 2;
    } else if (!options.checksumInLEN) {
        largest += options.FooterSize();
    }
    // Rounding up makes one count stand for two sizes, and the stored size settles which. If a
    // count of 7 words allows at most 17 bytes, a stored frame of 16 or 17 keeps its size.
    if (storedSize == largest || storedSize + 1 == largest) {
        return storedSize;
    }
    // A very small count must not give a frame shorter than its own header and footer.
    return std::max<std::size_t>(largest, options.HeaderSize() + options.FooterSize());
}

bool ChecksumMatches(const FramingOptions& options, const std::vector<std::uint8_t>& frame,
                     std::uint16_t seed) {
    if (!options.hasCHK) {
        return true;
    }
    // Too short for a header and a checksum is a mismatch; the test also keeps the subtraction
    // below from wrapping.
    if (frame.size() < options.HeaderSize() + 2) {
        return false;
    }
    const auto end = static_cast<std::uint32_t>(frame.size() - 2);
    const auto stored = static_cast<std::uint16_t>((frame[end] << 8) | frame[end + 1]);
    return stored == ComputeChecksum(options, frame, end, seed);
}

} // namespace kvt_sim
