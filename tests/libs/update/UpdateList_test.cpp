/*
 * Checks the text form of a download list, one line per file with URL, target, optional size and
 * optional SHA-256 digest, each field closed by a bar. Entries go through FormatUpdateList and
 * back through ReadUpdateList, and the two must agree. Both refuse the whole input with an empty
 * optional instead of dropping a bad entry. The last test does the same through
 * WriteUpdateListFile on disk, where a refused list must leave the earlier file as it was.
 */
#include "update/UpdateList.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

const std::string kDigest(64, 'a');

// Binary mode keeps the bytes as written. A file that can't be opened gives an empty string, which
// reads as an empty list and so still fails a comparison with a list that has entries.
std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The four entries cover each combination of size and digest being present or absent. The size 0
// must come back as 0, not as an absent size.
TEST(UpdateList, WrittenListsReadBackAsWritten) {
    const std::vector<UpdateListEntry> entries = {
        {"https://h.example/MDF0100.xmkv", "/home/u/data/MDB/MDF0100.xmkv", 1234, kDigest},
        {"https://h.example/Orvane6", "/home/u/orvane/Orvane6", std::nullopt, std::nullopt},
        {"https://h.example/a b", "/home/u/data/a b", 0, std::nullopt},
        {"https://h.example/c", "/home/u/data/c", std::nullopt, kDigest},
    };
    const std::optional<std::string> text = FormatUpdateList(entries);
    ASSERT_TRUE(text.has_value());
    // The + 1 takes the line feed into the comparison. Without any line feed, npos + 1 wraps to 0
    // and the empty result fails the check.
    EXPECT_EQ(text->substr(0, text->find('\n') + 1),
              "https://h.example/MDF0100.xmkv|/home/u/data/MDB/MDF0100.xmkv|1234|" + kDigest +
                  "|\n");
    EXPECT_NE(text->find("https://h.example/Orvane6|/home/u/orvane/Orvane6|||\n"),
              std::string::npos);
    EXPECT_EQ(ReadUpdateList(*text), entries);
    // Empty text is a valid list with no entries, distinct from the empty optional that marks a
    // damaged one.
    EXPECT_EQ(ReadUpdateList(""), std::vector<UpdateListEntry>{});
}

// Each entry has a single fault, so no other field can cause the refusal. The NUL case passes its
// length, 4, because the literal would otherwise end at the NUL; the non-hex digest has the full
// 64 characters.
TEST(UpdateList, FieldsThatWouldNotReadBackAreNotWritten) {
    const struct {
        const char* why;
        UpdateListEntry entry;
    } cases[] = {
        {"bar in URL", {"https://h/a|b", "/t", std::nullopt, std::nullopt}},
        {"line feed in target", {"https://h/a", "/t\n/u", std::nullopt, std::nullopt}},
        {"carriage return", {"https://h/a\r", "/t", std::nullopt, std::nullopt}},
        {"NUL in target", {"https://h/a", std::string("/t\0u", 4), std::nullopt, std::nullopt}},
        {"empty target", {"https://h/a", "", std::nullopt, std::nullopt}},
        {"empty URL", {"", "/t", std::nullopt, std::nullopt}},
        {"short digest", {"https://h/a", "/t", std::nullopt, std::string(63, 'a')}},
        {"digest not hex", {"https://h/a", "/t", std::nullopt, std::string(63, 'a') + "g"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        EXPECT_FALSE(FormatUpdateList({test.entry}).has_value());
    }
}

// After the target, position matters: in "/t/a||digest|" the empty field means no size. Upper-case
// digests are read as lower case, fields after the digest are ignored, and blank lines and CR LF
// endings are accepted.
TEST(UpdateList, ListsInTheOlderFormReadWithoutSizeOrDigest) {
    const struct {
        std::string text;
        std::vector<UpdateListEntry> entries;
    } cases[] = {
        {"https://h/a|/t/a|\n", {{"https://h/a", "/t/a", std::nullopt, std::nullopt}}},
        {"https://h/a|/t/a|\r\n\n\nhttps://h/b|/t/b|\n",
         {{"https://h/a", "/t/a", std::nullopt, std::nullopt},
          {"https://h/b", "/t/b", std::nullopt, std::nullopt}}},
        // Empty fields are skipped before the URL and the target.
        {"|https://h/a||/t/a|\n", {{"https://h/a", "/t/a", std::nullopt, std::nullopt}}},
        {"https://h/a|/t/a|12|" + std::string(64, 'B') + "|anything|else\n",
         {{"https://h/a", "/t/a", 12, std::string(64, 'b')}}},
        {"https://h/a|/t/a||" + kDigest + "|\n", {{"https://h/a", "/t/a", std::nullopt, kDigest}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(ReadUpdateList(test.text), test.entries);
    }
}

// A list cut short (a full disk, a crash while writing) or damaged is refused whole: a target cut
// in the middle could name another file, and a size or digest cut short would check nothing.
TEST(UpdateList, DamagedListsAreRefusedWhole) {
    // In the first two cases the intact first line must not be returned alone. The last case has a
    // digest without its closing bar.
    const char* cases[] = {
        "https://h/a|/t/a|\nhttps://h/b|/t/b",         // last line without its line feed
        "https://h/a|/t/a|\nhttps://h/b|/t/bb\n",      // target without its closing "|"
        "https://h/a\n",                               // no target
        "https://h/a|/t/a|12x|\n",                     // size not a number
        "https://h/a|/t/a|-1|\n",                      // signed size
        "https://h/a|/t/a|99999999999999999999999|\n", // size out of range
        "https://h/a|/t/a||abc|\n",                    // digest too short
        "https://h/a|/t/a|12|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadUpdateList(text).has_value());
    }
}

TEST(UpdateList, TheFileIsPrivateAndReplacedOnlyWhenWhole) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "FileList.txt";
    {
        // The inner scope closes the stream, so the old content is on disk before it is replaced.
        std::ofstream old(file);
        old << "earlier list\n";
    }
    const std::vector<UpdateListEntry> entries = {{"https://h/a", "/t/a", 5, std::nullopt}};
    ASSERT_TRUE(WriteUpdateListFile(file, entries));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits; only the owner may read or write, although the file
    // existed before.
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_EQ(ReadUpdateList(ReadWhole(file)), entries);

    // The bar in the URL makes the list unwritable, so the previous entries must still be read
    // back.
    EXPECT_FALSE(WriteUpdateListFile(file, {{"https://h/a|", "/t", std::nullopt, std::nullopt}}));
    EXPECT_EQ(ReadUpdateList(ReadWhole(file)), entries);
    // Neither the successful nor the refused write may leave another file in the folder.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"FileList.txt"});
}

} // namespace
