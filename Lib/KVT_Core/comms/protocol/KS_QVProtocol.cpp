#include "comms/protocol/KS_QVProtocol.h"

void KS_QVProtocol::CalcChecksum(const std::uint8_t* data, std::uint32_t length, bool initAllOnes,
                                 std::uint16_t& sum) {
    std::uint16_t running = initAllOnes ? 0xFFFF : 0x0000;
    for (std::uint32_t i = 0; i + 1 < length; i += 2) {
        const auto word = static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]);
        running = static_cast<std::uint16_t>(running - word);
    }
    sum = static_cast<std::uint16_t>(running - sum);
}
