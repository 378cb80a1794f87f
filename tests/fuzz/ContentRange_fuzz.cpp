// Any bytes as a download answer's Content-Range value: a range the updater takes for the whole
// file is exactly "bytes 0-(N-1)/N" written in digits alone, without a leading zero, so no sign,
// space, padding or wrapped number passes a part of a file, or a file of another length, as the
// whole one.
#include "updater/HttpDownload.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view range(reinterpret_cast<const char*>(data), size);
    if (const auto length = WholeRangeLength(range)) {
        const std::string written =
            "bytes 0-" + std::to_string(*length - 1) + "/" + std::to_string(*length);
        if (*length == 0 || written != range) {
            __builtin_trap();
        }
    }
    return 0;
}
