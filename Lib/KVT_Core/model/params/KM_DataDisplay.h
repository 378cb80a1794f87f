// The displays of a data parameter's bytes: as text (a name), or as hexadecimal digits (a serial
// number). Both keep one byte buffer of the parameter's size plus a terminating zero.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cstdint>
#include <string>
#include <vector>

class KM_DataParam;

class KVT_CORE_API KM_DataDisplayABC : public KM_ParamDisplayABC {
public:
    // Data displays have no default: an empty text.
    bool GetDefault(std::string& text) override;
    bool GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) override;
    bool GetOriginal(std::string& text) override;
    bool SetValue(const std::string& text) override;

protected:
    // The parameter's bytes as the display's text.
    virtual std::string BytesToText(std::uint8_t* bytes, std::uint32_t size) const = 0;
    // Fills the buffer (size bytes and a zero after them) from the entered text.
    virtual void TextToBytes(const std::string& text, std::uint8_t* bytes,
                             std::uint32_t size) const = 0;

private:
    // The parameter, and the buffer sized to it (plus one) and zeroed; false when the parameter
    // is not reached.
    bool ReachWithBuffer(KM_DataParam*& param, std::uint8_t*& bytes);

    std::vector<std::uint8_t> m_buffer;
};

class KVT_CORE_API KM_StringDisplay : public KM_DataDisplayABC {
public:
    KM_StringDisplay();

    // Kept from the record; no operation reads it.
    void SetFixedLength(bool on) { m_fixedLength = on ? 1 : 0; }
    // The text's last character carries bit 7 in the bytes.
    void SetMsbOnLastChar(bool on) { m_setMsbOnLastChar = on ? 1 : 0; }
    // A zero byte follows the text, taking the last byte when the text fills the parameter.
    void SetNullTerminated(bool on) { m_nullTerminated = on ? 1 : 0; }
    void SetFillChar(std::uint8_t fill) { m_fillChar = fill; }

protected:
    std::string BytesToText(std::uint8_t* bytes, std::uint32_t size) const override;
    void TextToBytes(const std::string& text, std::uint8_t* bytes,
                     std::uint32_t size) const override;

private:
    std::uint32_t m_fixedLength = 0;
    std::uint32_t m_setMsbOnLastChar = 0;
    std::uint32_t m_nullTerminated = 0;
    std::uint8_t m_fillChar = 0;
};

class KVT_CORE_API KM_HexDisplay : public KM_DataDisplayABC {
public:
    KM_HexDisplay();

protected:
    // Two upper-case digits a byte, without separators.
    std::string BytesToText(std::uint8_t* bytes, std::uint32_t size) const override;
    // Each pair of characters becomes a byte; an odd last character is ignored, and a pair reads
    // only its leading hexadecimal digits (none: 0).
    void TextToBytes(const std::string& text, std::uint8_t* bytes,
                     std::uint32_t size) const override;
};
