// The QV family's protocol: for now the block checksum that the block framing, the block read
// and the plug-ins share.
#pragma once

#include "KVT_Export.h"

#include <cstdint>

class KVT_CORE_API KS_QVProtocol {
public:
    // Subtracts the data's big-endian 16-bit words from the start value (0xFFFF or 0), then the
    // seed: the words, the checksum and the seed then add up to the start value. A trailing odd
    // byte is not read.
    static void CalcChecksum(const std::uint8_t* data, std::uint32_t length, bool initAllOnes,
                             std::uint16_t& sum);
};
