#include "services/files/KS_FileCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

namespace KS_FileCipher {
namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kTrailerSize = 4;

// The built-in key, used unless the key setting names another.
constexpr Key kBuiltInKey = {0x4B, 0x76, 0x54, 0x2D, 0x6F, 0x52, 0x76, 0x36,
                             0xA1, 0x5E, 0x93, 0x0C, 0xD7, 0x28, 0xF4, 0x61};

std::uint32_t ReverseBits32(std::uint32_t value) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    return reversed;
}

std::uint8_t ReverseBits8(std::uint8_t value) {
    return static_cast<std::uint8_t>(ReverseBits32(value) >> 24);
}

// The key and the check table are settled once per process, before the first file is touched.
struct CipherSettings {
    std::optional<Key> key;
    KS_CheckValue check{kCheckPolynomial, kCheckInitialValue};
};

const CipherSettings& Settings() {
    static const CipherSettings settings = [] {
        CipherSettings made;
        const char* setting = std::getenv(kKeySettingName);
        made.key = (setting == nullptr) ? std::optional<Key>(kBuiltInKey) : ParseKey(setting);
        return made;
    }();
    return settings;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// One key schedule per file: AES-128 on each block alone, without padding.
CipherContext MakeContext(const Key& key, bool encipher) {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        return nullptr;
    }
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                          encipher ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return nullptr;
    }
    return context;
}

bool TransformBlock(EVP_CIPHER_CTX* context, const std::uint8_t* in, std::uint8_t* out) {
    int written = 0;
    return EVP_CipherUpdate(context, out, &written, in, static_cast<int>(kBlockSize)) == 1 &&
           written == static_cast<int>(kBlockSize);
}

// False when the read failed rather than reached the end: a broken read must not pass for the
// end of the file.
bool ReadUpTo(std::istream& stream, std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    got = static_cast<std::size_t>(stream.gcount());
    return !stream.bad();
}

bool WriteAll(std::ostream& stream, const std::uint8_t* bytes, std::size_t count) {
    stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(stream);
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

std::optional<Key> ParseKey(std::string_view hexDigits) {
    if (hexDigits.size() != 2 * sizeof(Key)) {
        return std::nullopt;
    }
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // from_chars takes no blank, sign or prefix: each pair is two hexadecimal digits.
        const char* pair = hexDigits.data() + 2 * i;
        const auto [end, error] = std::from_chars(pair, pair + 2, key[i], 16);
        if (error != std::errc() || end != pair + 2) {
            return std::nullopt;
        }
    }
    return key;
}

bool KeySettingValid() {
    return Settings().key.has_value();
}

bool DecipherFile(const std::string& path, std::string& plain) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream deciphered;
    if (!AESBlockDecryptFile(&file, &deciphered)) {
        return false;
    }
    plain = deciphered.str();
    return true;
}

KS_CheckValue::KS_CheckValue(std::uint32_t polynomial, std::uint32_t initialValue)
    : m_value(initialValue) {
    for (std::uint32_t i = 0; i < m_table.size(); ++i) {
        std::uint32_t remainder =
            static_cast<std::uint32_t>(ReverseBits8(static_cast<std::uint8_t>(i))) << 24;
        for (int step = 0; step < 8; ++step) {
            const bool topBitSet = (remainder & 0x80000000u) != 0;
            remainder <<= 1;
            if (topBitSet) {
                remainder ^= polynomial;
            }
        }
        m_table[i] = ReverseBits32(remainder);
    }
}

void KS_CheckValue::Update(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        m_value = (m_value >> 8) ^ m_table[(m_value ^ bytes[i]) & 0xFFu];
    }
}

} // namespace KS_FileCipher

using namespace KS_FileCipher;

bool AESBlockEncryptFile(std::istream* plain, std::ostream* target) {
    if (plain == nullptr || target == nullptr) {
        return false;
    }
    const CipherSettings& settings = Settings();
    if (!settings.key) {
        return false;
    }
    CipherContext context = MakeContext(*settings.key, true);
    if (!context) {
        return false;
    }
    KS_CheckValue check = settings.check;
    std::uint8_t block[kBlockSize];
    std::uint8_t enciphered[kBlockSize];
    for (;;) {
        std::fill(std::begin(block), std::end(block), std::uint8_t{' '});
        std::size_t got = 0;
        if (!ReadUpTo(*plain, block, kBlockSize, got)) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!TransformBlock(context.get(), block, enciphered) ||
            !WriteAll(*target, enciphered, kBlockSize)) {
            return false;
        }
        check.Update(enciphered, kBlockSize);
    }
    const std::uint32_t trailer = ~check.Value();
    const std::uint8_t trailerBytes[kTrailerSize] = {
        static_cast<std::uint8_t>(trailer), static_cast<std::uint8_t>(trailer >> 8),
        static_cast<std::uint8_t>(trailer >> 16), static_cast<std::uint8_t>(trailer >> 24)};
    return WriteAll(*target, trailerBytes, kTrailerSize);
}

bool AESBlockDecryptFile(std::istream* enciphered, std::ostream* plain) {
    if (enciphered == nullptr || plain == nullptr) {
        return false;
    }
    const CipherSettings& settings = Settings();
    if (!settings.key) {
        return false;
    }
    CipherContext context = MakeContext(*settings.key, false);
    if (!context) {
        return false;
    }
    KS_CheckValue check = settings.check;
    std::uint8_t block[kBlockSize] = {};
    std::uint8_t deciphered[kBlockSize];
    std::size_t got = 0;
    if (!ReadUpTo(*enciphered, block, kBlockSize, got)) {
        return false;
    }
    while (got == kBlockSize) {
        if (!TransformBlock(context.get(), block, deciphered) ||
            !WriteAll(*plain, deciphered, kBlockSize)) {
            return false;
        }
        check.Update(block, kBlockSize);
        std::fill(std::begin(block), std::end(block), std::uint8_t{0});
        if (!ReadUpTo(*enciphered, block, kBlockSize, got)) {
            return false;
        }
    }
    return got == kTrailerSize && LittleEndian32(block) == ~check.Value();
}
