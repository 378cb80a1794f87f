#include "comms/thread/KS_CommsNotifications.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DotsAfter(const std::string& text) {
    std::vector<std::string> texts;
    for (std::uint32_t dots = 0; dots <= KS_StatusText::kMaxDelayDots; ++dots) {
        texts.push_back(text + std::string(dots, '.'));
    }
    return texts;
}

} // namespace

const char* KS_StatusText::DelayText(bool moduleAddressed, std::uint32_t dots) {
    // Built once and never freed, so a text still waiting in a queue outlives library teardown.
    static const auto* const waiting = new std::vector<std::string>(DotsAfter("Please Wait."));
    static const auto* const found =
        new std::vector<std::string>(DotsAfter("Found module 0x%04X."));
    const std::vector<std::string>& texts = moduleAddressed ? *found : *waiting;
    return texts[std::min(dots, kMaxDelayDots)].c_str();
}
