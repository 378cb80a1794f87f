// Feeds arbitrary command texts (a module definition's ReadCmd and WriteCmd) to the command
// formatter and the checksum seed. Bytes 0-3 and 4-7 are the two numbers; the rest is the text.
// A formatted text is never longer than the limit.
#include "comms/protocol/KS_CommandText.h"
#include "model/blocks/KM_Block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return 0;
    }
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::memcpy(&first, data, 4);
    std::memcpy(&second, data + 4, 4);
    const std::string format(reinterpret_cast<const char*>(data + 8), size - 8);
    std::string text;
    if (KS_CommandText::Format(format, first, second, text) &&
        text.size() > KS_CommandText::kMaxLength) {
        std::abort();
    }
    TRANSFER_CMD command;
    command.Block = static_cast<std::uint16_t>(first);
    command.ReadCmd = format;
    command.WriteCmd = format;
    std::uint16_t seed = 0;
    KM_Block::GetChecksumSeed(&command, seed, static_cast<std::uint16_t>(second), true);
    KM_Block::GetChecksumSeed(&command, seed, static_cast<std::uint16_t>(second), false);
    return 0;
}
