// The file cipher: every enciphered file of the system is its plain text in blank-filled 16-byte
// blocks, each enciphered alone with AES-128, followed by a 4-byte check trailer.
#pragma once

#include "KVT_Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// Enciphers the plain stream from its position to its end, appending to the target stream.
// False when a stream is missing, a write fails or the key setting is unusable.
KVT_CORE_API bool AESBlockEncryptFile(std::istream* plain, std::ostream* target);

// Deciphers the enciphered stream from its position into the plain stream, block by block.
// True only when the whole file was read and its trailer matched.
KVT_CORE_API bool AESBlockDecryptFile(std::istream* enciphered, std::ostream* plain);

namespace KS_FileCipher {

// The whole enciphered file at the path, deciphered (with the blanks that fill its last block).
// False when it cannot be read or is not an enciphered file of this system.
KVT_CORE_API bool DecipherFile(const std::string& path, std::string& plain);

// The enciphered stream from its position to its end, deciphered and appended to `plain` (with
// the blanks that fill its last block). True only when the whole stream was read and its trailer
// matched; the blocks deciphered before a failure stay appended.
KVT_CORE_API bool DecipherStream(std::istream& enciphered, std::string& plain);

using Key = std::array<std::uint8_t, 16>;

// The environment variable that may hold the key as 32 hexadecimal digits; without it the
// built-in key is used.
inline constexpr const char* kKeySettingName = "ORVANE_CIPHER_KEY";

// The check value's polynomial (normal, most-significant-bit-first form) and initial value.
inline constexpr std::uint32_t kCheckPolynomial = 0x741B8CD7u;
inline constexpr std::uint32_t kCheckInitialValue = 0x5A3C96E1u;

// Parses 32 hexadecimal digits; nothing on any other text.
KVT_CORE_API std::optional<Key> ParseKey(std::string_view hexDigits);

// Whether the key setting, when present, is usable; the routines refuse to run when it is not.
KVT_CORE_API bool KeySettingValid();

// The reflected 32-bit check of the enciphered files, for any polynomial and initial value:
// table-driven, long runs folded by carry-less multiplication where the processor has it.
// Value() is the running value; the trailer is its complement.
class KVT_CORE_API KS_CheckValue {
public:
    KS_CheckValue(std::uint32_t polynomial, std::uint32_t initialValue);
    void Update(const std::uint8_t* bytes, std::size_t count);
    std::uint32_t Value() const { return m_value; }

private:
    // m_tables[0] is the byte table of the check; m_tables[k] steps a byte that lies k bytes
    // ahead, so that Update takes eight bytes per step with the same result.
    static constexpr std::size_t kSlices = 8;
    std::array<std::array<std::uint32_t, 256>, kSlices> m_tables{};
    std::uint32_t m_value;
    // Where the processor multiplies without carries, long runs are folded 16 bytes per step
    // with these constants (x^160 and x^96 modulo the polynomial, reflected).
    bool m_folds = false;
    std::uint64_t m_foldLow = 0;
    std::uint64_t m_foldHigh = 0;
};

} // namespace KS_FileCipher
