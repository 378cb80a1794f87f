/*
 * Checks the two halves of the preferences encryption against the core's file cipher, which serves
 * as the reference. EncipherText turns a text into blank-filled 16-byte blocks with no trailer,
 * while the core's format ends in 4 more bytes that ReadEncipheredFile verifies. Reading hands
 * over the deciphered blocks even when that trailer is wrong, so a caller has to look at the
 * returned bool as well as the bytes.
 */
#include "base/PrefsCipher.h"

#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// An enciphered file as the core writes it.
std::string EncipheredFile(const std::string& plain) {
    std::istringstream in(plain);
    std::ostringstream out;
    EXPECT_TRUE(AESBlockEncryptFile(&in, &out));
    return out.str();
}

// The size is (length / 16 + 1) * 16, so a text that already ends on a block boundary still gains
// a whole block of fill: 15 gives 16, but 16 gives 32.
TEST(EncipherText, FillsToTheNextWholeBlockAndAddsNoTrailer) {
    const struct {
        std::size_t length;
        std::size_t enciphered;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.length);
        EXPECT_EQ(EncipherText(std::string(test.length, 'a')).size(), test.enciphered);
    }
}

// The blocks are those of the file cipher over the blank-filled text: the same file read with
// its trailer gives the text and its blanks back.
TEST(EncipherText, IsTheFileCiphersBlocksOfTheFilledText) {
    const std::string text = "ann\nsixteen more";
    const std::vector<std::uint8_t> blocks = EncipherText(text);
    // The text has 16 characters, which EncipherText fills to 32. With 12 blanks added it has 28,
    // and the file cipher fills the last 4 itself, so both encipher the same 32 bytes.
    const std::string file = EncipheredFile(text + std::string(12, ' '));
    ASSERT_EQ(file.size(), blocks.size() + 4);
    EXPECT_EQ(std::string(blocks.begin(), blocks.end()), file.substr(0, blocks.size()));
}

struct ReadCase {
    const char* what;
    std::string file;
    bool matched;
    std::string appended;
};

TEST(ReadEncipheredFile, AppendsTheDecipheredBlocksAndTellsWhetherTheTrailerMatched) {
    const std::string good = EncipheredFile("hello");
    std::string flipped = good;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x01);
    const std::string twoBlocks = EncipheredFile(std::string(20, 'x'));
    // Each whole block is deciphered whatever follows it, so a damaged, cut or absent trailer
    // changes only the result. A file of 4 bytes or fewer has no block and appends nothing.
    const ReadCase cases[] = {
        {"good, with the blanks that fill its block", good, true, "hello" + std::string(11, ' ')},
        {"two blocks", twoBlocks, true, std::string(20, 'x') + std::string(12, ' ')},
        {"trailer flipped", flipped, false, "hello" + std::string(11, ' ')},
        {"a 4-byte file is an empty file", EncipheredFile(""), true, ""},
        {"4 wrong bytes", "abcd", false, ""},
        {"short trailer", good.substr(0, good.size() - 2), false, "hello" + std::string(11, ' ')},
        {"no trailer", good.substr(0, 16), false, "hello" + std::string(11, ' ')},
        {"empty", "", false, ""},
    };
    for (const ReadCase& test : cases) {
        SCOPED_TRACE(test.what);
        std::istringstream file(test.file);
        // The byte already in the vector shows that the reader appends and does not clear what the
        // caller holds.
        std::vector<std::uint8_t> bytes = {'>'};
        EXPECT_EQ(ReadEncipheredFile(file, bytes), test.matched);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ">" + test.appended);
    }
}

TEST(ReadEncipheredFile, AFileThatIsNotOpenGivesFalse) {
    TempFolder folder;
    std::ifstream missing(folder / "missing");
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(ReadEncipheredFile(missing, bytes));
    EXPECT_TRUE(bytes.empty());

    WriteWholeFile(folder / "file", EncipheredFile("on disk"));
    std::ifstream file(folder / "file", std::ios::binary);
    EXPECT_TRUE(ReadEncipheredFile(file, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "on disk" + std::string(9, ' '));
}

} // namespace
