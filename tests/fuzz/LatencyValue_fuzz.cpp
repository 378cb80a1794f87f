// A latency_timer attribute's text as a driver (or anything mounted in its place) gives it: a
// number read back from its own decimal text is the same number.
#include "base/UsbSerialLatency.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<int> value =
        UsbSerialLatency::ParseValue(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value && UsbSerialLatency::ParseValue(std::to_string(*value) + "\n") != value) {
        std::abort();
    }
    return 0;
}
