/*
 * Converts attribute values and numeric element content between XML text and packed binary, and
 * escapes text for output. For an attribute, the storage size is checked first, the text is then
 * cut into tokens, and TagValue_ParseToken picks the parser for the type's kind, which fills one
 * value slot; formatting runs the same path backwards. A list is stored as a 16-bit count, a
 * 16-bit capacity and then its items, and a range item as its low and high value side by side.
 * Slots are read and written with memcpy because nothing here guarantees their alignment. No state
 * is kept between calls, and the formatting and content functions turn a failed allocation into
 * false.
 */
#include "services/xml/TagTreeValue.h"

#include "services/xml/TagTreePrivate.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Both sizes include the closing zero, so 63 and 127 characters can be kept.
constexpr std::size_t kShortTextSize = 64;
constexpr std::size_t kLongTextSize = 128;

// Every attribute of a read asks for these sizes, so they are inlined here.
inline std::size_t ValueSizeOf(uint32_t kind) {
    switch (kind) {
    case TAG_KIND_ID:
    case TAG_KIND_TEXT64:
        return kShortTextSize;
    case TAG_KIND_TEXT128:
        return kLongTextSize;
    case TAG_KIND_DOUBLE:
        return sizeof(double);
    case TAG_KIND_S8:
    case TAG_KIND_U8:
        return 1;
    case TAG_KIND_S16:
    case TAG_KIND_U16:
        return 2;
    case TAG_KIND_S32:
    case TAG_KIND_U32:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one value, or of a low and high value for a range type.
inline std::size_t ItemSize(const TAG_VALTYPE_T& type) {
    return ValueSizeOf(type.kind) * (type.range != 0 ? 2 : 1);
}

// The 4 bytes are a list's header, the count and the capacity. A list of up to 8 ranges of 16-bit
// numbers takes 4 + (2 * 2) * 8 = 36 bytes.
inline std::size_t StorageSizeOf(const TAG_VALTYPE_T& type) {
    const std::size_t item = ItemSize(type);
    return type.listCapacity == 0 ? item : 4 + item * type.listCapacity;
}

// Whether a symbolic name is the token, without measuring the name's fixed field first.
bool IsName(const char (&name)[kTagNameSize], std::string_view token) {
    // The size test comes first, so that the comparison stays inside the name's field.
    if (token.size() > kTagNameSize || std::memcmp(name, token.data(), token.size()) != 0) {
        return false;
    }
    // The name must end where the token ends: the token "AB" matches the first two characters of
    // "ABC" but is refused here. A name that fills its whole field has no closing zero to look at.
    return token.size() == kTagNameSize || name[token.size()] == '\0';
}

// Whether the token holds the symbolic name anywhere. Flag names are mostly one letter, which
// is looked for without measuring the name's field.
bool HoldsName(std::string_view token, const char (&name)[kTagNameSize]) {
    // The callers stop at a row with an empty name, so name[0] is a real character here.
    if (name[1] == '\0') {
        for (const char c : token) {
            if (c == name[0]) {
                return true;
            }
        }
        return false;
    }
    return token.find(TagTree_NameOf(name)) != std::string_view::npos;
}

// This set is wider than IsXmlSpace by the vertical tab and form feed. It applies to blanks before
// a number in an attribute, the other one to the gaps between numbers in element content.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int DigitValue(char c, unsigned radix) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // A digit too large for the radix is no digit at all: 'A' gives 10 in radix 16 but -1 in radix
    // 10.
    return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

// Returns the length of the run, not the position of its end.
std::size_t RunOfLettersAndDigits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && IsLetterOrDigit(text[end])) {
        ++end;
    }
    return end - from;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size() && IsBlank(text[position])) {
        ++position;
    }
    return position;
}

// The value of the leading digits of text in the radix, stopping at the first non-digit.
// Nothing when there is no digit or the value exceeds 32 bits.
std::optional<uint32_t> LeadingUnsigned(std::string_view text, unsigned radix) {
    uint64_t value = 0;
    std::size_t position = 0;
    for (; position < text.size(); ++position) {
        const int digit = DigitValue(text[position], radix);
        if (digit < 0) {
            break;
        }
        // The value is at most 32 bits before this line, so the 64-bit product cannot overflow and
        // the test below sees the true number.
        value = value * radix + static_cast<unsigned>(digit);
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    if (position == 0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

uint32_t KindMaximum(uint32_t kind) {
    switch (kind) {
    case TAG_KIND_U8:
        return UINT8_MAX;
    case TAG_KIND_U16:
        return UINT16_MAX;
    default:
        return UINT32_MAX;
    }
}

// The caller has to check the value against KindMaximum first, since the casts drop the higher
// bits silently.
void StoreUnsigned(uint32_t kind, uint32_t value, uint8_t* slot) {
    if (kind == TAG_KIND_U8) {
        const uint8_t narrow = static_cast<uint8_t>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
    } else if (kind == TAG_KIND_U16) {
        const uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
    } else {
        std::memcpy(slot, &value, sizeof value);
    }
}

uint32_t LoadUnsigned(uint32_t kind, const uint8_t* slot) {
    if (kind == TAG_KIND_U8) {
        return slot[0];
    }
    if (kind == TAG_KIND_U16) {
        uint16_t value = 0;
        std::memcpy(&value, slot, sizeof value);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

bool ParseText(std::size_t slotSize, std::string_view token, uint8_t* slot, std::size_t* consumed) {
    // Longer text is cut, not refused, and the last byte stays free for the zero. Clearing the
    // whole slot also removes what a longer earlier text left behind. In a list, an item that was
    // cut fails afterwards, because the next unused character is not a comma.
    const std::size_t kept = std::min(token.size(), slotSize - 1);
    std::memset(slot, 0, slotSize);
    std::memcpy(slot, token.data(), kept);
    *consumed = kept;
    return true;
}

bool ParseDouble(std::string_view token, uint8_t* slot, std::size_t* consumed) {
    std::size_t position = SkipBlanks(token);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // It does not depend on the locale, which keeps the point as the decimal separator.
    if (position < token.size() && token[position] == '+') {
        ++position;
    }
    double value = 0.0;
    const char* first = token.data() + position;
    const auto result = std::from_chars(first, token.data() + token.size(), value);
    if (result.ec != std::errc{}) {
        return false;
    }
    std::memcpy(slot, &value, sizeof value);
    *consumed = RunOfLettersAndDigits(token, 0);
    return true;
}

bool ParseSigned(const TAG_VALTYPE_T& type, std::string_view token, uint8_t* slot,
                 std::size_t* consumed) {
    // Signed values exist in decimal only; FormatSigned has the same restriction.
    if (type.radix != 10) {
        return false;
    }
    std::size_t position = SkipBlanks(token);
    bool negative = false;
    if (position < token.size() && (token[position] == '-' || token[position] == '+')) {
        negative = token[position] == '-';
        ++position;
    }
    const std::optional<uint32_t> magnitude = LeadingUnsigned(token.substr(position), 10);
    if (!magnitude) {
        return false;
    }
    // The sign is applied in 64 bits, so that "-2147483648" works: its magnitude does not fit a
    // signed 32-bit number, but the negated value does.
    const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : *magnitude;
    int64_t low = INT32_MIN;
    int64_t high = INT32_MAX;
    if (type.kind == TAG_KIND_S8) {
        low = INT8_MIN;
        high = INT8_MAX;
    } else if (type.kind == TAG_KIND_S16) {
        low = INT16_MIN;
        high = INT16_MAX;
    }
    // The range is tested before narrowing: "200" for an 8-bit type is refused rather than stored
    // as -56.
    if (value < low || value > high) {
        return false;
    }
    if (type.kind == TAG_KIND_S8) {
        const int8_t narrow = static_cast<int8_t>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
    } else if (type.kind == TAG_KIND_S16) {
        const int16_t narrow = static_cast<int16_t>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
    } else {
        const int32_t narrow = static_cast<int32_t>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
    }
    *consumed = RunOfLettersAndDigits(token, 0);
    return true;
}

// The two failures differ for a type with names: ParseUnsigned turns kNone into the value 0, while
// kInvalid fails the conversion.
enum class NumberScan { kFound, kNone, kInvalid };

// A number by the type's radix: decimal after optional blanks, or hexadecimal after "0x".
// A sign or a value beyond 32 bits is invalid, not merely absent.
NumberScan ScanNumber(const TAG_VALTYPE_T& type, std::string_view token, uint32_t* value,
                      std::size_t* consumed) {
    if (type.radix == 10) {
        const std::size_t position = SkipBlanks(token);
        if (position < token.size() && (token[position] == '-' || token[position] == '+')) {
            return NumberScan::kInvalid;
        }
        if (position == token.size() || DigitValue(token[position], 10) < 0) {
            return NumberScan::kNone;
        }
        // The digits in one walk: their value, at most 32 bits.
        uint64_t number = 0;
        // The end of the digits is kept because letters directly behind them are used up too:
        // "12ab" gives the value 12 and uses 4 characters.
        std::size_t end = position;
        for (; end < token.size() && token[end] >= '0' && token[end] <= '9'; ++end) {
            number = number * 10 + static_cast<unsigned>(token[end] - '0');
            if (number > UINT32_MAX) {
                return NumberScan::kInvalid;
            }
        }
        // Leading blanks are read but not used up, so a blank after a list's comma fails it.
        *value = static_cast<uint32_t>(number);
        *consumed = position == 0 ? end - position + RunOfLettersAndDigits(token, end)
                                  : RunOfLettersAndDigits(token, 0);
        return NumberScan::kFound;
    }
    if (type.radix == 16) {
        // The prefix must be a lower-case "0x" followed by a hexadecimal digit; "1F" or "0X1F"
        // counts as no number.
        if (token.size() < 3 || token[0] != '0' || token[1] != 'x' ||
            DigitValue(token[2], 16) < 0) {
            return NumberScan::kNone;
        }
        // One digit is known to be there, so an empty result can only mean more than 32 bits.
        // "0x1F" gives 31 and uses 4 characters.
        const std::optional<uint32_t> number = LeadingUnsigned(token.substr(2), 16);
        if (!number) {
            return NumberScan::kInvalid;
        }
        *value = *number;
        *consumed = 2 + RunOfLettersAndDigits(token, 2);
        return NumberScan::kFound;
    }
    return NumberScan::kNone;
}

bool ParseUnsigned(const TAG_VALTYPE_T& type, std::string_view token, uint8_t* slot,
                   std::size_t* consumed) {
    uint32_t value = 0;
    bool found = false;
    // Flag names are looked for anywhere in the token and their values are combined, so order and
    // separators do not matter. With R = 1 and W = 2, "RW" and "W R" both give 3. A token without
    // a known name gives 0 and is not tried as a number.
    if (type.names != nullptr && type.flagSet != 0) {
        for (const TAG_ENUM_T* row = type.names; row->name[0] != '\0'; ++row) {
            if (HoldsName(token, row->name)) {
                value |= row->value;
            }
        }
        *consumed = token.size();
        found = true;
    } else if (type.names != nullptr) {
        // A single name has to match the whole token, and the first matching row wins. A token
        // that is no name may still be a number, which is how a value without a name is read back.
        for (const TAG_ENUM_T* row = type.names; row->name[0] != '\0'; ++row) {
            if (IsName(row->name, token)) {
                value = row->value;
                *consumed = token.size();
                found = true;
                break;
            }
        }
    }
    if (!found) {
        switch (ScanNumber(type, token, &value, consumed)) {
        case NumberScan::kFound:
            found = true;
            break;
        case NumberScan::kInvalid:
            return false;
        case NumberScan::kNone:
            break;
        }
    }
    // For a single value the fallback to 0 succeeds. In a list, the text left unused stands where
    // a comma is required, so the list fails.
    if (!found) {
        // A type with names reads anything else as 0 without using up the text.
        if (type.names == nullptr) {
            return false;
        }
        value = 0;
        *consumed = 0;
    }
    // Applies to names and numbers alike: 300 is refused for an 8-bit type, whether it was written
    // as a number or came from a table row.
    if (value > KindMaximum(type.kind)) {
        return false;
    }
    StoreUnsigned(type.kind, value, slot);
    return true;
}

// Writes from the start of the buffer. Hexadecimal numbers are padded to the full width of the
// kind: 10 becomes "0x0A", "0x000A" or "0x0000000A".
void AppendUnsignedByRadix(uint32_t kind, uint32_t value, char* buffer, std::size_t size,
                           uint16_t radix) {
    if (radix == 10) {
        std::snprintf(buffer, size, "%" PRIu32, value);
    } else if (kind == TAG_KIND_U8) {
        std::snprintf(buffer, size, "0x%.2" PRIX32, value);
    } else if (kind == TAG_KIND_U16) {
        std::snprintf(buffer, size, "0x%.4" PRIX32, value);
    } else {
        std::snprintf(buffer, size, "0x%.8" PRIX32, value);
    }
}

bool FormatUnsigned(const TAG_VALTYPE_T& type, const uint8_t* slot, std::string* text) {
    const uint32_t value = LoadUnsigned(type.kind, slot);
    if (type.names != nullptr && type.flagSet != 0) {
        text->clear();
        // A row is written when it shares at least one bit with the value, so a row of several
        // bits appears even if just one of them is set. Bits that no row covers are lost in the
        // text, and a value of 0 gives an empty text.
        for (const TAG_ENUM_T* row = type.names; row->name[0] != '\0'; ++row) {
            if ((row->value & value) != 0) {
                text->append(TagTree_NameOf(row->name));
            }
        }
        return true;
    }
    if (type.names != nullptr) {
        // When rows share a value, the first one gives the name. A value without a row is written
        // as a number below, which ParseUnsigned accepts in place of a name.
        for (const TAG_ENUM_T* row = type.names; row->name[0] != '\0'; ++row) {
            if (row->value == value) {
                text->assign(TagTree_NameOf(row->name));
                return true;
            }
        }
    }
    if (type.radix != 10 && type.radix != 16) {
        return false;
    }
    char buffer[16];
    AppendUnsignedByRadix(type.kind, value, buffer, sizeof buffer, type.radix);
    text->assign(buffer);
    return true;
}

bool FormatSigned(const TAG_VALTYPE_T& type, const uint8_t* slot, std::string* text) {
    if (type.radix != 10) {
        return false;
    }
    // The narrow kinds go through a variable of their own size, so that the sign is carried into
    // the 32 bits.
    int32_t value = 0;
    if (type.kind == TAG_KIND_S8) {
        int8_t narrow = 0;
        std::memcpy(&narrow, slot, sizeof narrow);
        value = narrow;
    } else if (type.kind == TAG_KIND_S16) {
        int16_t narrow = 0;
        std::memcpy(&narrow, slot, sizeof narrow);
        value = narrow;
    } else {
        std::memcpy(&value, slot, sizeof value);
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%" PRId32, value);
    text->assign(buffer);
    return true;
}

bool FormatDouble(const uint8_t* slot, std::string* text) {
    double value = 0.0;
    std::memcpy(&value, slot, sizeof value);
    // Fixed notation of the largest double takes 309 digits before the point.
    char buffer[400];
    // Three decimals are written whatever the value, so reading the text back may not give the
    // same double: 1.23456 becomes "1.235" and 0.0004 becomes "0.000".
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (error != std::errc{}) {
        return false;
    }
    text->assign(buffer, end);
    return true;
}

// The next token from position: up to the end, and for a list up to ",", for a range up to
// "-"; at most kTagTokenMax characters.
std::string_view TakeToken(std::string_view text, std::size_t position, bool list, bool range) {
    // A separator at the position itself gives an empty token, which ConvertAttributeText takes as
    // the end of the items.
    std::size_t end = position;
    while (end < text.size() && end - position < kTagTokenMax) {
        const char c = text[end];
        if ((list && c == ',') || (range && c == '-')) {
            break;
        }
        ++end;
    }
    return text.substr(position, end - position);
}

// Fills the storage item by item; the caller has checked that it is large enough. Values converted
// before a failure stay in the storage, so its content counts only when true is returned.
bool ConvertAttributeText(const TAG_VALTYPE_T& type, std::string_view text, uint8_t* storage) {
    const bool list = type.listCapacity != 0;
    const bool range = type.range != 0;
    if (!list && !range) {
        // One value: its token is the text's start, and nothing after it is looked at.
        const std::string_view token = text.substr(0, kTagTokenMax);
        std::size_t consumed = 0;
        // An empty text succeeds and leaves the storage untouched, so whatever it held before
        // remains the value.
        return token.empty() || TagValue_ParseToken(type, token, storage, &consumed);
    }
    const std::size_t valueSize = ValueSizeOf(type.kind);
    const std::size_t itemSize = ItemSize(type);
    uint8_t* items = storage;
    if (list) {
        // The header is written before the first item, so that an empty text leaves a valid list
        // of no items.
        const uint16_t none = 0;
        std::memcpy(storage, &none, sizeof none);
        std::memcpy(storage + 2, &type.listCapacity, sizeof type.listCapacity);
        items = storage + 4;
    }
    uint16_t count = 0;
    std::size_t position = 0;
    for (;;) {
        const std::string_view token = TakeToken(text, position, list, range);
        // Ends the list without an error, also behind a comma: "1,2," gives two items, and "1,,3"
        // gives one.
        if (token.empty()) {
            return true;
        }
        uint8_t* slot = items + static_cast<std::size_t>(count) * itemSize;
        std::size_t consumed = 0;
        if (!TagValue_ParseToken(type, token, slot, &consumed)) {
            return false;
        }
        // Moves by what the parser used, not by the token's length, so leftovers of an item show
        // up at the comma test below.
        position += consumed;
        if (range) {
            // For "3-7" the low token is "3" and the high token "7". A single "5" is parsed a
            // second time into the high slot, which gives the range 5 to 5.
            if (position < text.size() && text[position] == '-') {
                ++position;
                const std::string_view high = TakeToken(text, position, list, range);
                if (high.empty() || !TagValue_ParseToken(type, high, slot + valueSize, &consumed)) {
                    return false;
                }
                // The high token is passed over as a whole, so text behind its number, such as the
                // blank in "1-5 ,8", does not fail the list.
                position += high.size();
            } else if (!TagValue_ParseToken(type, token, slot + valueSize, &consumed)) {
                return false;
            }
        }
        ++count;
        if (list) {
            // The count is stored after each finished item, so it covers complete items even if a
            // later one fails.
            std::memcpy(storage, &count, sizeof count);
        }
        // A full list ends with success and the rest of the text is ignored: with room for 2
        // items, "1,2,3" stores 1 and 2. This also keeps the next slot inside the storage.
        if (position >= text.size() || !list || count == type.listCapacity) {
            return true;
        }
        if (text[position] != ',') {
            return false;
        }
        ++position;
    }
}

bool FormatItem(const TAG_VALTYPE_T& type, const uint8_t* slot, std::string* text) {
    if (!TagValue_FormatValue(type, slot, text)) {
        return false;
    }
    if (type.range == 0) {
        return true;
    }
    std::string high;
    if (!TagValue_FormatValue(type, slot + TagValue_ValueSize(type), &high)) {
        return false;
    }
    // The texts are compared, not the values: 5 to 5 is written as "5", and two doubles that
    // differ only after the third decimal are written as one number. A single number reads back as
    // a range with equal ends.
    if (high != *text) {
        text->push_back('-');
        text->append(high);
    }
    return true;
}

bool FormatAttributeText(const TAG_VALTYPE_T& type, const uint8_t* storage, std::string* text) {
    text->clear();
    if (type.listCapacity == 0) {
        return FormatItem(type, storage, text);
    }
    // Just the count is taken from the stored header; the room for items comes from the type, not
    // from the stored capacity.
    uint16_t count = 0;
    std::memcpy(&count, storage, sizeof count);
    // A count beyond the type's room would read past the attribute's storage.
    count = std::min(count, type.listCapacity);
    const std::size_t itemSize = ItemSize(type);
    std::string item;
    for (uint16_t index = 0; index < count; ++index) {
        if (!FormatItem(type, storage + 4 + index * itemSize, &item)) {
            return false;
        }
        if (index != 0) {
            text->push_back(',');
        }
        text->append(item);
    }
    return true;
}

bool IsHexContent(uint32_t contentType) {
    return contentType == TAG_CONTENT_HEX_BYTES || contentType == TAG_CONTENT_HEX_WORDS_BE ||
           contentType == TAG_CONTENT_HEX_WORDS_LE;
}

bool IsBigEndianContent(uint32_t contentType) {
    return contentType == TAG_CONTENT_HEX_WORDS_BE || contentType == TAG_CONTENT_DEC_WORDS_BE;
}

// Relies on the numeric content types having consecutive values from the hexadecimal bytes to the
// little-endian decimal words.
bool IsNumericContent(uint32_t contentType) {
    return contentType >= TAG_CONTENT_HEX_BYTES && contentType <= TAG_CONTENT_DEC_WORDS_LE;
}

// Reads numbers separated by XML white space, without a "0x" prefix. As big-endian words, "1234
// ABCD" gives the bytes 12 34 AB CD; as little-endian words, 34 12 CD AB. After a failure, the
// vector still holds the numbers before the bad one.
bool ConvertContentText(uint32_t contentType, std::string_view text, std::vector<uint8_t>* bytes) {
    const unsigned radix = IsHexContent(contentType) ? 16 : 10;
    const bool words = TagTree_IsWordContent(contentType);
    const uint32_t maximum = words ? UINT16_MAX : UINT8_MAX;
    bytes->clear();
    std::size_t position = 0;
    for (;;) {
        while (position < text.size() && IsXmlSpace(text[position])) {
            ++position;
        }
        if (position == text.size()) {
            return true;
        }
        const std::size_t length = RunOfLettersAndDigits(text, position);
        // A length of 0 means a character that is neither space, letter nor digit, such as a
        // comma. Five characters are enough for 65535 and keep the sum within 32 bits; leading
        // zeros count, so "000001" is refused.
        if (length == 0 || length > 5) {
            return false;
        }
        uint32_t value = 0;
        for (std::size_t index = position; index < position + length; ++index) {
            const int digit = DigitValue(text[index], radix);
            if (digit < 0) {
                return false;
            }
            value = value * radix + static_cast<unsigned>(digit);
        }
        // Catches numbers that are short enough but too large, such as "256" for a byte or "10000"
        // for a hexadecimal word.
        if (value > maximum) {
            return false;
        }
        position += length;
        if (!words) {
            bytes->push_back(static_cast<uint8_t>(value));
        } else if (IsBigEndianContent(contentType)) {
            bytes->push_back(static_cast<uint8_t>(value >> 8));
            bytes->push_back(static_cast<uint8_t>(value));
        } else {
            bytes->push_back(static_cast<uint8_t>(value));
            bytes->push_back(static_cast<uint8_t>(value >> 8));
        }
    }
}

void AppendNumber(uint32_t contentType, uint32_t value, std::string* text) {
    // The widest number has 5 digits, so it fits with its zero. Decimal numbers are padded with
    // blanks to line up in columns, which ConvertContentText skips when reading.
    char buffer[8];
    switch (contentType) {
    case TAG_CONTENT_HEX_BYTES:
        std::snprintf(buffer, sizeof buffer, "%.2" PRIX32, value);
        break;
    case TAG_CONTENT_DEC_BYTES:
        std::snprintf(buffer, sizeof buffer, "%3" PRIu32, value);
        break;
    case TAG_CONTENT_HEX_WORDS_BE:
    case TAG_CONTENT_HEX_WORDS_LE:
        std::snprintf(buffer, sizeof buffer, "%.4" PRIX32, value);
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "%5" PRIu32, value);
        break;
    }
    text->append(buffer);
}

void AppendLineBreak(uint16_t tabs, std::string* text) {
    text->push_back('\n');
    text->append(tabs, '\t');
}

bool FormatContentText(uint32_t contentType, const uint8_t* bytes, std::size_t length,
                       uint16_t depth, std::string* text) {
    text->clear();
    const bool words = TagTree_IsWordContent(contentType);
    // Words need an even number of bytes, because the loop below reads two at a time.
    if (!IsNumericContent(contentType) || (words && length % 2 != 0)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    // A line holds 32 bytes, which is 32 numbers for bytes and 16 for words.
    constexpr std::size_t kBytesPerLine = 32;
    const std::size_t step = words ? 2 : 1;
    AppendLineBreak(depth, text);
    for (std::size_t position = 0; position < length; position += step) {
        uint32_t value = bytes[position];
        if (words) {
            value = IsBigEndianContent(contentType)
                        ? (static_cast<uint32_t>(bytes[position]) << 8) | bytes[position + 1]
                        : (static_cast<uint32_t>(bytes[position + 1]) << 8) | bytes[position];
        }
        AppendNumber(contentType, value, text);
        const std::size_t used = position + step;
        // A separator is written only between numbers, so nothing trails the last one.
        if (used < length) {
            if (used % kBytesPerLine == 0) {
                AppendLineBreak(depth, text);
            } else {
                text->push_back(' ');
            }
        }
    }
    // Puts what follows the content on a line of its own, one tab further left. With 40 bytes, the
    // second line holds 8 and this break follows; a length that is a multiple of 32 gets none. The
    // test for depth 0 keeps the tab count from wrapping to 65535.
    if (length % kBytesPerLine != 0) {
        AppendLineBreak(depth > 0 ? depth - 1 : 0, text);
    }
    return true;
}

// XML carries every ISO-8859-1 character but the control characters other than tab, line feed
// and carriage return; not even a character reference can stand for those.
bool IsXmlCharacter(char c) {
    // A plain char may be signed; without the cast, characters from 0x80 up would be negative and
    // fail the comparison with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r';
}

} // namespace

std::size_t TagValue_ValueSize(const TAG_VALTYPE_T& type) {
    return ValueSizeOf(type.kind);
}

std::size_t TagValue_StorageSize(const TAG_VALTYPE_T& type) {
    return StorageSizeOf(type);
}

// Parses one value into a slot that must have room for TagValue_ValueSize bytes. The token must
// already be cut at the list or range separator, since the parsers know neither. An unknown kind
// fails.
bool TagValue_ParseToken(const TAG_VALTYPE_T& type, std::string_view token, uint8_t* slot,
                         std::size_t* consumed) {
    std::size_t used = 0;
    bool parsed = false;
    switch (type.kind) {
    case TAG_KIND_ID:
    case TAG_KIND_TEXT64:
    case TAG_KIND_TEXT128:
        parsed = ParseText(ValueSizeOf(type.kind), token, slot, &used);
        break;
    case TAG_KIND_DOUBLE:
        parsed = ParseDouble(token, slot, &used);
        break;
    case TAG_KIND_S8:
    case TAG_KIND_S16:
    case TAG_KIND_S32:
        parsed = ParseSigned(type, token, slot, &used);
        break;
    case TAG_KIND_U8:
    case TAG_KIND_U16:
    case TAG_KIND_U32:
        parsed = ParseUnsigned(type, token, slot, &used);
        break;
    default:
        break;
    }
    // The caller's count is written on success only, and may be left out with a null pointer.
    if (parsed && consumed != nullptr) {
        *consumed = used;
    }
    return parsed;
}

bool TagValue_FormatValue(const TAG_VALTYPE_T& type, const uint8_t* slot, std::string* text) {
    try {
        switch (type.kind) {
        case TAG_KIND_ID:
        case TAG_KIND_TEXT64:
        case TAG_KIND_TEXT128: {
            const char* characters = reinterpret_cast<const char*>(slot);
            // The length is bounded by the slot, so text that fills it without a closing zero is
            // not read past its end.
            text->assign(characters, strnlen(characters, TagValue_ValueSize(type)));
            return true;
        }
        case TAG_KIND_DOUBLE:
            return FormatDouble(slot, text);
        case TAG_KIND_S8:
        case TAG_KIND_S16:
        case TAG_KIND_S32:
            return FormatSigned(type, slot, text);
        case TAG_KIND_U8:
        case TAG_KIND_U16:
        case TAG_KIND_U32:
            return FormatUnsigned(type, slot, text);
        default:
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TagValue_ConvertAttribute(const TAG_VALTYPE_T& type, const char* text, uint8_t* storage,
                               std::size_t available) {
    return text != nullptr && TagValue_ConvertAttributeText(type, text, storage, available);
}

bool TagValue_ConvertAttributeText(const TAG_VALTYPE_T& type, std::string_view text,
                                   uint8_t* storage, std::size_t available) {
    const std::size_t needed = StorageSizeOf(type);
    // Tested before anything is written, as the functions below do not know how much room there
    // is. A size of 0 comes from a kind without a value size.
    if (storage == nullptr || needed == 0 || needed > available) {
        return false;
    }
    return ConvertAttributeText(type, text, storage);
}

bool TagValue_FormatAttribute(const TAG_VALTYPE_T& type, const uint8_t* storage,
                              std::size_t available, std::string* text) {
    const std::size_t needed = TagValue_StorageSize(type);
    if (storage == nullptr || needed == 0 || needed > available) {
        return false;
    }
    try {
        return FormatAttributeText(type, storage, text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TagValue_ConvertContent(uint32_t contentType, std::string_view text,
                             std::vector<uint8_t>* bytes) {
    // Without this test, another content type would be read as decimal bytes.
    if (!IsNumericContent(contentType)) {
        return false;
    }
    try {
        return ConvertContentText(contentType, text, bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TagValue_FormatContent(uint32_t contentType, const uint8_t* bytes, std::size_t length,
                            uint16_t depth, std::string* text) {
    try {
        return FormatContentText(contentType, bytes, length, depth, text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Replaces the characters that have a meaning in XML. It returns false at the first character XML
// cannot carry, and the output then holds the part before it.
bool TagValue_Escape(std::string_view text, std::string* escaped, TagEscapeContext context) {
    const bool attribute = context == TagEscapeContext::Attribute;
    try {
        escaped->clear();
        for (const char c : text) {
            if (!IsXmlCharacter(c)) {
                return false;
            }
            switch (c) {
            case '\t':
                // A parser turns a literal tab or line feed in an attribute value into a space, so
                // there they are written as references. In element content they survive as they
                // are.
                escaped->append(attribute ? "&#9;" : "\t");
                break;
            case '\n':
                escaped->append(attribute ? "&#10;" : "\n");
                break;
            case '\r':
                // Written as a reference in both contexts, because a parser turns a literal
                // carriage return into a line feed.
                escaped->append("&#13;");
                break;
            case '"':
                escaped->append("&quot;");
                break;
            case '&':
                escaped->append("&amp;");
                break;
            case '\'':
                escaped->append("&apos;");
                break;
            case '<':
                escaped->append("&lt;");
                break;
            case '>':
                escaped->append("&gt;");
                break;
            default:
                escaped->push_back(c);
                break;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
