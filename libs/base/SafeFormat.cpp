/*
 * Fills the directives of a printf-style text with the caller's values and returns a new string.
 * Numbers and Texts both hand WalkPrintfText a callback; the walker has ReadDirective parse what
 * follows a '%', and the callback either appends the value or refuses, in which case the '%' is
 * copied. The callback holds the index of the next argument, so a refused directive uses none up.
 * Numbered has a simpler loop of its own for %1 to %9. Filled values go straight to the output,
 * which is not scanned again, so a '%' inside an argument stays plain text.
 */
#include "SafeFormat.h"

#include <charconv>
#include <optional>

namespace SafeFormat {
namespace {

// A printf directive as written: flags, width, precision and the conversion letter.
struct Directive {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    unsigned width = 0;
    // Unset and zero differ: a 0 prints as "0" under "%d" but as nothing under "%.0d". A '.' with
    // no digits after it counts as zero.
    std::optional<unsigned> precision;
    char conversion = 0;
    std::size_t length = 0; // characters from the '%' to the conversion, both included
};

// Compares in the text's own character type, so it works for wchar_t and does not depend on the
// locale.
template <class Char> bool IsDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

// Digits up to kMostWidth; false when there are more.
template <class Char>
bool ReadCount(std::basic_string_view<Char> text, std::size_t& position, unsigned& count) {
    count = 0;
    while (position < text.size() && IsDigit(text[position])) {
        count = count * 10 + static_cast<unsigned>(text[position] - Char('0'));
        // Tested after each digit, so count is at most 256 before the next step and 2569 after it;
        // a digit run of any length cannot overflow it.
        if (count > kMostWidth) {
            return false;
        }
        ++position;
    }
    // No digits at all is a success with a count of 0, which is how a missing width is read.
    return true;
}

// The directive at the '%' at `start`, or nothing when it is no directive this code reads.
template <class Char>
std::optional<Directive> ReadDirective(std::basic_string_view<Char> text, std::size_t start) {
    Directive directive;
    std::size_t position = start + 1;
    // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so "%05d" gives
    // zeroPad and a width of 5.
    for (; position < text.size(); ++position) {
        const Char c = text[position];
        if (c == Char('-')) {
            directive.leftAlign = true;
        } else if (c == Char('+')) {
            directive.plusSign = true;
        } else if (c == Char(' ')) {
            directive.spaceSign = true;
        } else if (c == Char('#')) {
            directive.alternate = true;
        } else if (c == Char('0')) {
            directive.zeroPad = true;
        } else {
            break;
        }
    }
    if (!ReadCount(text, position, directive.width)) {
        return std::nullopt;
    }
    if (position < text.size() && text[position] == Char('.')) {
        ++position;
        unsigned precision = 0;
        if (!ReadCount(text, position, precision)) {
            return std::nullopt;
        }
        directive.precision = precision;
    }
    // The conversion must be printable ASCII, so the cast to char below keeps its value for wide
    // texts too. Length modifiers are not parsed: "%ld" yields the conversion 'l', which neither
    // callback accepts, so it stays in the text.
    if (position >= text.size() || text[position] < Char(0x21) || text[position] > Char(0x7E)) {
        return std::nullopt;
    }
    directive.conversion = static_cast<char>(text[position]);
    directive.length = position - start + 1;
    return directive;
}

// Widens character by character, which is right for ASCII only; the callers here pass signs,
// prefixes and digits.
template <class Char> void Append(std::basic_string<Char>& out, std::string_view ascii) {
    for (const char c : ascii) {
        out.push_back(static_cast<Char>(c));
    }
}

template <class Char> void Pad(std::basic_string<Char>& out, std::size_t count, char fill) {
    out.append(count, static_cast<Char>(fill));
}

bool IsNumberConversion(char conversion) {
    return conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' ||
           conversion == 'X' || conversion == 'o';
}

// The number as printf prints an int under the directive.
template <class Char>
void AppendNumber(std::basic_string<Char>& out, const Directive& directive, std::int32_t number) {
    const char conversion = directive.conversion;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const bool negative = isSigned && number < 0;
    // The magnitude of a signed number, or the unsigned reading of its bits.
    std::uint32_t magnitude = static_cast<std::uint32_t>(number);
    if (negative) {
        // Negated as unsigned because the lowest int has no positive counterpart: -2147483648
        // becomes the magnitude 2147483648.
        magnitude = 0u - magnitude;
    }
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    // The longest result is 11 octal digits for 32 bits, so to_chars cannot run out of room and
    // its error code needs no test.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base).ptr;
    std::string digits(buffer, end);
    if (conversion == 'X') {
        for (char& c : digits) {
            c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (directive.precision) {
        // Precision is the least number of digits, filled up with zeros; a zero under precision 0
        // has no digits, as in printf.
        if (*directive.precision == 0 && magnitude == 0) {
            digits.clear();
        } else if (digits.size() < *directive.precision) {
            digits.insert(0, *directive.precision - digits.size(), '0');
        }
    }
    std::string prefix;
    if (negative) {
        prefix = "-";
    } else if (isSigned && directive.plusSign) {
        prefix = "+";
    } else if (isSigned && directive.spaceSign) {
        prefix = " ";
    }
    // The prefix is kept apart from the digits so that zero padding can go between them: "%#06x"
    // with 255 gives 0x00ff. A zero gets no 0x.
    if (directive.alternate && magnitude != 0 && base == 16) {
        prefix += conversion == 'X' ? "0X" : "0x";
    }
    // Runs after the precision, whose zeros may already supply the leading 0: 8 under "%#.3o" is
    // 010, not 0010. Under "%#.0o" a zero has lost its digits and gets its single 0 back here.
    if (directive.alternate && base == 8 && (digits.empty() || digits.front() != '0')) {
        digits.insert(0, "0");
    }
    const std::size_t used = prefix.size() + digits.size();
    const std::size_t padding = directive.width > used ? directive.width - used : 0;
    // The order of the cases matters: '-' overrides '0', and a precision cancels '0'. With -42,
    // "%05d" gives "-0042" while "%05.3d" gives " -042".
    if (directive.leftAlign) {
        Append(out, prefix);
        Append(out, digits);
        Pad(out, padding, ' ');
    } else if (directive.zeroPad && !directive.precision) {
        Append(out, prefix);
        Pad(out, padding, '0');
        Append(out, digits);
    } else {
        Pad(out, padding, ' ');
        Append(out, prefix);
        Append(out, digits);
    }
}

template <class Char>
void AppendText(std::basic_string<Char>& out, const Directive& directive,
                std::basic_string_view<Char> text) {
    // Precision cuts the text before the width is applied, so "%5.2s" with "abc" gives three
    // blanks and "ab". Both count Char units.
    if (directive.precision && text.size() > *directive.precision) {
        text = text.substr(0, *directive.precision);
    }
    const std::size_t padding = directive.width > text.size() ? directive.width - text.size() : 0;
    if (!directive.leftAlign) {
        Pad(out, padding, ' ');
    }
    out.append(text);
    if (directive.leftAlign) {
        Pad(out, padding, ' ');
    }
}

// Walks a printf-style text: "%%" gives '%'; a directive that `fill` takes is replaced by what it
// appends; any other '%' is copied and the walk goes on after it.
template <class Char, class Fill>
std::basic_string<Char> WalkPrintfText(std::basic_string_view<Char> text, Fill fill) {
    std::basic_string<Char> out;
    std::size_t position = 0;
    while (position < text.size()) {
        const Char c = text[position];
        if (c != Char('%')) {
            out.push_back(c);
            ++position;
        } else if (position + 1 < text.size() && text[position + 1] == Char('%')) {
            out.push_back(c);
            position += 2;
        } else if (const auto directive = ReadDirective(text, position);
                   directive && fill(out, *directive)) {
            position += directive->length;
        } else {
            // Only the '%' is copied and the walk resumes at the next character, so a directive
            // further on is still found: Numbers turns "%5%d" with 7 into "%57".
            out.push_back(c);
            ++position;
        }
    }
    return out;
}

} // namespace

template <class Char>
std::basic_string<Char> Numbers(std::basic_string_view<Char> text,
                                std::span<const std::int32_t> numbers) {
    std::size_t next = 0;
    return WalkPrintfText(text, [&](std::basic_string<Char>& out, const Directive& directive) {
        // Refusing leaves next where it is, so "%s %d" with the single number 7 becomes "%s 7".
        if (!IsNumberConversion(directive.conversion) || next >= numbers.size()) {
            return false;
        }
        AppendNumber(out, directive, numbers[next++]);
        return true;
    });
}

template <class Char>
std::basic_string<Char> Texts(std::basic_string_view<Char> text,
                              std::span<const std::basic_string_view<Char>> texts) {
    std::size_t next = 0;
    return WalkPrintfText(text, [&](std::basic_string<Char>& out, const Directive& directive) {
        // Of the flags only '-' is accepted for a text; "%05s" is left as written and its argument
        // goes to the next directive that fits.
        const bool onlyAlignment = !directive.plusSign && !directive.spaceSign &&
                                   !directive.alternate && !directive.zeroPad;
        if (directive.conversion != 's' || !onlyAlignment || next >= texts.size()) {
            return false;
        }
        AppendText(out, directive, texts[next++]);
        return true;
    });
}

template <class Char>
std::basic_string<Char> Numbered(std::basic_string_view<Char> text,
                                 std::span<const std::basic_string_view<Char>> arguments) {
    std::basic_string<Char> out;
    std::size_t position = 0;
    while (position < text.size()) {
        const Char c = text[position];
        // One digit is read, so "%10" is the first argument followed by a 0. A "%%1" keeps its
        // first '%' and has the %1 after it filled.
        const bool place = c == Char('%') && position + 1 < text.size() &&
                           text[position + 1] >= Char('1') && text[position + 1] <= Char('9');
        const std::size_t index =
            place ? static_cast<std::size_t>(text[position + 1] - Char('1')) : 0;
        if (place && index < arguments.size()) {
            out.append(arguments[index]);
            position += 2;
        } else {
            out.push_back(c);
            ++position;
        }
    }
    return out;
}

// The header only declares these templates, so the character types other files can link against
// are the ones instantiated here.
template std::string Numbers<char>(std::string_view, std::span<const std::int32_t>);
template std::wstring Numbers<wchar_t>(std::wstring_view, std::span<const std::int32_t>);
template std::string Texts<char>(std::string_view, std::span<const std::string_view>);
template std::wstring Texts<wchar_t>(std::wstring_view, std::span<const std::wstring_view>);
template std::string Numbered<char>(std::string_view, std::span<const std::string_view>);
template std::wstring Numbered<wchar_t>(std::wstring_view, std::span<const std::wstring_view>);

} // namespace SafeFormat
