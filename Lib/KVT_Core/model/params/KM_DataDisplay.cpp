/*
 * Turns a data parameter's bytes into display text and entered text back into bytes. The base
 * class runs the shared path: reach the parameter, size the buffer, then read and convert, or
 * convert and write. The derived classes supply only the two conversions, as characters or as
 * hexadecimal digits. All operations except the default share one buffer, which is rebuilt on each
 * call, so byte pointers from an earlier call do not stay valid.
 */
#include "model/params/KM_DataDisplay.h"

#include "model/params/KM_DataParam.h"

#include <algorithm>
#include <cstring>

bool KM_DataDisplayABC::ReachWithBuffer(KM_DataParam*& param, std::uint8_t*& bytes) {
    if (!GetParam(&param)) {
        return false;
    }
    // The size is widened before the 1 is added, so the sum is not formed in 32 bits where size_t
    // is wider. The extra byte gives the string conversion room for its closing zero.
    m_buffer.assign(std::size_t{param->GetSize()} + 1, 0);
    bytes = m_buffer.data();
    return true;
}

bool KM_DataDisplayABC::GetDefault(std::string& text) {
    text.clear();
    return true;
}

bool KM_DataDisplayABC::GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) {
    KM_DataParam* param = nullptr;
    std::uint8_t* bytes = nullptr;
    if (!ReachWithBuffer(param, bytes)) {
        return false;
    }
    const std::uint32_t size = param->GetSize();
    std::uint32_t read = 0;
    PARAM_CHANGE_INDICATOR state = PARAM_UNCHANGED;
    if (!param->GetData(bytes, size, read, state)) {
        return false;
    }
    // The caller's text and indicator are first written here, after the read has succeeded, so a
    // failed read leaves both as they were.
    text = BytesToText(bytes, size);
    indicator = state;
    TakeFirstSnapshot(text, indicator);
    return true;
}

bool KM_DataDisplayABC::GetOriginal(std::string& text) {
    KM_DataParam* param = nullptr;
    std::uint8_t* bytes = nullptr;
    if (!ReachWithBuffer(param, bytes)) {
        return false;
    }
    const std::uint32_t size = param->GetSize();
    std::uint32_t read = 0;
    if (!param->GetOriginalData(bytes, size, read)) {
        return false;
    }
    text = BytesToText(bytes, size);
    return true;
}

bool KM_DataDisplayABC::SetValue(const std::string& text) {
    KM_DataParam* param = nullptr;
    std::uint8_t* bytes = nullptr;
    if (!ReachWithBuffer(param, bytes)) {
        return false;
    }
    const std::uint32_t size = param->GetSize();
    TextToBytes(text, bytes, size);
    // The user mark makes SetData apply the edit test and record the change as the user's.
    if (!param->SetData(bytes, size, KM_ChangeMark::User)) {
        return false;
    }
    MarkChangedByUser();
    return true;
}

KM_StringDisplay::KM_StringDisplay() {
    SetItemType(ITEM_TYPE_STRING_DISPLAY);
}

std::string KM_StringDisplay::BytesToText(std::uint8_t* bytes, std::uint32_t size) const {
    // Bit 7 is stripped from every byte, not just the last character, since the end of the text is
    // not known yet. This changes the buffer only, not the parameter.
    if (m_setMsbOnLastChar != 0) {
        for (std::uint32_t index = 0; index < size; ++index) {
            bytes[index] &= 0x7F;
        }
    }
    // The buffer ends with a zero byte after the parameter's bytes, so the text ends within it.
    return std::string(reinterpret_cast<const char*>(bytes),
                       ::strnlen(reinterpret_cast<const char*>(bytes), size));
}

void KM_StringDisplay::TextToBytes(const std::string& text, std::uint8_t* bytes,
                                   std::uint32_t size) const {
    // Filling comes before copying so that a short text is padded: with size 4 and fill 0x20, "AB"
    // gives 41 42 20 20.
    std::fill_n(bytes, size, m_fillChar);
    bytes[size] = 0;
    const std::uint32_t copied =
        static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), size));
    std::memcpy(bytes, text.data(), copied);
    if (m_nullTerminated != 0) {
        // A text as long as the field gives up its last character: "ABCD" in 4 bytes becomes 41 42
        // 43 00. A shorter one gets its zero right after the text, and the fill stays behind it.
        if (copied == size) {
            if (size != 0) {
                bytes[size - 1] = 0;
            }
        } else {
            bytes[copied] = 0;
        }
    }
    if (m_setMsbOnLastChar != 0 && copied >= 1) {
        bytes[copied - 1] |= 0x80;
    }
}

KM_HexDisplay::KM_HexDisplay() {
    // Same item type as KM_StringDisplay, so the type alone does not tell the two classes apart.
    SetItemType(ITEM_TYPE_STRING_DISPLAY);
}

std::string KM_HexDisplay::BytesToText(std::uint8_t* bytes, std::uint32_t size) const {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(std::size_t{size} * 2);
    for (std::uint32_t index = 0; index < size; ++index) {
        text.push_back(kDigits[bytes[index] >> 4]);
        text.push_back(kDigits[bytes[index] & 0x0F]);
    }
    return text;
}

namespace {

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

} // namespace

void KM_HexDisplay::TextToBytes(const std::string& text, std::uint8_t* bytes,
                                std::uint32_t size) const {
    // Surplus digits are ignored, and bytes beyond the last pair keep the zeros from
    // ReachWithBuffer: "12AB" in 3 bytes gives 12 AB 00.
    const std::size_t pairs = std::min<std::size_t>(text.size() / 2, size);
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        std::uint32_t value = 0;
        for (std::size_t digit = 0; digit < 2; ++digit) {
            const int read = HexDigitValue(text[pair * 2 + digit]);
            if (read < 0) {
                // Ends this pair only, and the next pair is still read: "4G" gives 04 and "G4"
                // gives 00.
                break;
            }
            value = value * 16 + static_cast<std::uint32_t>(read);
        }
        bytes[pair] = static_cast<std::uint8_t>(value);
    }
}
