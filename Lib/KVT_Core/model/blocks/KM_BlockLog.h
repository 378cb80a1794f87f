// Logging of the block code: blocks, their framings and their transfers all write under the
// block's source, and their data dumps go to the verify log.
#pragma once

#include "services/KS_Log.h"

#include <cstdint>

namespace KM_BlockLog {
inline constexpr char kSource[] = "Lib\\KVT_Core\\KM_Block";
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
