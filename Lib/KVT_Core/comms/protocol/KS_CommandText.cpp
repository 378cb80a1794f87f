/*
 * Turns a block command's text and two integers into the finished command without calling printf.
 * Format walks the text once, copying literal characters and handing each conversion to
 * ParseConversion, which fills a Conversion; Convert then renders it, using Narrow for the sign
 * and magnitude and Digits for the numerals. A refusal ends the walk, and the caller's text is
 * filled only once the whole format has been accepted, so a partial command never gets out.
 */
#include "comms/protocol/KS_CommandText.h"

#include <cstdint>

namespace {

// One integer conversion as printf reads it.
struct Conversion {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    // Meaningful only when hasPrecision is set, because a "." without a number is an explicit
    // precision of 0.
    std::size_t precision = 0;
    int lengthBits = 32; // 8 for "hh", 16 for "h"
    char type = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number at pos. Numbers above the limit are refused: they could only make the
// text too long.
bool ReadNumber(const std::string& format, std::size_t& pos, std::size_t limit,
                std::size_t& number) {
    // With no digit at pos the result is 0 and a success, which is how an omitted width or a bare
    // "." is read.
    number = 0;
    while (pos < format.size() && IsDigit(format[pos])) {
        number = number * 10 + static_cast<std::size_t>(format[pos] - '0');
        // Checked after each digit, so with a limit of 59 the text "600" is refused at 60, before
        // further digits could overflow the number.
        if (number > limit) {
            return false;
        }
        ++pos;
    }
    return true;
}

// Reads the conversion after a "%" at pos (pos ends after its type letter).
bool ParseConversion(const std::string& format, std::size_t& pos, std::size_t limit,
                     Conversion& conversion) {
    // Flags come in any order and may repeat; a leading 0 is one of them, so "%04X" gives zeroPad
    // and then width 4.
    for (; pos < format.size(); ++pos) {
        const char c = format[pos];
        if (c == '-') {
            conversion.leftAlign = true;
        } else if (c == '+') {
            conversion.plusSign = true;
        } else if (c == ' ') {
            conversion.spaceSign = true;
        } else if (c == '#') {
            conversion.alternate = true;
        } else if (c == '0') {
            conversion.zeroPad = true;
        } else {
            break;
        }
    }
    if (!ReadNumber(format, pos, limit, conversion.width)) {
        return false;
    }
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        conversion.hasPrecision = true;
        if (!ReadNumber(format, pos, limit, conversion.precision)) {
            return false;
        }
    }
    // "hh" is tested before "h", which would otherwise take the first letter and leave the second
    // to be refused as a type. An "l" changes nothing, as the arguments are 32 bits wide either
    // way.
    if (format.compare(pos, 2, "hh") == 0) {
        conversion.lengthBits = 8;
        pos += 2;
    } else if (pos < format.size() && format[pos] == 'h') {
        conversion.lengthBits = 16;
        ++pos;
    } else if (pos < format.size() && format[pos] == 'l') {
        ++pos;
    }
    if (pos >= format.size()) {
        return false;
    }
    conversion.type = format[pos++];
    switch (conversion.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return true;
    default:
        return false;
    }
}

std::string Digits(std::uint32_t magnitude, unsigned base, bool upperCase) {
    const char* const digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // Runs at least once, so 0 gives "0" rather than an empty text.
    do {
        text.insert(text.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return text;
}

// The argument as the conversion's type and length see it: its sign and magnitude.
void Narrow(const Conversion& conversion, std::int32_t argument, bool& negative,
            std::uint32_t& magnitude) {
    const bool isSigned = conversion.type == 'd' || conversion.type == 'i';
    negative = false;
    if (isSigned) {
        std::int32_t value = argument;
        if (conversion.lengthBits == 8) {
            value = static_cast<std::int8_t>(argument);
        } else if (conversion.lengthBits == 16) {
            value = static_cast<std::int16_t>(argument);
        }
        negative = value < 0;
        // Negated in unsigned arithmetic, since -2147483648 has no positive counterpart in 32
        // bits; here it becomes 2147483648.
        magnitude =
            negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        return;
    }
    // Unsigned conversions reinterpret the bits: -1 prints as FFFFFFFF with %X and as FF with
    // %hhX.
    magnitude = static_cast<std::uint32_t>(argument);
    if (conversion.lengthBits == 8) {
        magnitude &= 0xFFu;
    } else if (conversion.lengthBits == 16) {
        magnitude &= 0xFFFFu;
    }
}

// The converted argument, padded to the conversion's width.
std::string Convert(const Conversion& conversion, std::int32_t argument) {
    bool negative = false;
    std::uint32_t magnitude = 0;
    Narrow(conversion, argument, negative, magnitude);

    const unsigned base = conversion.type == 'o'                               ? 8
                          : (conversion.type == 'x' || conversion.type == 'X') ? 16
                                                                               : 10;
    std::string digits;
    // As in printf, a zero with an explicit precision of 0 has no digits at all.
    if (!(conversion.hasPrecision && conversion.precision == 0 && magnitude == 0)) {
        digits = Digits(magnitude, base, conversion.type == 'X');
    }
    if (conversion.hasPrecision && digits.size() < conversion.precision) {
        digits.insert(0, conversion.precision - digits.size(), '0');
    }

    // A plain pointer: GCC 12 at -O3 wrongly sees a short string assigned here as uninitialised.
    const char* prefixText = "";
    if (conversion.type == 'd' || conversion.type == 'i') {
        prefixText = negative ? "-" : conversion.plusSign ? "+" : conversion.spaceSign ? " " : "";
    } else if (conversion.alternate && conversion.type == 'o') {
        // The octal form only needs a leading 0, so none is added where the value or the precision
        // already gave one.
        if (digits.empty() || digits[0] != '0') {
            digits.insert(digits.begin(), '0');
        }
    } else if (conversion.alternate && base == 16 && magnitude != 0) {
        prefixText = conversion.type == 'X' ? "0X" : "0x";
    }
    const std::string prefix(prefixText);

    const std::size_t used = prefix.size() + digits.size();
    if (used >= conversion.width) {
        return prefix + digits;
    }
    const std::size_t fill = conversion.width - used;
    if (conversion.leftAlign) {
        return prefix + digits + std::string(fill, ' ');
    }
    // A precision switches the 0 flag off, and "-" has already won over it. The zeros go between
    // sign and digits: -5 gives "-005" with %04d, but two blanks and "-5" with %4d.
    if (conversion.zeroPad && !conversion.hasPrecision) {
        return prefix + std::string(fill, '0') + digits;
    }
    return std::string(fill, ' ') + prefix + digits;
}

} // namespace

bool KS_CommandText::Format(const std::string& format, std::int32_t first, std::int32_t second,
                            std::string& text, std::size_t maxLength) {
    text.clear();
    const std::int32_t arguments[] = {first, second};
    std::size_t argumentsUsed = 0;
    std::string result;
    for (std::size_t pos = 0; pos < format.size();) {
        const char c = format[pos++];
        if (c != '%') {
            result += c;
        } else if (pos < format.size() && format[pos] == '%') {
            result += '%';
            ++pos;
        } else {
            Conversion conversion;
            // Tested before parsing, because a third conversion has no argument left.
            if (argumentsUsed == 2 || !ParseConversion(format, pos, maxLength, conversion)) {
                return false;
            }
            result += Convert(conversion, arguments[argumentsUsed++]);
        }
        // Checked after each piece, and width and precision are bounded by maxLength too, so the
        // result stays small whatever the text asks for.
        if (result.size() > maxLength) {
            return false;
        }
    }
    text = result;
    return true;
}
