// The steps kvt-plugin reads: any text either reads as steps, each from a line of the text with
// its source kept, or is refused naming a line; a quoted text is undone or refused.
#include "Steps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<kvt_plugin::Step> steps;
    std::string error;
    if (kvt_plugin::ParseSteps(text, steps, error)) {
        int previous = 0;
        for (const kvt_plugin::Step& step : steps) {
            if (step.line <= previous || step.line > lines || step.source.empty() ||
                text.find(step.source) == std::string_view::npos) {
                std::abort();
            }
            previous = step.line;
        }
    } else if (error.rfind("line ", 0) != 0 || !steps.empty()) {
        std::abort();
    }
    if (const std::optional<std::string> unquoted = kvt_plugin::UnquoteText(text)) {
        if (unquoted->size() + 2 > text.size()) {
            std::abort();
        }
    }
    return 0;
}
