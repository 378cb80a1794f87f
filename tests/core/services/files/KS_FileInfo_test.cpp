/*
 * Checks how a KS_FileInfo container saves and reads program trees with their header, enciphered
 * or plain as the path's extension decides. A save runs through SetFile, SetFileInfo,
 * OpenForWrite, WriteTagTree and CloseFile, and only the close changes the target path. A read
 * runs through SetFile, OpenForRead and ReadTagTree, while the header getters can fetch their
 * fields without an open call. The helpers build headers, trees and raw files, and the
 * parameterized suites run the same steps for enciphered and plain names. The failing saves show
 * that an error at any stage leaves the previous file and no leftover beside it.
 */
#include "services/files/KS_FileInfo.h"

#include "core/services/files/SystemProgramTestTree.h"
#include "services/files/KS_FileCipher.h"
#include "support/KS_FileInfoPeer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using program_test::BuildProgram;
using program_test::ProgramTree;

namespace {

constexpr PROGRAM_PROPERTIES kStandardProgram{0x0120, 1, 0, 1};
// Has the same master module, but its other values are zero; the formatted information calls such
// a program custom.
constexpr PROGRAM_PROPERTIES kCustomProgram{0x0120, 0, 0, 0};

FILE_INFO_DATA Header(const char* name, const char* description) {
    // Zeroed first: strncpy stops one byte short of each field, so the zero in the last byte ends
    // even a text that fills it.
    FILE_INFO_DATA header{};
    header.FileType = KVT_FILE_PROGRAM;
    std::strncpy(header.Name, name, sizeof header.Name - 1);
    std::strncpy(header.Description, description, sizeof header.Description - 1);
    header.MajorVersion = 0x0102;
    header.MinorVersion = 0x00AB;
    std::strncpy(header.WriteName, "Technician 7", sizeof header.WriteName - 1);
    std::strncpy(header.User2, "user text", sizeof header.User2 - 1);
    return header;
}

// Saves a program tree through a container; the tree keeps what the write put into it.
bool Save(const std::string& path, ProgramTree& tree, const FILE_INFO_DATA& header) {
    KS_FileInfo file;
    file.SetFile(path);
    // Has to follow SetFile, which puts the last part of the path into the header's name and would
    // overwrite the one given here.
    file.SetFileInfo(header);
    // A failed step skips the rest, so after a failed write the container is destroyed without a
    // close.
    return file.OpenForWrite() && file.WriteTagTree(tree.Get()) && file.CloseFile();
}

bool SaveProgram(const std::string& path, const PROGRAM_PROPERTIES& properties,
                 const FILE_INFO_DATA& header, int extraBlocks = 0) {
    ProgramTree tree;
    BuildProgram(tree, properties, extraBlocks);
    return Save(path, tree, header);
}

// The text of a file saved enciphered may end in up to 15 blanks from the fill of its last block.
std::string Decipher(const std::string& path) {
    std::string plain;
    EXPECT_TRUE(KS_FileCipher::DecipherFile(path, plain)) << path;
    return plain;
}

void Encipher(const std::string& plain, const std::string& path) {
    std::istringstream in(plain);
    std::ofstream out(path, std::ios::binary);
    // A failure here ends only this helper, not the calling test. The file is complete on return
    // because the stream is closed when it leaves scope.
    ASSERT_TRUE(AESBlockEncryptFile(&in, &out));
}

// A header-only file of the given type, as plain XML.
std::string HeaderXml(int fileType, const char* name) {
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n<KVT_File>\n"
                       "\t<FileInfo FileType=\"") +
           std::to_string(fileType) + "\" FileVariant=\"0\" Name=\"" + name +
           "\" Description=\"d\" MajorVersion=\"0x0001\" MinorVersion=\"0x0002\" "
           "WriteName=\"w\" WriteDate=\"x\"/>\n</KVT_File>\n";
}

// The parameter is a file name, and its extension alone decides whether the same test runs on
// enciphered or plain content.
class KS_FileInfoRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(KS_FileInfoRoundTrip, ProgramTreeAndHeaderComeBackAsWritten) {
    TempFolder folder;
    const std::string path = folder / GetParam();
    // The library's own rule sets the expectation here; that rule is checked case by case in the
    // test of the plain names.
    const bool plain = KS_FileInfo::IsPlainName(path);

    ProgramTree written;
    BuildProgram(written, kStandardProgram);
    std::uint16_t writtenNodes = 0;
    {
        // The writing container lives only in this block, so the reading one below can get its
        // data from nowhere but the file.
        KS_FileInfo file;
        file.SetFile(path);
        file.SetFileInfo(Header("Chair 12", "Indoor & outdoor <test>"));
        ASSERT_TRUE(file.OpenForWrite());
        ASSERT_TRUE(file.WriteTagTree(written.Get(), &writtenNodes));
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing reaches the path before closing";
        ASSERT_TRUE(file.CloseFile());
    }
    EXPECT_EQ(writtenNodes, 13);
    // The folder may hold the target alone: a temporary file left by the close would show up as a
    // second name.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{GetParam()}) << "no temporary file left";

    const std::string raw = ReadWholeFile(path);
    const std::string text = plain ? raw : Decipher(path);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(raw.rfind("<?xml", 0) == 0, plain) << "only plain names are saved unenciphered";
    EXPECT_NE(text.find("<KVT_File xmlns=\"http://korvalt.example/Orvane/KVT_File/14-08-01\">"),
              std::string::npos);
    EXPECT_LT(text.find("<FileInfo FileType=\"1\""), text.find("<SystemProgram"));
    EXPECT_NE(text.find("MajorVersion=\"0x0102\" MinorVersion=\"0x00AB\""), std::string::npos);
    // The write date is the fixed 24-character form and a line feed, which an attribute can
    // only carry as a character reference.
    const std::size_t date = text.find("WriteDate=\"");
    ASSERT_NE(date, std::string::npos);
    // The 11 skips WriteDate=" itself, so the search finds the closing quote of the value.
    const std::size_t dateEnd = text.find('"', date + 11);
    EXPECT_EQ(dateEnd - (date + 11), 24u + 5u);
    EXPECT_EQ(text.substr(dateEnd - 5, 5), "&#10;");

    ProgramTree read;
    std::uint16_t readNodes = 0;
    KS_FileInfo file;
    file.SetFile(path);
    ASSERT_TRUE(file.OpenForRead());
    ASSERT_TRUE(file.ReadTagTree(read.Get(), &readNodes));
    EXPECT_EQ(readNodes, writtenNodes);
    // The save put the header and its date into the written tree, so comparing the whole texts
    // covers the header as well as the program.
    EXPECT_EQ(read.Text(), written.Text()) << "the write date's line feed comes back too";
    PROGRAM_PROPERTIES properties{};
    ASSERT_TRUE(GetProgramProperties(read.Get(), &properties));
    EXPECT_EQ(properties.MasterModule, 0x0120);
    EXPECT_EQ(properties.IsStandard, 1u);
    EXPECT_EQ(properties.HasValidLinkage, 1u);
    FILE_INFO_DATA header{};
    ASSERT_TRUE(file.GetFileInfo(header));
    EXPECT_STREQ(header.Name, "Chair 12");
    EXPECT_STREQ(header.Description, "Indoor & outdoor <test>");
    EXPECT_STREQ(header.User2, "user text");
    EXPECT_TRUE(file.CloseFile());
    EXPECT_FALSE(file.FileIsOpen());
}

TEST_P(KS_FileInfoRoundTrip, HeaderOnlyReadGivesTheFieldsWithoutTheContent) {
    TempFolder folder;
    const std::string path = folder / GetParam();
    ASSERT_TRUE(SaveProgram(path, kStandardProgram, Header("Chair 12", "Indoor")));

    KS_FileInfo file;
    file.SetFile(path);
    std::string name;
    std::string description;
    // OpenForRead has not been called: the getter fetches the header from the file by itself.
    file.GetName(name);
    file.GetDescription(description);
    EXPECT_EQ(name, "Chair 12");
    EXPECT_EQ(description, "Indoor");
    KVT_FILE_TYPE type = KVT_FILE_NONE;
    // Starts from a value the file does not hold, so the 0 expected below must have been set by
    // the call.
    int variant = -1;
    file.GetFileFormat(type, variant);
    EXPECT_EQ(type, KVT_FILE_PROGRAM);
    EXPECT_EQ(variant, 0);
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    file.GetVersions(major, minor);
    EXPECT_EQ(major, 0x0102u);
    EXPECT_EQ(minor, 0x00ABu);
    std::string writeName;
    std::string writeDate;
    file.GetWriteInfo(writeName, writeDate);
    EXPECT_EQ(writeName, "Technician 7");
    // The character reference comes back as one character: 24 for the date and one line feed.
    EXPECT_EQ(writeDate.size(), 25u);
    EXPECT_EQ(writeDate.back(), '\n') << "the write date ends in a line feed, also when read";
    std::string users[4];
    file.GetUserData(users[0], users[1], users[2], users[3]);
    EXPECT_EQ(users[2], "user text");
    // Only the third user text was set in Header(), so the first must come back empty, not as an
    // error or a leftover.
    EXPECT_EQ(users[0], "");
}

INSTANTIATE_TEST_SUITE_P(EncipheredAndPlain, KS_FileInfoRoundTrip,
                         testing::Values("program.opr", "program.xpr", "diagnostic.o4tq"));

TEST(KS_FileInfo, PlainNamesByTheFirstOccurrenceOfTheirExtension) {
    struct Case {
        const char* path;
        bool plain;
        bool development;
    };
    // An extension counts only if its first occurrence in the whole path is also the path's end.
    // In "/p/d.xpr/a.xpr" the folder holds the first one, so the file is not plain, yet
    // "/p/d.xmd/a.xpr" is, because .xmd does not matter to .xpr. Case counts too: .xmd and .XMD
    // are known, .Xmd and .XPR are not.
    const Case cases[] = {
        {"/p/a.xpr", true, false},
        {"/p/a.o4tq", true, false},
        {"/p/a.xmd", true, true},
        {"/p/a.XMD", true, true},
        {"/p/a.xpr.bak", false, false},
        {"/p/a.XPR", false, false},
        {"/p/a.Xmd", false, false},
        {"/p/a.opr", false, false},
        {"/p/d.xpr/a.xpr", false, false},
        {"/p/d.xmd/a.xpr", true, false},
        {"/p/d.xmd/a.xmd", false, false},
        {".xpr", true, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KS_FileInfo::IsPlainName(c.path), c.plain) << c.path;
        EXPECT_EQ(KS_FileInfo::IsDevelopmentDatabaseName(c.path), c.development) << c.path;
    }
}

TEST(KS_FileInfo, NamesThatAreNotPlainAreDecipheredBothWays) {
    TempFolder folder;
    // Plain XML under names that only look plain cannot be opened: they are deciphered.
    for (const char* name : {"a.xpr.bak", "a.XPR"}) {
        WriteWholeFile(folder / name, HeaderXml(1, "n"));
        KS_FileInfo file;
        file.SetFile(folder / name);
        EXPECT_FALSE(file.OpenForRead()) << name;
        std::string header;
        file.GetName(header);
        EXPECT_EQ(header, "") << name;
    }
    // A folder named like a plain file: the file in it is saved enciphered and reads back.
    std::filesystem::create_directory(folder / "old.xpr");
    // The first ".xpr" in this path belongs to the folder, so saving and reading must both treat
    // the file as enciphered.
    const std::string path = folder / "old.xpr/program.xpr";
    ASSERT_TRUE(SaveProgram(path, kStandardProgram, Header("Nested", "")));
    EXPECT_NE(ReadWholeFile(path).rfind("<?xml", 0), 0u);
    KS_FileInfo file;
    file.SetFile(path);
    std::string name;
    file.GetName(name);
    EXPECT_EQ(name, "Nested");
}

TEST(KS_FileInfo, DevelopmentDatabaseWarningComesOnceThroughTheHook) {
    // Whatever earlier tests read, the warning is still to come here.
    KS_FileInfoPeer::UnwarnedScope unwarned;
    TempFolder folder;
    WriteWholeFile(folder / "MDF0001.xmd", HeaderXml(3, "first"));
    WriteWholeFile(folder / "MDF0002.XMD", HeaderXml(3, "second"));
    std::vector<std::string> warnings;
    // The hook holds a reference to a local variable and outlives this test unless it is removed.
    // Until that is done below, only EXPECT checks are used, since a fatal one would return with
    // the hook still set.
    KS_FileInfo::SetWarningHook([&warnings](const std::string& caption, const std::string& text) {
        warnings.push_back(caption + "|" + text);
    });
    KS_FileInfo first;
    first.SetFile(folder / "MDF0001.xmd");
    EXPECT_TRUE(first.OpenForRead());
    // The header-only read knows the plain names as well.
    KS_FileInfo second;
    second.SetFile(folder / "MDF0002.XMD");
    std::string name;
    second.GetName(name);
    EXPECT_EQ(name, "second");
    KS_FileInfo::SetWarningHook(nullptr);

    // Two databases were read, one by a full open and one for its header only, and together they
    // may warn just once.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Warning|Unenciphered development module databases", 0), 0u)
        << warnings[0];
}

TEST(KS_FileInfo, FileWithBadTrailerIsRefused) {
    TempFolder folder;
    const std::string path = folder / "program.opr";
    ASSERT_TRUE(SaveProgram(path, kStandardProgram, Header("Chair", "")));
    std::string bytes = ReadWholeFile(path);
    // Changes one bit in the trailer and leaves every block intact, so the check is the only thing
    // that can refuse the file.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    WriteWholeFile(path, bytes);

    KS_FileInfo file;
    file.SetFile(path);
    EXPECT_FALSE(file.OpenForRead());
    EXPECT_FALSE(file.FileIsOpen());
    ProgramTree tree;
    EXPECT_FALSE(file.ReadTagTree(tree.Get()));
    // Filled beforehand to show that a getter that cannot read the header clears its result and
    // does not leave an old value standing.
    std::string name = "stale";
    file.GetName(name);
    EXPECT_EQ(name, "");
    // Neither start value is the expected one, so both results must have been reset by the call.
    KVT_FILE_TYPE type = KVT_FILE_PROGRAM;
    int variant = 5;
    file.GetFileFormat(type, variant);
    EXPECT_EQ(type, KVT_FILE_NONE);
    EXPECT_EQ(variant, 0);
}

TEST(KS_FileInfo, MissingOrEmptyPathDoesNotOpen) {
    TempFolder folder;
    KS_FileInfo file;
    // No path has been set yet. The two missing files below then take the enciphered and the plain
    // way of opening.
    EXPECT_FALSE(file.OpenForRead());
    file.SetFile(folder / "missing.opr");
    EXPECT_FALSE(file.OpenForRead());
    file.SetFile(folder / "missing.xpr");
    EXPECT_FALSE(file.OpenForRead());
}

// Tests run as root, whom permissions do not stop, so the failures are made otherwise.
class FailingSave : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_path = m_folder / GetParam();
        // Every test of this fixture starts with a good file at the path, whose bytes are kept for
        // the comparison afterwards.
        ASSERT_TRUE(SaveProgram(m_path, kStandardProgram, Header("Previous", "")));
        m_previous = ReadWholeFile(m_path);
    }
    // Compares the bytes and the folder's names, so both a damaged target and a forgotten
    // temporary file are found.
    void ExpectPreviousFileIntact() {
        EXPECT_EQ(ReadWholeFile(m_path), m_previous);
        EXPECT_EQ(m_folder.Names(), std::vector<std::string>{GetParam()});
    }

    TempFolder m_folder;
    std::string m_path;
    std::string m_previous;
};

// A full disk: the file-size limit makes every write beyond a few bytes fail.
TEST_P(FailingSave, FailingWriteAtCloseKeepsThePreviousFile) {
    KS_FileInfo file;
    file.SetFile(m_path);
    file.SetFileInfo(Header("Replacement", ""));
    ProgramTree tree;
    // Twenty extra blocks make the text far longer than the 64 bytes that the limit below lets
    // through.
    BuildProgram(tree, kStandardProgram, 20);
    ASSERT_TRUE(file.OpenForWrite());
    ASSERT_TRUE(file.WriteTagTree(tree.Get()));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error, as on a full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // special rights.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is only stored here and checked after the limit is lifted, because a test report
    // going to a file would run into the same limit.
    const bool closed = file.CloseFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(closed);
    ExpectPreviousFileIntact();
}

// A tree the writer cannot print (a boolean of 7) leaves a partial temporary file, which must
// not replace the previous file.
TEST_P(FailingSave, FailedWriteOfTheTreeSavesNothing) {
    KS_FileInfo file;
    file.SetFile(m_path);
    ProgramTree tree;
    BuildProgram(tree, PROGRAM_PROPERTIES{0x0120, 7, 0, 0});
    ASSERT_TRUE(file.OpenForWrite());
    EXPECT_FALSE(file.WriteTagTree(tree.Get()));
    // The container remembers the failed write: closing reports failure and drops the temporary
    // file.
    EXPECT_FALSE(file.CloseFile());
    ExpectPreviousFileIntact();
}

// A text pasted from a terminal holds an escape character, which XML cannot carry: a file
// holding it could never be read again, so the save fails and the previous file stays readable.
TEST_P(FailingSave, TextXmlCannotCarryFailsTheSave) {
    // The hexadecimal escape ends at the bracket, which is no hexadecimal digit, so the text holds
    // the byte 0x1B followed by "[1m".
    EXPECT_FALSE(SaveProgram(m_path, kStandardProgram, Header("Replacement", "Chair 7 \x1b[1m")));
    ExpectPreviousFileIntact();

    KS_FileInfo file;
    file.SetFile(m_path);
    std::string name;
    file.GetName(name);
    EXPECT_EQ(name, "Previous");
    ProgramTree read;
    ASSERT_TRUE(file.OpenForRead());
    EXPECT_TRUE(file.ReadTagTree(read.Get()));
}

TEST_P(FailingSave, WriteWithoutOpeningForWriteFails) {
    KS_FileInfo file;
    file.SetFile(m_path);
    ProgramTree tree;
    BuildProgram(tree, kStandardProgram);
    // The container has a path but is not open at all; the second attempt below has it open, but
    // for reading.
    EXPECT_FALSE(file.WriteTagTree(tree.Get()));
    ASSERT_TRUE(file.OpenForRead());
    EXPECT_FALSE(file.WriteTagTree(tree.Get())) << "a file open for reading is not written";
    // Closing a file opened for reading succeeds and must leave its content alone.
    EXPECT_TRUE(file.CloseFile());
    ExpectPreviousFileIntact();
}

INSTANTIATE_TEST_SUITE_P(EncipheredAndPlain, FailingSave,
                         testing::Values("program.opr", "program.xpr"));

TEST(KS_FileInfo, SaveIntoAFolderThatIsAFileFails) {
    TempFolder folder;
    WriteWholeFile(folder / "Programs", "not a folder");
    KS_FileInfo file;
    file.SetFile(folder / "Programs/program.opr");
    ProgramTree tree;
    BuildProgram(tree, kStandardProgram);
    // Opening and writing still succeed although the target's folder cannot exist, because the
    // path is first touched when the file is closed.
    ASSERT_TRUE(file.OpenForWrite());
    ASSERT_TRUE(file.WriteTagTree(tree.Get()));
    EXPECT_FALSE(file.CloseFile());
    EXPECT_EQ(ReadWholeFile(folder / "Programs"), "not a folder");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Programs"});
}

TEST(KS_FileInfo, ReplacedFileKeepsItsPermissions) {
    TempFolder folder;
    const std::string path = folder / "program.opr";
    ASSERT_TRUE(SaveProgram(path, kStandardProgram, Header("First", "")));
    // Closing puts a new file in the place of the old one, so the mode set here survives only if
    // the save carries it over.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(SaveProgram(path, kCustomProgram, Header("Second", "")));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(KS_FileInfo, SecondWriteReplacesTheFirstWhole) {
    TempFolder folder;
    const std::string path = folder / "program.xpr";
    ProgramTree longer;
    // The longer tree goes first: if the second write did not start afresh, the end of the longer
    // text would remain behind the shorter one.
    BuildProgram(longer, kStandardProgram, 30);
    ProgramTree shorter;
    BuildProgram(shorter, kCustomProgram);
    KS_FileInfo file;
    file.SetFile(path);
    file.SetFileInfo(Header("Twice", ""));
    ASSERT_TRUE(file.OpenForWrite());
    ASSERT_TRUE(file.WriteTagTree(longer.Get()));
    ASSERT_TRUE(file.WriteTagTree(shorter.Get()));
    ASSERT_TRUE(file.CloseFile());

    EXPECT_EQ(ReadWholeFile(path), shorter.Text());
    ProgramTree read;
    file.SetFile(path);
    ASSERT_TRUE(file.OpenForRead());
    EXPECT_TRUE(file.ReadTagTree(read.Get()));
}

TEST(KS_FileInfo, SetFileNamesTheFileUntilTheHeaderIsReadAgain) {
    TempFolder folder;
    const std::string path = folder / "chair.opr";
    ASSERT_TRUE(SaveProgram(path, kStandardProgram, Header("Header name", "")));
    KS_FileInfo file;
    FILE_INFO_DATA header{};
    // The first round has the header name read from the file; the second shows that SetFile
    // replaces even that name with the path's last part.
    for (int round = 0; round < 2; ++round) {
        file.SetFile(path);
        // Gives the header as the container holds it and does not read the file, unlike GetName
        // below.
        file.GetFileInfo(header);
        EXPECT_STREQ(header.Name, "chair.opr") << round;
        std::string name;
        file.GetName(name);
        EXPECT_EQ(name, "Header name") << round;
    }
    // Without a slash in it, the whole path is the name.
    file.SetFile("no-folder-name.opr");
    file.GetFileInfo(header);
    EXPECT_STREQ(header.Name, "no-folder-name.opr");
}

TEST(KS_FileInfo, LongTextsAreCutToTheirField) {
    TempFolder folder;
    const std::string path = folder / "long.xpr";
    const std::string longText(300, 'x');
    // Leaves room in the field for the terminating zero, which is why 300 characters are cut to
    // 127.
    const std::string cut(127, 'x');
    KS_FileInfo file;
    file.SetFile(path);
    file.SetFileFormat(KVT_FILE_PROGRAM, 0);
    file.SetName(longText);
    file.SetDescription(longText);
    file.SetWriteInfo(longText);
    file.SetUserData(longText, "", longText, "b");
    ProgramTree tree;
    BuildProgram(tree, kStandardProgram);
    ASSERT_TRUE(file.OpenForWrite());
    ASSERT_TRUE(file.WriteTagTree(tree.Get()));
    ASSERT_TRUE(file.CloseFile());
    std::string text = ReadWholeFile(path);
    for (const char* attribute : {"Name", "Description", "WriteName", "User0", "User2"}) {
        // The blank in front keeps Name from matching inside WriteName, and the quote right after
        // the text proves that nothing follows the 127 characters.
        EXPECT_NE(text.find(std::string(" ") + attribute + "=\"" + cut + "\""), std::string::npos)
            << attribute;
    }
    EXPECT_NE(text.find(" User3=\"b\""), std::string::npos);

    // A header record without terminating zeros is written cut as well.
    FILE_INFO_DATA unterminated;
    // Fills every byte, so no text field has an end of its own. The type and variant are then set
    // again, as they would otherwise be meaningless numbers.
    std::memset(&unterminated, 'y', sizeof unterminated);
    unterminated.FileType = KVT_FILE_PROGRAM;
    unterminated.FileVariant = 0;
    ProgramTree again;
    BuildProgram(again, kStandardProgram);
    ASSERT_TRUE(Save(path, again, unterminated));
    text = ReadWholeFile(path);
    EXPECT_NE(text.find(" Name=\"" + std::string(127, 'y') + "\""), std::string::npos);
    EXPECT_NE(text.find(" User3=\"" + std::string(127, 'y') + "\""), std::string::npos);
}

TEST(KS_FileInfo, FormattedInformationOfAProgram) {
    TempFolder folder;
    ASSERT_TRUE(
        SaveProgram(folder / "standard.opr", kStandardProgram, Header("Chair 12", "Indoor chair")));
    ASSERT_TRUE(SaveProgram(folder / "custom.xpr", kCustomProgram, Header("Own", "")));

    KS_FileInfo file;
    // Takes its own path, so no SetFile or open call is needed before it.
    ASSERT_TRUE(file.CreateFormatedFileInfo(folder / "standard.opr"));
    struct Expected {
        std::int32_t column;
        const char* style;
        std::string text;
    };
    const Expected expected[] = {
        {0, "s", "File Type:"},    {1, "S", "Standard Program"}, {0, "S", std::string(66, '-')},
        {0, "s", "Program Name:"}, {1, "S", "Chair 12"},         {0, "", ""},
        {0, "S", "Description:"},  {1, "S", "Indoor chair"},
    };
    // A missing line is fatal, since the comparisons after it would look at an empty record.
    for (int i = 0; i < 8; ++i) {
        FORMATED_FILE_INFO_LINE line;
        ASSERT_TRUE(file.GetFormatedFileInfoLine(i, line)) << i;
        EXPECT_EQ(line.column, expected[i].column) << i;
        EXPECT_EQ(line.style, expected[i].style) << i;
        EXPECT_EQ(line.text, expected[i].text) << i;
        EXPECT_EQ(line.word, 0u);
        EXPECT_EQ(line.value, 0u);
        EXPECT_EQ(line.number, 0.0);
    }
    FORMATED_FILE_INFO_LINE line;
    // Eight lines have the indexes 0 to 7, so both neighbours of that range must be refused.
    EXPECT_FALSE(file.GetFormatedFileInfoLine(8, line));
    EXPECT_FALSE(file.GetFormatedFileInfoLine(-1, line));

    // A missing file keeps the earlier lines.
    EXPECT_FALSE(file.CreateFormatedFileInfo(folder / "missing.opr"));
    ASSERT_TRUE(file.GetFormatedFileInfoLine(4, line));
    EXPECT_EQ(line.text, "Chair 12");

    // A successful call replaces all earlier lines; index 1 holds the kind of program and index 4
    // its name.
    ASSERT_TRUE(file.CreateFormatedFileInfo(folder / "custom.xpr"));
    ASSERT_TRUE(file.GetFormatedFileInfoLine(1, line));
    EXPECT_EQ(line.text, "Custom Program");
    ASSERT_TRUE(file.GetFormatedFileInfoLine(4, line));
    EXPECT_EQ(line.text, "Own");
}

// The deciphered content stands at its end, as a file written and not rewound would; the reader
// rewinds it and finds the plain text with the blanks of its last block.
TEST(KS_FileInfo, DecipheredStreamStandsAtItsEndUntilRewound) {
    TempFolder folder;
    const std::string plain = HeaderXml(3, "memory");
    Encipher(plain, folder / "MDF0003.XMKV");
    KS_FileInfo file;
    file.SetFile(folder / "MDF0003.XMKV");
    ASSERT_TRUE(file.OpenForRead());
    std::iostream* stream = file.GetFileHandle();
    ASSERT_NE(stream, nullptr);
    // Rounds the length up to whole blocks; the position equals the size of the deciphered
    // content, blanks included.
    const std::size_t padded = (plain.size() + 15) / 16 * 16;
    EXPECT_EQ(static_cast<std::size_t>(stream->tellg()), padded);
    // Without this the iterators would start at the end and read nothing.
    stream->seekg(0);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string content((std::istreambuf_iterator<char>(*stream)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(content, plain + std::string(padded - plain.size(), ' '));
    std::string name;
    file.GetName(name);
    EXPECT_EQ(name, "memory");
}

// Deciphering leaves the blanks that filled the last block, so a second layer can only be
// deciphered from a file that was opened as it is: a plain name holding enciphered content.
TEST(KS_FileInfo, DecryptModDefDeciphersOnceMore) {
    TempFolder folder;
    const std::string plain = HeaderXml(3, "inner");
    // Enciphered content under a plain name is opened as it is, so DecryptModDef removes the only
    // layer. With two layers under an enciphered name, an inner file of 36 bytes would come back
    // from the first deciphering as 48, twelve blanks standing where its trailer should end.
    Encipher(plain, folder / "inner.xpr");
    Encipher(plain, folder / "MDF0002.XMKV");

    TAG_TREE tree;
    // A bare tree is set up by hand: initialized, given the header's types so that it can take a
    // file, and destroyed at the end of the test.
    TagTree_Init(&tree);
    ASSERT_TRUE(KS_FileInfo::AddFileInfoTypeTableEntries(&tree));
    KS_FileInfo file;
    file.SetFile(folder / "inner.xpr");
    // Opens the file itself; no OpenForRead comes before it.
    ASSERT_TRUE(file.DecryptModDef());
    EXPECT_TRUE(file.ReadTagTree(&tree));
    std::string name;
    file.GetName(name);
    EXPECT_EQ(name, "inner");

    // Enciphered once only: the second deciphering fails and the first stays open.
    file.SetFile(folder / "MDF0002.XMKV");
    // Opening already removed the one layer there was, and the plain XML left has no valid trailer
    // for a second pass.
    EXPECT_FALSE(file.DecryptModDef());
    EXPECT_TRUE(file.FileIsOpen());
    EXPECT_TRUE(file.ReadTagTree(&tree));
    TagTree_Destroy(&tree);
}

TEST(KS_FileInfo, FileInfoNodesOnlyForAnEmptyTreeWithTheSchema) {
    TAG_TREE bare;
    TagTree_Init(&bare);
    // The header nodes need their types in the tree's dictionary, which an initialized tree does
    // not have yet.
    EXPECT_FALSE(KS_FileInfo::AddFileInfoNodes(&bare)) << "no schema in the dictionary";
    TagTree_Destroy(&bare);

    ProgramTree tree;
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(tree.Get()));
    EXPECT_FALSE(KS_FileInfo::AddFileInfoNodes(tree.Get())) << "the tree has a root";
    // The text is taken after the refused second call, so it also shows that the call added
    // nothing. Unset user texts leave no attribute, while the other fields are written even when
    // empty.
    EXPECT_EQ(tree.Text(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n\n\n"
              "<KVT_File xmlns=\"http://korvalt.example/Orvane/KVT_File/14-08-01\">\n"
              "\t<FileInfo FileType=\"0\" FileVariant=\"0\" Name=\"\" Description=\"\" "
              "MajorVersion=\"0x0000\" MinorVersion=\"0x0000\" WriteName=\"\" WriteDate=\"\"/>\n"
              "</KVT_File>");
}

TEST(KS_FileInfo, CopyTakesTheHeaderButNotTheOpenFile) {
    TempFolder folder;
    const std::string path = folder / "program.opr";
    KS_FileInfo file;
    file.SetFile(path);
    file.SetFileInfo(Header("Original", ""));
    ProgramTree tree;
    BuildProgram(tree, kStandardProgram);
    ASSERT_TRUE(file.OpenForWrite());
    ASSERT_TRUE(file.WriteTagTree(tree.Get()));
    {
        // The original is open with a written but unsaved tree. The copy is destroyed at the end
        // of this block and must neither save nor discard that work.
        KS_FileInfo copy(file);
        EXPECT_FALSE(copy.FileIsOpen());
        FILE_INFO_DATA header{};
        copy.GetFileInfo(header);
        EXPECT_STREQ(header.Name, "Original");
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "destroying the copy saved nothing";
    EXPECT_TRUE(file.FileIsOpen());
    // The original can still finish its save, so the copy did not take its temporary file along.
    EXPECT_TRUE(file.CloseFile());
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
