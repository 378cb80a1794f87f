/*
 * Checks the search for a version record in ELF files built in memory, and the splitting of a
 * record into keys and values. ElfImage describes one file by its fields, which a test changes
 * before it calls Bytes; FindIn then hands the result to version_record::Find. The cases vary
 * class, byte order and section numbering, spoil one property at a time, or cut the file at every
 * length.
 */
#include "version/VersionRecord.h"

#include "support/MemoryReadAt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A minimal ELF file of either class and byte order: the null section, the section names and
// one section of the given name and contents, its headers at the end of the file.
struct ElfImage {
    bool is64 = true;
    bool bigEndian = false;
    bool extendedNumbering = false; // count and names index kept in section 0
    std::string sectionName = ".kvt_version";
    std::string contents = "KVT-VERSION-RECORD\nFileVersion=6.0.12.0\nComments=made by hand\n";
    std::uint32_t sectionType = 1; // PROGBITS
    // 0 means the true size of the contents; another value changes the header alone.
    std::uint64_t sizeOverride = 0;

    // Lays the file out as header, names, contents and three section headers. With the defaults
    // that is 64 + 24 + 62 + 192 = 342 bytes, so the names start at 64, the contents at 88 and the
    // table at 150.
    std::string Bytes() const {
        const std::size_t headerSize = is64 ? 64 : 52;
        const std::size_t entrySize = is64 ? 64 : 40;
        // The length is given because the literal starts with a zero byte. .shstrtab lands at
        // index 1 and the section's own name at index 11, the two name offsets used in the section
        // headers below.
        const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
        std::string file(headerSize, '\0');
        const std::size_t namesAt = file.size();
        file += names;
        const std::size_t contentsAt = file.size();
        file += contents;
        const std::size_t tableAt = file.size();
        file.resize(tableAt + 3 * entrySize, '\0');

        file[0] = 0x7F;
        file[1] = 'E';
        file[2] = 'L';
        file[3] = 'F';
        file[4] = is64 ? 2 : 1;
        file[5] = bigEndian ? 2 : 1;
        file[6] = 1;
        const std::size_t word = is64 ? 8 : 4;
        Put(file, 16, 2, 3); // a shared library
        Put(file, is64 ? 0x28 : 0x20, word, tableAt);
        Put(file, is64 ? 0x3A : 0x2E, 2, entrySize);
        // A count of 0 and an index of 0xFFFF send the reader to section 0, whose size field then
        // holds the 3 and whose link field holds the 1.
        Put(file, is64 ? 0x3C : 0x30, 2, extendedNumbering ? 0 : 3);
        Put(file, is64 ? 0x3E : 0x32, 2, extendedNumbering ? 0xFFFF : 1);

        if (extendedNumbering) {
            PutSection(file, tableAt, 0, 0, 0, 3, 1);
        }
        PutSection(file, tableAt + entrySize, 1, 3, namesAt, names.size(), 0);
        PutSection(file, tableAt + 2 * entrySize, 11, sectionType, contentsAt,
                   sizeOverride != 0 ? sizeOverride : contents.size(), 0);
        return file;
    }

private:
    void Put(std::string& file, std::size_t at, std::size_t width, std::uint64_t value) const {
        for (std::size_t i = 0; i < width; ++i) {
            // i counts from the lowest byte, so big-endian order fills the field from its end: the
            // 3 at offset 16, two bytes wide, lands at 17.
            const std::size_t index = bigEndian ? at + width - 1 - i : at + i;
            file[index] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }

    void PutSection(std::string& file, std::size_t at, std::uint32_t name, std::uint32_t type,
                    std::uint64_t offset, std::uint64_t size, std::uint32_t link) const {
        const std::size_t word = is64 ? 8 : 4;
        Put(file, at, 4, name);
        Put(file, at + 4, 4, type);
        // Name and type lie at the same place in both classes; after them the 64-bit fields are
        // wider, so the offsets part.
        Put(file, at + (is64 ? 0x18 : 0x10), word, offset);
        Put(file, at + (is64 ? 0x20 : 0x14), word, size);
        Put(file, at + (is64 ? 0x28 : 0x18), 4, link);
    }
};

std::optional<std::map<std::string, std::string>> FindIn(const std::string& bytes) {
    return version_record::Find(MemoryReadAt(bytes));
}

} // namespace

TEST(VersionRecord, IsFoundInEveryClassAndByteOrderOfElf) {
    for (const bool is64 : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            for (const bool extended : {false, true}) {
                SCOPED_TRACE(testing::Message() << "64-bit " << is64 << ", big-endian " << bigEndian
                                                << ", extended " << extended);
                ElfImage image;
                image.is64 = is64;
                image.bigEndian = bigEndian;
                image.extendedNumbering = extended;
                const auto record = FindIn(image.Bytes());
                ASSERT_TRUE(record.has_value());
                EXPECT_EQ(record->at("FileVersion"), "6.0.12.0");
                EXPECT_EQ(record->at("Comments"), "made by hand");
            }
        }
    }
}

TEST(VersionRecord, IsNotFoundWhereTheSectionIsNotOneOfOurs) {
    struct Case {
        const char* what;
        ElfImage image;
    };
    ElfImage longerName;
    // One letter more and, below, one letter less: a comparison of only the common prefix would
    // accept one of them.
    longerName.sectionName = ".kvt_versions";
    ElfImage shorterName;
    shorterName.sectionName = ".kvt_versio";
    ElfImage noMagic;
    noMagic.contents = "FileVersion=6.0.12.0\n";
    ElfImage noBytes;
    noBytes.sectionType = 8; // NOBITS: its offset points at unrelated bytes
    ElfImage huge;
    huge.sizeOverride = std::uint64_t{1} << 40;
    const Case cases[] = {{"longer name", longerName},
                          {"shorter name", shorterName},
                          {"no magic", noMagic},
                          {"a section without bytes", noBytes},
                          {"a size beyond any record", huge}};
    for (const Case& c : cases) {
        EXPECT_FALSE(FindIn(c.image.Bytes()).has_value()) << c.what;
    }
}

TEST(VersionRecord, ACutFileGivesNoRecordOrTheWholeOneAndIsNeverReadBeyondItsEnd) {
    const std::string whole = ElfImage{}.Bytes();
    const auto complete = FindIn(whole);
    ASSERT_TRUE(complete.has_value());
    // The last 20 bytes of a 64-bit section header (after its link field) are not needed.
    const std::size_t needed = whole.size() - 20;
    // The whole file has 342 bytes, so cuts to 0 up to 321 must give nothing and 322 up to 341 the
    // complete record.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const auto found = FindIn(whole.substr(0, length));
        if (length < needed) {
            EXPECT_FALSE(found.has_value()) << length;
        } else {
            EXPECT_EQ(found, complete) << length;
        }
    }
}

TEST(VersionRecord, LinesAreSplitAtTheirFirstEqualsSignAndEndAtTheFirstZero) {
    // The length 64 takes in the zero byte and the D=4 behind it, which must not be read. A=2
    // loses to the earlier A=1, and the line without an equals sign is dropped.
    const auto lines = version_record::ParseLines(
        std::string("A=1\nB=x=y\nno equals sign\nA=2\n=empty key\nC=\nlast=no line feed\0D=4", 64));
    const std::map<std::string, std::string> expected{
        {"A", "1"}, {"B", "x=y"}, {"", "empty key"}, {"C", ""}, {"last", "no line feed"}};
    EXPECT_EQ(lines, expected);
}
