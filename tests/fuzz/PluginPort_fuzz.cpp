// The port name the program hands a plug-in (its preference "ComPortCurrent", which anyone may
// edit): PreExecute keeps at most 9 characters, and only "COM" with 1 to 3 digits giving 1 to
// 256 may become a port number.
#include "common/PluginRow.h"
#include "common/PluginState.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string port(reinterpret_cast<const char*>(data), size);
    static const PluginRow row{"Fuzz", false, {}, {}, nullptr};
    PluginState state;
    if (state.PreExecute(row, 0, 6, 0, port.c_str()) != O6P_ACCEPTED) {
        std::abort();
    }
    const char* kept = state.PortName();
    if (std::strlen(kept) > PluginState::kPortNameBytes - 1 ||
        std::strncmp(kept, port.c_str(), std::strlen(kept)) != 0) {
        std::abort();
    }
    const std::uint16_t number = PortNumberOf(kept);
    if (number > 256) {
        std::abort();
    }
    if (number != 0 && std::to_string(number).size() > std::strlen(kept) - 3) {
        std::abort();
    }
    return 0;
}
