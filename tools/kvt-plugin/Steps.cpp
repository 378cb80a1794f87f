/*
 * Turns the text of the steps into a list of Step records, and refuses the whole text at the first
 * line it can't read. ParseSteps cuts the text into lines and hands those that hold a step to
 * ParseLine, which splits the line into words, finds the step's shape in a table and lets
 * ReadArgument fill the record one word at a time. Within this path a reason travels up as a
 * string, empty for success, and ParseSteps puts the line number in front of it. Only the form is
 * checked here; no window or control is looked at.
 */
#include "Steps.h"

#include <charconv>
#include <map>

namespace kvt_plugin {

namespace {

// How long "until" and "focus" wait when the step does not say.
constexpr int kDefaultWaitSeconds = 20;

// The byte of the two hexadecimal digits at the start of the text, if they are two.
std::optional<char> HexByte(std::string_view digits) {
    unsigned int value = 0;
    if (digits.size() < 2) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
    // from_chars stops at the first character that is no digit without calling it an error, so the
    // end is checked too: "4g" reads as 4 but ends after one character and is refused.
    if (error != std::errc() || end != digits.data() + 2) {
        return std::nullopt;
    }
    return static_cast<char>(value);
}

// Splits a line into words, a quoted text being one word with its quotes; false for a quote
// left open.
bool SplitWords(std::string_view line, std::vector<std::string_view>& words) {
    // The words are views into the line, so the line's text must outlive them. After a false
    // return the vector may already hold the words before the open quote.
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            return true;
        }
        std::size_t end = at;
        if (line[at] == '"') {
            for (end = at + 1; end < line.size() && line[end] != '"'; ++end) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the text. As the last character of the line it moves the end past the size,
                // which is why the test below is >= and not ==.
                if (line[end] == '\\') {
                    ++end;
                }
            }
            if (end >= line.size()) {
                return false;
            }
            // Steps over the closing quote. What follows it without a blank becomes a word of its
            // own: "a"b gives "a" and b.
            ++end;
        } else {
            end = line.find_first_of(" \t", at);
            end = end == std::string_view::npos ? line.size() : end;
        }
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// The number must fill the whole word: "12x", "+5" and a value too large for an int are refused. A
// minus sign is read, and the minimum then decides.
std::optional<int> Number(std::string_view word, int minimum) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < minimum) {
        return std::nullopt;
    }
    return value;
}

// What each step's words after the name are: I an id, N a number, T a quoted text, L a label
// (quoted or a word), W a word, O on or off; a trailing '?' makes the last one optional.
struct Shape {
    Step::Kind kind;
    const char* arguments;
};

const std::map<std::string_view, Shape>& Shapes() {
    using K = Step::Kind;
    // Built on the first call; the keys and shapes are literals, so the views and pointers stay
    // valid. A new step must use only the letters ReadArgument has a case for, since its default
    // branch reads an unknown letter as W.
    static const std::map<std::string_view, Shape> shapes = {
        {"box", {K::Box, "L"}},        {"wait", {K::Wait, "N"}},   {"until", {K::Until, "ITN?"}},
        {"focus", {K::Focus, "IN?"}},  {"click", {K::Click, "I"}}, {"dclick", {K::DClick, "I"}},
        {"select", {K::Select, "IN"}}, {"set", {K::Set, "IT"}},    {"key", {K::Key, "T"}},
        {"check", {K::Check, "IO"}},   {"help", {K::Help, ""}},    {"close", {K::Close, ""}},
        {"shot", {K::Shot, "W"}},      {"text", {K::Text, "I"}},   {"state", {K::State, "I"}},
        {"gauge", {K::Gauge, "I"}},    {"align", {K::Align, "I"}}, {"colours", {K::Colours, "I"}},
        {"items", {K::Items, "I"}},
    };
    return shapes;
}

// Reads one argument of the shape letter into the step; the reason when it does not fit.
std::string ReadArgument(char letter, std::string_view word, Step& step) {
    switch (letter) {
    case 'I': {
        const std::optional<int> id = Number(word, -32768);
        if (!id) {
            return "not a control id: " + std::string(word);
        }
        step.id = *id;
        return {};
    }
    case 'N': {
        const std::optional<int> number = Number(word, 0);
        if (!number) {
            return "not a number: " + std::string(word);
        }
        step.number = *number;
        return {};
    }
    case 'T':
    case 'L': {
        // front() needs a word that is not empty, which SplitWords guarantees. A label without
        // quotes is taken as it stands, with no escapes undone.
        if (letter == 'L' && word.front() != '"') {
            step.text = std::string(word);
            return {};
        }
        const std::optional<std::string> text = UnquoteText(word);
        if (!text) {
            return "not a quoted text: " + std::string(word);
        }
        step.text = *text;
        return {};
    }
    case 'O':
        if (word != "on" && word != "off") {
            return "on or off, not " + std::string(word);
        }
        step.on = word == "on";
        return {};
    default: // 'W'
        // The name becomes part of a file name, so a slash, which would lead into another folder,
        // is refused.
        if (word.front() == '"' || word.find('/') != std::string_view::npos) {
            return "not a plain name: " + std::string(word);
        }
        step.text = std::string(word);
        return {};
    }
}

// The step of one line that is not empty; the reason when no step reads it.
std::string ParseLine(std::string_view line, Step& step) {
    std::vector<std::string_view> words;
    if (!SplitWords(line, words)) {
        return "a quote left open";
    }
    // front() relies on ParseSteps having skipped blank lines, so at least one word is there.
    const auto shape = Shapes().find(words.front());
    if (shape == Shapes().end()) {
        return "no step " + std::string(words.front());
    }
    step.kind = shape->second.kind;
    // Set before the arguments are read, so that seconds given in the line replace the default.
    if (step.kind == Step::Kind::Until || step.kind == Step::Kind::Focus) {
        step.number = kDefaultWaitSeconds;
    }
    const std::string_view arguments = shape->second.arguments;
    // "ITN?" has four characters, one of them the mark: at most 3 words, and 2 are enough. With 1
    // word, 1 + 1 < 3 refuses the line.
    const std::size_t optional = arguments.find('?') != std::string_view::npos ? 1 : 0;
    const std::size_t most = arguments.size() - optional;
    const std::size_t given = words.size() - 1;
    if (given > most || given + optional < most) {
        return std::string(words.front()) + " takes " + std::to_string(most) + " words";
    }
    for (std::size_t i = 0; i < given; ++i) {
        if (std::string why = ReadArgument(arguments[i], words[i + 1], step); !why.empty()) {
            return why;
        }
    }
    return {};
}

} // namespace

std::optional<std::string> UnquoteText(std::string_view quoted) {
    // The length is tested first because a lone quote would pass as both the opening and the
    // closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') {
            return std::nullopt;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // The backslash stands right before the closing quote and so escapes it, leaving the text
        // open. This test also keeps the length passed to HexByte below from going under zero.
        if (i + 2 >= quoted.size()) {
            return std::nullopt;
        }
        const char escaped = quoted[++i];
        if (escaped == '"' || escaped == '\\') {
            text += escaped;
        } else if (const std::optional<char> byte =
                       escaped == 'x' ? HexByte(quoted.substr(i + 1, quoted.size() - i - 2))
                                      : std::nullopt) {
            // HexByte sees only what lies before the closing quote. For "\x41" it gets 41 and
            // yields the byte 0x41; the index then skips both digits. With a single digit left it
            // yields nothing and the text is refused.
            text += *byte;
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

bool ParseSteps(std::string_view text, std::vector<Step>& steps, std::string& error) {
    steps.clear();
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(" \t");
        // A '#' starts a comment only as the first character after blanks; further along it counts
        // as part of a word.
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        Step step;
        step.line = lineNumber;
        step.source = std::string(line.substr(first));
        if (std::string why = ParseLine(line, step); !why.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            // No steps are left behind from a text that was refused, so a caller can't run the
            // first half of it.
            steps.clear();
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

} // namespace kvt_plugin
