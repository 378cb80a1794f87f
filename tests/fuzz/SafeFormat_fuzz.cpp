// Texts from text files, status texts and server answers through the safe formatter: the first
// byte chooses the kind of directive, the rest is the text. A text without '%' must come out
// unchanged, and no text may grow beyond what its directives can ask for.
#include "base/SafeFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string result;
    switch (data[0] % 3) {
    case 0:
        result = SafeFormat::Numbers(text, {-2147483647 - 1, 42, -1});
        break;
    case 1:
        result = SafeFormat::Texts(text, {"%s%n", "", "text"});
        break;
    default:
        result = SafeFormat::Numbered(text, {"%1", "two", ""});
        break;
    }
    if (text.find('%') == std::string::npos && result != text) {
        std::abort();
    }
    // Each '%' opens at most one directive, which fills at most the largest width or argument.
    const std::size_t directives =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
    if (result.size() > text.size() + directives * (SafeFormat::kMostWidth + 16)) {
        std::abort();
    }
    return 0;
}
