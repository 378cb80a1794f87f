/*
 * Works out the about dialog's extra height and its clipboard text from plain values alone, so
 * both can be tested without a window.
 */
#include "dialogs/AboutRules.h"

#include <algorithm>

namespace about_rules {

namespace {

constexpr int kLeastExtraHeight = 100;
constexpr int kMostExtraHeight = 400;
constexpr const char* kRule = "----------------------";

} // namespace

int ExtraHeight(int lineHeight, std::size_t lines) {
    // Counted wide: a count of lines cannot overflow the product.
    const long long height = static_cast<long long>(lineHeight) * static_cast<long long>(lines);
    // With 16-pixel lines, 3 databases give 48 and are raised to 100, 10 give 160, and 40 give 640
    // and are cut to 400.
    return static_cast<int>(std::clamp<long long>(height, kLeastExtraHeight, kMostExtraHeight));
}

std::string ClipboardText(const std::string& versionLine,
                          const std::vector<std::string>& databases) {
    // With no databases the two rules follow each other directly.
    std::string text = versionLine + "\n\nInstalled Databases\n" + kRule;
    for (const std::string& line : databases) {
        text += "\n" + line;
    }
    return text + "\n" + kRule;
}

} // namespace about_rules
