// What the block code shares: blocks, their framings and their transfers all write under the
// block's source, their data dumps go to the verify log, and they check their buffers' bounds
// alike.
#pragma once

#include "services/KS_Log.h"

#include <cstdint>

namespace KM_BlockLog {
inline constexpr char kSource[] = "Lib\\KVT_Core\\KM_Block";

// Whether count bytes fit from position on in a buffer of size bytes.
inline bool Fits(std::uint32_t size, std::uint32_t position, std::uint32_t count) {
    return position <= size && size - position >= count;
}
} // namespace KM_BlockLog

#define BLOCK_LOG(typeBits, ...) KS_LOG_MSG(KM_BlockLog::kSource, typeBits, __VA_ARGS__)

// A label of the verify log that a hex dump completes.
#define VERIFY_LOG(...) KS_VERIFY_MSG(KM_BlockLog::kSource, KS_LogType::W, __VA_ARGS__)

inline void VerifyHexDump(const std::uint8_t* bytes, std::uint32_t length) {
    if (KS_Log* verify = CSingleton<KS_VerifyLog>::Instance()) {
        verify->HexDump(KM_BlockLog::kSource, KS_LogType::W, bytes,
                        static_cast<std::int32_t>(length));
    }
}
