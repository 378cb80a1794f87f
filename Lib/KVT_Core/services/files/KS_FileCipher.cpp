#include "services/files/KS_FileCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define KVT_CHECK_FOLDS 1
#else
#define KVT_CHECK_FOLDS 0
#endif

namespace KS_FileCipher {
namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kTrailerSize = 4;
// Files are moved in runs of this many bytes, a whole number of blocks.
constexpr std::size_t kChunkSize = 64 * 1024;
static_assert(kChunkSize % kBlockSize == 0);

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

// x^n modulo the polynomial (normal form, its x^32 implied).
std::uint32_t PowerModulo(std::uint32_t polynomial, unsigned n) {
    std::uint64_t remainder = 1;
    for (unsigned step = 0; step < n; ++step) {
        remainder <<= 1;
        if ((remainder & 0x100000000ull) != 0) {
            remainder ^= 0x100000000ull | polynomial;
        }
    }
    return static_cast<std::uint32_t>(remainder);
}

// A constant that folds a reflected value forward: x^n modulo the polynomial, reflected, and
// shifted by the one place a carry-less product of reflected operands is short.
std::uint64_t FoldConstant(std::uint32_t polynomial, unsigned n) {
    return std::uint64_t{ReverseBits32(PowerModulo(polynomial, n))} << 1;
}

#if KVT_CHECK_FOLDS
// Runs at least this long are folded; shorter ones go through the tables.
constexpr std::size_t kFoldedRunMin = 64;

// Folds the whole 16-byte blocks of the run into one block whose check from 0 is the check of
// the run from `value`: each block is carried 128 bits forward, its earlier half multiplied by
// x^160 and its later half by x^96 modulo the polynomial, and added to the next. Leaves the
// bytes short of a block.
__attribute__((target("pclmul,sse2"))) void FoldBlocks(const std::uint8_t*& bytes,
                                                       std::size_t& count, std::uint32_t value,
                                                       std::uint64_t low, std::uint64_t high,
                                                       std::uint8_t (&folded)[16]) {
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                  _mm_cvtsi32_si128(static_cast<int>(value)));
    bytes += 16;
    count -= 16;
    for (; count >= 16; bytes += 16, count -= 16) {
        const __m128i earlier = _mm_clmulepi64_si128(block, constants, 0x00);
        const __m128i later = _mm_clmulepi64_si128(block, constants, 0x11);
        block = _mm_xor_si128(_mm_xor_si128(earlier, later),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), block);
}
#endif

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

// What one pass over a file needs: its own key schedule (none when the key setting is
// unusable), a fresh check value and the buffers of one run in and out.
struct FilePass {
    explicit FilePass(bool encipher)
        : context(Settings().key ? MakeContext(*Settings().key, encipher) : nullptr),
          check(Settings().check), in(kChunkSize), out(kChunkSize) {}
    CipherContext context;
    KS_CheckValue check;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
};

// Every block is enciphered alone (ECB), so a run of whole blocks goes through in one call with
// the same result as block by block.
bool TransformBlocks(EVP_CIPHER_CTX* context, const std::uint8_t* in, std::size_t count,
                     std::uint8_t* out) {
    int written = 0;
    return EVP_CipherUpdate(context, out, &written, in, static_cast<int>(count)) == 1 &&
           written == static_cast<int>(count);
}

// Fills the buffer as far as the stream goes. False when the read failed rather than reached the
// end: a broken read must not pass for the end of the file.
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

// Deciphers the stream from its position in runs of whole blocks, handing each run of plain
// bytes to `put` as soon as it is deciphered; the bytes short of a whole block at the end must
// be the trailer. `put` returns false when it could not take the bytes.
template <class Put> bool DecipherRuns(std::istream& enciphered, Put put) {
    FilePass pass(false);
    if (!pass.context) {
        return false;
    }
    std::vector<std::uint8_t>& in = pass.in;
    std::vector<std::uint8_t>& out = pass.out;
    std::size_t carried = 0; // bytes short of a whole block, moved to the front of `in`
    for (;;) {
        std::size_t got = 0;
        if (!ReadUpTo(enciphered, in.data() + carried, kChunkSize - carried, got)) {
            return false;
        }
        const bool atEnd = got < kChunkSize - carried;
        const std::size_t available = carried + got;
        const std::size_t whole = available / kBlockSize * kBlockSize;
        if (whole > 0) {
            if (!TransformBlocks(pass.context.get(), in.data(), whole, out.data()) ||
                !put(out.data(), whole)) {
                return false;
            }
            pass.check.Update(in.data(), whole);
        }
        carried = available - whole;
        std::memmove(in.data(), in.data() + whole, carried);
        if (atEnd) {
            break;
        }
    }
    return carried == kTrailerSize && LittleEndian32(in.data()) == ~pass.check.Value();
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
    std::string deciphered;
    if (!DecipherStream(file, deciphered)) {
        return false;
    }
    plain = std::move(deciphered);
    return true;
}

bool DecipherStream(std::istream& enciphered, std::string& plain) {
    // The plain text is as long as what is left of the stream, less the trailer: taken at once,
    // the runs are appended without the string growing and copying itself as they come.
    // A stream that cannot tell where it is (tellg fails only on one not good) is read as it comes.
    // The room is only a hint: a folder opened as a file tells an end far past any real file.
    constexpr std::streamoff kLargestHint = 64 * 1024 * 1024;
    const std::streampos at = enciphered.tellg();
    if (at != std::streampos(-1)) {
        const std::streampos end = enciphered.seekg(0, std::ios::end).tellg();
        enciphered.clear();
        enciphered.seekg(at);
        if (end > at) {
            plain.reserve(plain.size() +
                          static_cast<std::size_t>(std::min(end - at, kLargestHint)));
        }
    }
    return DecipherRuns(enciphered, [&plain](const std::uint8_t* bytes, std::size_t count) {
        plain.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    });
}

KS_CheckValue::KS_CheckValue(std::uint32_t polynomial, std::uint32_t initialValue)
    : m_value(initialValue) {
    std::array<std::uint32_t, 256>& table = m_tables[0];
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t remainder =
            static_cast<std::uint32_t>(ReverseBits8(static_cast<std::uint8_t>(i))) << 24;
        for (int step = 0; step < 8; ++step) {
            const bool topBitSet = (remainder & 0x80000000u) != 0;
            remainder <<= 1;
            if (topBitSet) {
                remainder ^= polynomial;
            }
        }
        table[i] = ReverseBits32(remainder);
    }
    // Entry i of slice k: the running value that byte i leaves after k more zero bytes.
    for (std::size_t slice = 1; slice < kSlices; ++slice) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::uint32_t previous = m_tables[slice - 1][i];
            m_tables[slice][i] = (previous >> 8) ^ table[previous & 0xFFu];
        }
    }
    m_foldLow = FoldConstant(polynomial, 128 + 32);
    m_foldHigh = FoldConstant(polynomial, 128 - 32);
#if KVT_CHECK_FOLDS
    m_folds = __builtin_cpu_supports("pclmul") != 0;
#endif
}

namespace {

// Eight bytes per step: the running value mixed into the first four, each byte looked up in the
// slice of its distance from the end of the step. The same result as one byte at a time.
std::uint32_t StepByTables(const std::array<std::array<std::uint32_t, 256>, 8>& t,
                           std::uint32_t value, const std::uint8_t* bytes, std::size_t count) {
    for (; count >= 8; bytes += 8, count -= 8) {
        const std::uint32_t low = value ^ LittleEndian32(bytes);
        const std::uint32_t high = LittleEndian32(bytes + 4);
        value = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
                t[4][low >> 24] ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^
                t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    for (; count > 0; ++bytes, --count) {
        value = (value >> 8) ^ t[0][(value ^ *bytes) & 0xFFu];
    }
    return value;
}

} // namespace

// A file's check covers all of it: eight bytes per table step took about half of deciphering
// a file. Folding takes sixteen bytes per pair of carry-less multiplications.
void KS_CheckValue::Update(const std::uint8_t* bytes, std::size_t count) {
#if KVT_CHECK_FOLDS
    if (m_folds && count >= kFoldedRunMin) {
        std::uint8_t folded[16];
        FoldBlocks(bytes, count, m_value, m_foldLow, m_foldHigh, folded);
        m_value = StepByTables(m_tables, 0, folded, sizeof folded);
    }
#endif
    m_value = StepByTables(m_tables, m_value, bytes, count);
}

} // namespace KS_FileCipher

bool AESBlockEncryptFile(std::istream* plain, std::ostream* target) {
    using namespace KS_FileCipher;
    if (plain == nullptr || target == nullptr) {
        return false;
    }
    FilePass pass(true);
    if (!pass.context) {
        return false;
    }
    std::vector<std::uint8_t>& in = pass.in;
    std::vector<std::uint8_t>& out = pass.out;
    for (bool atEnd = false; !atEnd;) {
        std::size_t got = 0;
        if (!ReadUpTo(*plain, in.data(), kChunkSize, got)) {
            return false;
        }
        atEnd = got < kChunkSize;
        // The last block is filled up with blanks; a length of whole blocks gets no extra one.
        const std::size_t whole = (got + kBlockSize - 1) / kBlockSize * kBlockSize;
        std::fill(in.begin() + static_cast<std::ptrdiff_t>(got),
                  in.begin() + static_cast<std::ptrdiff_t>(whole), std::uint8_t{' '});
        if (whole == 0) {
            break;
        }
        if (!TransformBlocks(pass.context.get(), in.data(), whole, out.data()) ||
            !WriteAll(*target, out.data(), whole)) {
            return false;
        }
        pass.check.Update(out.data(), whole);
    }
    const std::uint32_t trailer = ~pass.check.Value();
    const std::uint8_t trailerBytes[kTrailerSize] = {
        static_cast<std::uint8_t>(trailer), static_cast<std::uint8_t>(trailer >> 8),
        static_cast<std::uint8_t>(trailer >> 16), static_cast<std::uint8_t>(trailer >> 24)};
    return WriteAll(*target, trailerBytes, kTrailerSize);
}

// The plain bytes are written run by run as they are deciphered, also when the trailer later
// proves wrong; the caller discards them.
bool AESBlockDecryptFile(std::istream* enciphered, std::ostream* plain) {
    using namespace KS_FileCipher;
    if (enciphered == nullptr || plain == nullptr) {
        return false;
    }
    return DecipherRuns(*enciphered, [plain](const std::uint8_t* bytes, std::size_t count) {
        return WriteAll(*plain, bytes, count);
    });
}
