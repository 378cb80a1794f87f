/*
 * Checks the stream cipher and its check value from the outside, on strings held in memory. The
 * helpers wrap the library's stream routines, and a separate bit-by-bit computation supplies the
 * check values to compare with. The expectations fix the file layout: 16-byte blocks enciphered
 * one by one, the last filled with blanks, then a four-byte trailer over the ciphertext. Tests on
 * the FileCipher fixture need a valid key setting in the environment, while those for the check
 * value and the key parser do not. The known answer needs a key of its own and therefore runs a
 * tool in a child process.
 */
#include "services/files/KS_FileCipher.h"

#include "support/CipherTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// POSIX leaves the declaration of this variable to the program; RunToolWithKey copies the entries
// from it.
extern char** environ;

namespace {

using Bytes = std::string;
using KS_FileCipher::KS_CheckValue;

// The reflected check computed bit by bit, independently of the table the library builds.
std::uint32_t BitwiseCheck(std::uint32_t polynomial, std::uint32_t initial, const Bytes& bytes) {
    // Mirrors the polynomial so that bit 0 lands in bit 31: 0x04C11DB7 becomes 0xEDB88320. The
    // loop below shifts right, lowest bit first, and needs this form.
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((polynomial >> bit) & 1u) {
            reflected |= 1u << (31 - bit);
        }
    }
    std::uint32_t value = initial;
    // Taking the bytes as unsigned matters: a negative char such as 0xFF would be sign-extended
    // and change the upper 24 bits of the value as well.
    for (unsigned char byte : bytes) {
        value ^= byte;
        for (int step = 0; step < 8; ++step) {
            // The bit shifted out decides whether the reflected polynomial is mixed in, which is
            // one step of the division for each bit of the byte.
            value = (value & 1u) ? (value >> 1) ^ reflected : value >> 1;
        }
    }
    // The value comes back without a final inversion, like KS_CheckValue::Value(), so the two
    // compare directly and callers apply ~ where they need the stored form.
    return value;
}

std::uint32_t TableCheck(std::uint32_t polynomial, std::uint32_t initial, const Bytes& bytes) {
    KS_CheckValue check(polynomial, initial);
    check.Update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return check.Value();
}

// Reads the last four bytes as a little-endian number: 4B 03 31 6A gives 0x6A31034B. The caller
// must pass at least four bytes, and the unsigned pointer keeps high bytes from being
// sign-extended.
std::uint32_t TrailerOf(const Bytes& enciphered) {
    const auto* end = reinterpret_cast<const unsigned char*>(enciphered.data() + enciphered.size());
    return static_cast<std::uint32_t>(end[-4]) | static_cast<std::uint32_t>(end[-3]) << 8 |
           static_cast<std::uint32_t>(end[-2]) << 16 | static_cast<std::uint32_t>(end[-1]) << 24;
}

// The trailer covers the ciphertext, not the plain text, and is the inverted check of everything
// before the last four bytes. Input shorter than four bytes would make the subtraction wrap
// around.
std::uint32_t ExpectedTrailer(const Bytes& enciphered) {
    return ~BitwiseCheck(KS_FileCipher::kCheckPolynomial, KS_FileCipher::kCheckInitialValue,
                         enciphered.substr(0, enciphered.size() - 4));
}

Bytes Encipher(const Bytes& plain) {
    std::istringstream in(plain);
    std::ostringstream out;
    // A function that returns a value cannot use ASSERT_TRUE, so after a failure the test goes on
    // with whatever was written.
    EXPECT_TRUE(AESBlockEncryptFile(&in, &out));
    return out.str();
}

bool Decipher(const Bytes& enciphered, Bytes* plain) {
    std::istringstream in(enciphered);
    std::ostringstream out;
    // The output is handed over even when deciphering fails, because the damage tests count the
    // blocks written before the refusal.
    const bool ok = AESBlockDecryptFile(&in, &out);
    *plain = out.str();
    return ok;
}

Bytes PatternOf(std::size_t length) {
    Bytes bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // As 37 is odd, the values repeat only after 256 bytes, so neighbouring blocks differ and
        // a swapped or repeated block shows. The first bytes are 11, 48 and 85.
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    }
    return bytes;
}

class FileCipher : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a bad key setting gives
        // this message instead of a row of misleading cipher failures.
        ASSERT_TRUE(KS_FileCipher::KeySettingValid())
            << KS_FileCipher::kKeySettingName << " in the environment is not 32 hexadecimal digits";
    }
};

TEST(CheckValue, StandardParametersGiveTheKnownCheckValues) {
    const struct {
        const char* name;
        std::uint32_t polynomial;
        std::uint32_t initial;
        std::uint32_t check;
    } cases[] = {
        {"CRC-32", 0x04C11DB7u, 0xFFFFFFFFu, 0xCBF43926u},
        {"CRC-32C", 0x1EDC6F41u, 0xFFFFFFFFu, 0xE3069283u},
        // The value docs/file-format.md gives to check another reader.
        {"the files' own", KS_FileCipher::kCheckPolynomial, KS_FileCipher::kCheckInitialValue,
         0x6A31034Bu},
    };
    for (const auto& c : cases) {
        // Published check values are taken over the text "123456789" after a final inversion,
        // which Value() leaves out; hence the ~ here.
        EXPECT_EQ(~TableCheck(c.polynomial, c.initial, "123456789"), c.check) << c.name;
    }
}

TEST(CheckValue, TableAgreesWithTheBitwiseFormInPieces) {
    const Bytes data = PatternOf(1000);
    const std::uint32_t expected =
        BitwiseCheck(KS_FileCipher::kCheckPolynomial, KS_FileCipher::kCheckInitialValue, data);
    KS_CheckValue check(KS_FileCipher::kCheckPolynomial, KS_FileCipher::kCheckInitialValue);
    EXPECT_EQ(check.Value(), KS_FileCipher::kCheckInitialValue);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    check.Update(bytes, 333);
    // An empty call between two others must leave the running value as it was. The pieces are 333,
    // 0 and 667 bytes long.
    check.Update(bytes + 333, 0);
    check.Update(bytes + 333, data.size() - 333);
    EXPECT_EQ(check.Value(), expected);
}

// The check takes eight bytes per step: every length and every split of a call must still give
// the byte-wise value, whatever the alignment of the bytes.
TEST(CheckValue, EveryLengthAndSplitAgreesWithTheBitwiseForm) {
    // With 41 bytes even the last start leaves 39, that is four steps of eight and a remainder of
    // seven; from the first start there are five steps and one byte.
    const Bytes data = PatternOf(41);
    for (std::size_t start = 0; start < 3; ++start) {
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            const Bytes piece = data.substr(start, length);
            const std::uint32_t expected = BitwiseCheck(KS_FileCipher::kCheckPolynomial,
                                                        KS_FileCipher::kCheckInitialValue, piece);
            // Both ends are included, so the first and the second call each get their turn at
            // being empty.
            for (std::size_t split = 0; split <= length; ++split) {
                KS_CheckValue check(KS_FileCipher::kCheckPolynomial,
                                    KS_FileCipher::kCheckInitialValue);
                // Points into the pattern itself, not into the copied piece, so that start really
                // shifts the alignment of the bytes passed in.
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data()) + start;
                check.Update(bytes, split);
                check.Update(bytes + split, length - split);
                // Fatal on purpose: one wrong step would otherwise report a failure for nearly
                // every later combination of the three loops.
                ASSERT_EQ(check.Value(), expected)
                    << "start " << start << " length " << length << " split " << split;
            }
        }
    }
}

// Long runs are folded sixteen bytes at a time where the processor can: for any polynomial,
// every length around the blocks and a whole file's run, in one call or two, must still give the
// bit-wise value.
TEST(CheckValue, LongRunsAgreeWithTheBitwiseForm) {
    const struct {
        const char* name;
        std::uint32_t polynomial;
        std::uint32_t initial;
    } polynomials[] = {
        {"CRC-32", 0x04C11DB7u, 0xFFFFFFFFu},
        {"CRC-32C", 0x1EDC6F41u, 0xFFFFFFFFu},
        {"the files' own", KS_FileCipher::kCheckPolynomial, KS_FileCipher::kCheckInitialValue},
    };
    const Bytes data = PatternOf(70000);
    std::vector<std::size_t> lengths;
    // Covers zero to twelve whole blocks of sixteen, with each possible remainder among them.
    for (std::size_t length = 0; length <= 200; ++length) {
        lengths.push_back(length);
    }
    // The last entry, 69997, is the longest run that fits behind the offset of three. A greater
    // length would be shortened by substr, but the raw pointer below would read past the pattern.
    lengths.insert(lengths.end(), {1023, 1024, 1025, 65536, 65543, data.size() - 3});
    for (const auto& p : polynomials) {
        for (const std::size_t length : lengths) {
            const Bytes piece = data.substr(3, length);
            const std::uint32_t expected = BitwiseCheck(p.polynomial, p.initial, piece);
            EXPECT_EQ(TableCheck(p.polynomial, p.initial, piece), expected)
                << p.name << " length " << length;
            // The same bytes three bytes into the pattern, so that no block lies aligned.
            KS_CheckValue split(p.polynomial, p.initial);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data()) + 3;
            // A third of the length seldom ends on a block: 200 bytes are split into 66 and 134,
            // so the second call has to resume from a value left in mid-block.
            split.Update(bytes, length / 3);
            split.Update(bytes + length / 3, length - length / 3);
            EXPECT_EQ(split.Value(), expected) << p.name << " length " << length << " split";
        }
    }
}

// Digits may be in either case, and each pair makes one byte, first pair first, so "55" as the
// sixth pair is key[5]. Of the bad texts, the last three are 32 characters long: a length check
// alone would let their blank, their g and their 0x prefix through.
TEST(CipherKey, OnlyThirtyTwoHexadecimalDigitsMakeAKey) {
    EXPECT_TRUE(KS_FileCipher::ParseKey("000102030405060708090a0b0c0d0E0F"));
    const KS_FileCipher::Key key = *KS_FileCipher::ParseKey("00112233445566778899aabbccddeeff");
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[5], 0x55);
    EXPECT_EQ(key[15], 0xFF);
    for (const char* bad :
         {"", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0",
          "0011223344556677 899aabbccddeeff", "00112233445566778899aabbccddeefg",
          "0x112233445566778899aabbccddeeff"}) {
        EXPECT_FALSE(KS_FileCipher::ParseKey(bad)) << '"' << bad << '"';
    }
}

TEST_F(FileCipher, RoundTripsFillTheLastBlockWithBlanks) {
    // Files move in runs of 64 KB: lengths on and around a run's end, and over several runs.
    for (std::size_t length :
         {0u, 1u, 15u, 16u, 17u, 32u, 1000u, 65535u, 65536u, 65537u, 65551u, 200003u}) {
        // The pattern is rebuilt for each length; lengths from 65537 up need a second run, and
        // 200003 needs four.
        const Bytes plain = PatternOf(length);
        const Bytes enciphered = Encipher(plain);
        // Rounds up to whole blocks: 17 bytes need two and make a file of 36 bytes, while no bytes
        // need none and leave the trailer alone.
        const std::size_t blocks = (length + 15) / 16;
        ASSERT_EQ(enciphered.size(), 16 * blocks + 4) << length;
        EXPECT_EQ(TrailerOf(enciphered), ExpectedTrailer(enciphered)) << length;
        // With nothing enciphered both sides would be empty and equal, so the comparison makes
        // sense only from one byte on.
        if (length > 0) {
            EXPECT_NE(enciphered.substr(0, length), plain) << length;
        }

        Bytes deciphered;
        EXPECT_TRUE(Decipher(enciphered, &deciphered)) << length;
        // The file does not record the plain length, so the fill stays on the deciphered text: 17
        // bytes come back as 32, the last 15 of them blanks.
        EXPECT_EQ(deciphered, plain + Bytes(16 * blocks - length, ' ')) << length;

        // Into memory the same bytes come, after what the string held.
        std::istringstream in(enciphered);
        Bytes appended = "kept";
        EXPECT_TRUE(KS_FileCipher::DecipherStream(in, appended)) << length;
        EXPECT_EQ(appended, "kept" + deciphered) << length;
    }
}

// A damage far into a long file is found by the trailer; every block is written all the same.
TEST_F(FileCipher, LongDamagedFilesWriteEveryBlockAndFail) {
    const Bytes good = Encipher(PatternOf(150000));
    // This is a number of bytes, not of blocks: 150000 bytes fill exactly 9375 blocks, so there
    // are no blanks and the trailer begins right here.
    const std::size_t blocks = good.size() - 4;
    // The places are one in the second run of 64 KB, the last ciphertext byte and the last trailer
    // byte.
    for (std::size_t at : {std::size_t{70000}, blocks - 1, good.size() - 1}) {
        Bytes damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x80);
        Bytes plain;
        EXPECT_FALSE(Decipher(damaged, &plain)) << at;
        EXPECT_EQ(plain.size(), blocks) << at;
        std::istringstream in(damaged);
        Bytes memory;
        EXPECT_FALSE(KS_FileCipher::DecipherStream(in, memory)) << at;
        // Damaged ciphertext deciphers to something other than the pattern, so the stream and
        // memory results are compared with each other.
        EXPECT_EQ(memory, plain) << at;
    }
    Bytes plain;
    EXPECT_FALSE(Decipher(good.substr(0, good.size() - 1), &plain));
    // The old trailer and twelve of the added bytes now make up one more block, and the last four
    // are taken as the trailer; hence the 16 extra bytes expected below.
    EXPECT_FALSE(Decipher(good + Bytes(16, 'x'), &plain));
    EXPECT_EQ(plain.size(), blocks + 16);
}

TEST_F(FileCipher, EachBlockIsEncipheredAlone) {
    const Bytes plain = Bytes(16, 'A') + Bytes(16, 'B') + Bytes(16, 'A');
    const Bytes enciphered = Encipher(plain);
    // Equal plain blocks give equal ciphertext wherever they stand, because nothing is carried
    // from one block to the next. Chaining the blocks would change the format of the files and
    // fail here.
    EXPECT_EQ(enciphered.substr(0, 16), enciphered.substr(32, 16));
    EXPECT_NE(enciphered.substr(0, 16), enciphered.substr(16, 16));
    // The blank fill is part of the block: 'A' plus fifteen blanks enciphers like the full block.
    EXPECT_EQ(Encipher("A").substr(0, 16), Encipher("A" + Bytes(15, ' ')).substr(0, 16));
}

TEST_F(FileCipher, DamagedFilesAreRefused) {
    const Bytes good = Encipher(PatternOf(40));
    ASSERT_EQ(good.size(), 52u);
    // Each call damages its own copy, so the cases do not add up and the good file stays as it
    // was.
    auto flipped = [&good](std::size_t at) {
        Bytes bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    // The expected sizes follow from taking every whole 16 bytes as a block and demanding that
    // exactly four bytes with the right check remain. A file of 51 bytes gives three blocks and
    // three bytes over, so 48 are written; one of 64 gives four blocks and no trailer, so 64 are.
    const struct {
        const char* what;
        Bytes file;
        std::size_t plainWritten;
    } cases[] = {
        {"first ciphertext byte flipped", flipped(0), 48},
        {"last ciphertext byte flipped", flipped(47), 48},
        {"first trailer byte flipped", flipped(48), 48},
        {"last trailer byte flipped", flipped(51), 48},
        {"one trailer byte cut", good.substr(0, 51), 48},
        {"the whole trailer cut", good.substr(0, 48), 48},
        {"one byte after the trailer", good + "x", 48},
        {"four bytes after the trailer", good + "wxyz", 48},
        {"twelve bytes after the trailer", good + Bytes(12, 'x'), 64},
        {"a block after the trailer", good + Bytes(16, 'x'), 64},
        {"nothing at all", "", 0},
        {"three bytes", "abc", 0},
    };
    for (const auto& c : cases) {
        Bytes plain;
        EXPECT_FALSE(Decipher(c.file, &plain)) << c.what;
        // The blocks deciphered before the trailer proved wrong are written all the same.
        EXPECT_EQ(plain.size(), c.plainWritten) << c.what;
    }
}

TEST_F(FileCipher, AnEmptyFileIsItsTrailerAlone) {
    const Bytes enciphered = Encipher("");
    ASSERT_EQ(enciphered.size(), 4u);
    // With no ciphertext the check never leaves its initial value, so the trailer is just that
    // value inverted.
    EXPECT_EQ(TrailerOf(enciphered), ~KS_FileCipher::kCheckInitialValue);
    Bytes plain = "untouched";
    EXPECT_TRUE(Decipher(enciphered, &plain));
    EXPECT_EQ(plain, "");
}

TEST_F(FileCipher, StreamsAreUsedFromTheirCurrentPositions) {
    std::istringstream in("skip" + PatternOf(20));
    in.seekg(4);
    std::ostringstream out;
    out << "HEAD";
    // Output is added after what the target holds, and the trailer must cover this call's blocks
    // only, which the comparison with a separate encipherment proves.
    ASSERT_TRUE(AESBlockEncryptFile(&in, &out));
    const Bytes written = out.str();
    ASSERT_EQ(written.substr(0, 4), "HEAD");
    EXPECT_EQ(written.substr(4), Encipher(PatternOf(20)));

    std::istringstream enciphered(written);
    enciphered.seekg(4);
    std::ostringstream plain;
    plain << "HEAD";
    EXPECT_TRUE(AESBlockDecryptFile(&enciphered, &plain));
    EXPECT_EQ(plain.str(), "HEAD" + PatternOf(20) + Bytes(12, ' '));
}

// A source that can only be read on: it cannot tell where it is nor seek.
class OnwardSource : public std::streambuf {
public:
    explicit OnwardSource(Bytes bytes) : m_bytes(std::move(bytes)) {
        // The get area must point into the member, not the parameter, since the buffer reads from
        // it later. Neither underflow nor the seek functions are overridden, so the source simply
        // ends after these bytes and position requests fail.
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

private:
    Bytes m_bytes;
};

// Into memory, the stream is deciphered from where it stands to its end, whether it can tell how
// much is left (a string or a file) or not (a pipe).
TEST_F(FileCipher, DecipheringIntoMemoryTakesTheStreamFromItsPositionSeekableOrNot) {
    // More than one run of 64 KB, and exactly 4375 blocks, so the fill computed below comes to no
    // blanks.
    const Bytes plain = PatternOf(70000);
    const Bytes enciphered = Encipher(plain);
    const Bytes expected =
        "kept" + plain + Bytes(16 * ((plain.size() + 15) / 16) - plain.size(), ' ');
    struct Case {
        const char* name;
        Bytes before; // skipped before deciphering
        bool seekable;
    } const cases[] = {
        {"from the start", "", true},
        {"after a header", "HEAD", true},
        {"from a source that cannot seek", "HEAD", false},
    };
    for (const Case& c : cases) {
        std::istringstream seekable(c.before + enciphered);
        OnwardSource onward(c.before + enciphered);
        std::istream onwardStream(&onward);
        std::istream& in = c.seekable ? static_cast<std::istream&>(seekable) : onwardStream;
        // Skips the header by reading, since the onward source cannot seek; for the empty header
        // it takes nothing.
        in.ignore(static_cast<std::streamsize>(c.before.size()));
        Bytes memory = "kept";
        EXPECT_TRUE(KS_FileCipher::DecipherStream(in, memory)) << c.name;
        EXPECT_EQ(memory, expected) << c.name;
    }
}

// A source that hands out some bytes, then fails.
class BrokenSource : public std::streambuf {
public:
    explicit BrokenSource(Bytes bytes) : m_bytes(std::move(bytes)) {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

protected:
    // Called once the bytes are used up. The input functions of std::istream catch the exception
    // and set badbit, so the cipher can tell a failed device from an ordinary end only by looking
    // at the stream's state.
    int_type underflow() override { throw std::runtime_error("device failed"); }

private:
    Bytes m_bytes;
};

// A target that takes nothing.
class FullTarget : public std::streambuf {
protected:
    // No put area is ever set, so the first byte already lands here, and eof is how a stream
    // buffer reports that it could not take it.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST_F(FileCipher, MissingStreamsAndFailedReadsOrWritesAreRefused) {
    std::istringstream in("abc");
    std::ostringstream out;
    EXPECT_FALSE(AESBlockEncryptFile(nullptr, &out));
    EXPECT_FALSE(AESBlockEncryptFile(&in, nullptr));
    EXPECT_FALSE(AESBlockDecryptFile(nullptr, &out));
    EXPECT_FALSE(AESBlockDecryptFile(&in, nullptr));
    // Calls without a stream must be refused before anything is written to the one that is there.
    EXPECT_EQ(out.str(), "");

    // Fails after the first block: a clean end there would make a short file that passes.
    BrokenSource brokenPlain(PatternOf(20));
    std::istream brokenPlainStream(&brokenPlain);
    std::ostringstream target;
    EXPECT_FALSE(AESBlockEncryptFile(&brokenPlainStream, &target));

    const Bytes good = Encipher(PatternOf(20));
    // The source hands out the complete file, right trailer included, and fails only where its end
    // should be. A matching trailer must not hide the read error.
    BrokenSource brokenEnciphered(good);
    std::istream brokenEncipheredStream(&brokenEnciphered);
    std::ostringstream plain;
    EXPECT_FALSE(AESBlockDecryptFile(&brokenEncipheredStream, &plain));

    FullTarget full;
    std::ostream fullStream(&full);
    std::istringstream plainIn(PatternOf(20));
    EXPECT_FALSE(AESBlockEncryptFile(&plainIn, &fullStream));
    std::istringstream encipheredIn(good);
    EXPECT_FALSE(AESBlockDecryptFile(&encipheredIn, &fullStream));
}

// The routines settle the key once per process, so the known answer runs in a child with its
// own key setting: the tool that enciphers with the library's routines.
int RunToolWithKey(const std::string& keySetting, const std::vector<std::string>& arguments) {
    const std::string setting = std::string(KS_FileCipher::kKeySettingName) + "=";
    std::vector<std::string> environment;
    // Leaves out an inherited key setting, since with two entries of one name the child might use
    // the wrong one. The "=" in the prefix keeps longer names that merely begin alike.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(setting)) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(setting + keySetting);
    std::vector<char*> envp;
    // The pointers go into the strings of the vector above, so they are taken only after its last
    // push_back: a later growth could move the strings.
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    // The list has no length, so a null pointer must mark its end, as in environ.
    envp.push_back(nullptr);
    return RunCipherTool(arguments, envp.data());
}

// Takes two digits for each byte and so expects an even number of them; a digit left over at the
// end would become a byte by itself.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(KnownAnswer, AesOfTheStandardExample) {
    TempFolder folder;
    const std::string plainPath = folder / "plain";
    const std::string encipheredPath = folder / "enciphered";
    WriteWholeFile(plainPath, FromHex("00112233445566778899aabbccddeeff"));
    // Plain text, key and ciphertext are the AES-128 example of FIPS 197. The tool has to succeed
    // first, as the file read next is its output.
    ASSERT_EQ(
        RunToolWithKey("000102030405060708090a0b0c0d0e0f", {"encipher", plainPath, encipheredPath}),
        0);
    const Bytes enciphered = ReadWholeFile(encipheredPath);
    // One full block needs no fill, so the file is 16 bytes of ciphertext and the trailer.
    ASSERT_EQ(enciphered.size(), 20u);
    EXPECT_EQ(enciphered.substr(0, 16), FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    EXPECT_EQ(TrailerOf(enciphered), ExpectedTrailer(enciphered));
}

} // namespace
