/*
 * Turns a process id, a password and a user name into newline-ended lines and back, and reads such
 * text from a descriptor within a time limit. The order of the lines is the format, so writer and
 * parser must change together.
 */
#include "update/RenewerInput.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

namespace {

// More than an id and any password a proxy takes; the rest is not read.
constexpr std::size_t kLongestInput = 4096;

std::optional<pid_t> ParseProcessId(std::string_view text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be a number: "12x" fails because parsing ends early. The 64-bit type
    // lets a value above INT_MAX be read and then refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number <= 0 ||
        number > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<pid_t>(number);
}

bool HoldsLineEnd(const std::optional<std::string>& text) {
    // The length is given because the literal holds a zero, which would otherwise end it after the
    // newline.
    return text && text->find_first_of(std::string_view("\n\0", 2)) != std::string::npos;
}

} // namespace

std::optional<std::string> FormatRenewerInput(const RenewerInput& input) {
    if ((input.waitFor && *input.waitFor <= 0) || HoldsLineEnd(input.password) ||
        HoldsLineEnd(input.userName)) {
        return std::nullopt;
    }
    std::string text = input.waitFor ? std::to_string(*input.waitFor) : std::string();
    text += "\n";
    // A user name alone still needs the password's line to stay third: id 42 and "bob" give
    // "42\n\nbob\n", which reads back with an empty password, not an unset one.
    if (input.password || input.userName) {
        text += input.password.value_or(std::string()) + "\n";
    }
    if (input.userName) {
        text += *input.userName + "\n";
    }
    return text;
}

RenewerInput ParseRenewerInput(std::string_view text) {
    RenewerInput input;
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) {
        return input;
    }
    input.waitFor = ParseProcessId(text.substr(0, firstEnd));
    const std::string_view rest = text.substr(firstEnd + 1);
    const std::size_t secondEnd = rest.find('\n');
    // A line counts only once its newline has arrived, so input cut off midway never yields a
    // shortened password.
    if (secondEnd == std::string_view::npos) {
        return input;
    }
    input.password = std::string(rest.substr(0, secondEnd));
    const std::string_view last = rest.substr(secondEnd + 1);
    const std::size_t thirdEnd = last.find('\n');
    if (thirdEnd != std::string_view::npos) {
        input.userName = std::string(last.substr(0, thirdEnd));
    }
    return input;
}

RenewerInput ReadRenewerInput(int descriptor, std::chrono::milliseconds limit) {
    if (::isatty(descriptor) == 1) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    char buffer[512];
    while (text.size() < kLongestInput) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{descriptor, POLLIN, 0};
        // The check for time left comes first because poll takes a negative time-out as waiting
        // without end.
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    RenewerInput input = ParseRenewerInput(text);
    std::fill(text.begin(), text.end(), '\0');
    return input;
}
