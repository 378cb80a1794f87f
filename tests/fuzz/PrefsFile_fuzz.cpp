// A preferences file as a user or an administrator may have edited it: whatever parses must
// write out and parse again to the same values.
#include "base/PrefsKey.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PrefsKey key =
        PrefsKey::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = key.Serialise();
    if (PrefsKey::Parse(text).Serialise() != text) {
        std::abort();
    }
    return 0;
}
