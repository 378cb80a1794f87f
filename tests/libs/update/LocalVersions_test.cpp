#include "update/LocalVersions.h"

#include "libs/update/StandInSteps.h"
#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kRecords = KVT_TEST_RECORDS_DIR;

void WriteText(const fs::path& path, const std::string& text) {
    // An ofstream creates no folders and would fail silently here, so the parents must exist
    // first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A saved file as the program writes it: the XML text enciphered with its check trailer.
void WriteSavedFile(const fs::path& path, const std::string& headerAttributes) {
    fs::create_directories(path.parent_path());
    std::istringstream plain("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KVT_File>"
                             "<FileInfo FileType=\"1\" " +
                             headerAttributes + "/><Program/></KVT_File>\n");
    std::ofstream enciphered(path, std::ios::binary);
    // A failed ASSERT leaves just this helper; the calling test runs on with a bad file.
    ASSERT_TRUE(AESBlockEncryptFile(&plain, &enciphered));
}

// The mode decides how a file without a record is treated: the same fixture is reported as "tool"
// with 0755 and passed over as "data.bin" with 0644.
void CopyBinary(const std::string& fixture, const fs::path& to, bool executable) {
    fs::create_directories(to.parent_path());
    fs::copy_file(kRecords + "/" + fixture, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, executable ? fs::perms(0755) : fs::perms(0644));
}

// Keeps the map's own order, so an expected list checks the order as well as the content. Key and
// name are both printed because they can differ, as in "chair.otm Chair.otm 2.1.0".
std::vector<std::string> Lines(const VersionMap& map) {
    std::vector<std::string> lines;
    for (const auto& [key, record] : map) {
        lines.push_back(key + " " + record.name + " " + std::to_string(record.version.major) + "." +
                        std::to_string(record.version.minor) + "." +
                        std::to_string(record.version.third));
    }
    return lines;
}

// Compares whole entries, so a log line must be given with its closing newline.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class LocalVersionsTest : public testing::Test {
protected:
    // Builds a new survey at each call; a test fills m_sources before it calls this.
    LocalVersionSurvey Survey() {
        return LocalVersionSurvey(
            {m_folder / "install/bin", m_folder / "data", m_folder / "data/Programs"}, m_sources);
    }

    // An installed program folder: two binaries with records under names other than they were
    // built under, one library and one executable without, and files that are no program files.
    void MakeProgramFolder() {
        const fs::path bin = m_folder / "install/bin";
        CopyBinary("record_dotted.so", bin / "libKVT_Core.so.6.0.0", false);
        CopyBinary("record_commas.so", bin / "Orvane6", true);
        CopyBinary("record_none.so", bin / "libbroken.so", false);
        CopyBinary("record_none.so", bin / "tool", true);
        CopyBinary("record_short.so", bin / "renewer", true);
        CopyBinary("record_none.so", bin / "data.bin", false);
        WriteText(bin / "launcher", "#!/bin/sh\nexec ./Orvane6\n");
        fs::permissions(bin / "launcher", fs::perms(0755));
        // The target is relative to the link's own folder, so it resolves inside bin. Were links
        // followed, the library would be met twice.
        fs::create_symlink("libKVT_Core.so.6.0.0", bin / "libKVT_Core.so");
        fs::create_symlink("tool", bin / "tool-link");
    }

    TempFolder m_folder;
    StandInSources m_sources;
    StandInSteps m_steps;
};

// Keyed by the name each was built under; the box names a broken file as found; scripts, data
// and links are no program files.
TEST_F(LocalVersionsTest, ProgramFilesByOriginalNameAndText118ForFilesWithoutARecord) {
    MakeProgramFolder();
    VersionMap programs;
    EXPECT_TRUE(Survey().GetLocalExecVersions(programs, m_steps));
    EXPECT_EQ(Lines(programs), (std::vector<std::string>{"record_commas.so record_commas.so 6.0.12",
                                                         "record_dotted.so record_dotted.so 6.0.12",
                                                         "record_short.so record_short.so 1.2.0"}));
    EXPECT_EQ(m_steps.calls, (std::vector<std::string>{"box 118 libbroken.so", "box 118 tool"}));
    EXPECT_EQ(m_steps.log.front(), "----- GetLocalExecVersions called  -----\n");
    EXPECT_TRUE(Contains(m_steps.log, "Orvane6: 6, 0, 12, 0\n"));
    EXPECT_TRUE(Contains(m_steps.log, "libKVT_Core.so.6.0.0: 6.0.12.0\n"));
}

TEST_F(LocalVersionsTest, NoAtText118StopsTheSurveyKeepingWhatWasListed) {
    MakeProgramFolder();
    // Answers no to the first box, so "tool", which would raise the second, is never reached.
    m_steps.answers118 = {false};
    VersionMap programs;
    EXPECT_FALSE(Survey().GetLocalExecVersions(programs, m_steps));
    EXPECT_EQ(m_steps.calls, (std::vector<std::string>{"box 118 libbroken.so"}));
    // Names sort by character code: capital O comes before small l, and K before b.
    EXPECT_EQ(programs.size(), 2u) << "Orvane6 and libKVT_Core.so.6.0.0 sort before libbroken.so, "
                                      "renewer after it";
}

// The build puts tools and tests without a record beside the program: there they are skipped.
TEST_F(LocalVersionsTest, InABuildTreeOnlyFilesWithARecordCount) {
    MakeProgramFolder();
    // An empty file is enough: its presence beside bin, not its content, marks the build tree.
    WriteText(m_folder / "install/CMakeCache.txt", "");
    VersionMap programs;
    EXPECT_TRUE(Survey().GetLocalExecVersions(programs, m_steps));
    EXPECT_EQ(programs.size(), 3u);
    EXPECT_TRUE(m_steps.calls.empty());
}

TEST_F(LocalVersionsTest, AMissingProgramFolderListsNothing) {
    VersionMap programs;
    // True although nothing was found: false is kept for a survey that was stopped by an answer,
    // not for an absent folder.
    EXPECT_TRUE(Survey().GetLocalExecVersions(programs, m_steps));
    EXPECT_TRUE(programs.empty());
    EXPECT_TRUE(m_steps.calls.empty());
}

TEST_F(LocalVersionsTest, DataFilesOfEveryKind) {
    // Each entry is name, file, major and minor. The major 0x10002 comes out as 2, since only its
    // low 16 bits are kept. MDF0600xmd has no extension, so it first takes the file's and becomes
    // MDF0600xmd.xmd; then its first "xmd" turns into "xmkv", giving MDF0600xmkv.xmd.
    m_sources.databases = {
        {"MDF0100.xmd", "MDF0100.XMKV", 0x10002, 3}, // development: the enciphered name
        {"MDF0200.XMD", "MDF0200.XMKV", 1, 0},       // the rule is case-sensitive
        {"MDF0300.xmd.xmkv", "MDF0300.XMKV", 1, 0},  // already the enciphered name
        {"MDF0400.xmd.xmd", "MDF0400.XMKV", 1, 0},   // only the first "xmd"
        {"MDF0500", "MDF0500.XMKV", 4, 1},           // no extension: the file's
        {"MDF0600xmd", "MDF0600.xmd", 1, 0},         // the file's extension, then the rule
        {"mdf0100.XMKV", "MDF0100.XMKV", 7, 7}};     // same key as the first: it loses
    m_sources.textFiles = {{"Core_EN.orkv", 1, 2}};
    // A plug-in is keyed by its file name, tpn.o6p, unlike a program file, which goes by the name
    // in its record. other.so carries the same record but is left out for its extension.
    CopyBinary("record_dotted.so", m_folder / "data/Plug Ins/TPN.o6p", false);
    CopyBinary("record_none.so", m_folder / "data/Plug Ins/Broken.o6p", false);
    CopyBinary("record_dotted.so", m_folder / "data/Plug Ins/other.so", false);
    WriteSavedFile(m_folder / "data/System Builder/Chair.otm",
                   "MajorVersion=\"0x0002\" MinorVersion=\"0x0001\"");
    WriteSavedFile(m_folder / "data/Programs/Customer.opr",
                   "MajorVersion=\"0x0001\" MinorVersion=\"0x0000\"");

    VersionMap databases;
    EXPECT_TRUE(Survey().GetLocalDBVersions(databases, m_steps));
    // Keys are in small letters while names keep their case; that is why mdf0100.XMKV with 7.7
    // meets the key of the first entry and is dropped.
    EXPECT_EQ(Lines(databases), (std::vector<std::string>{
                                    "chair.otm Chair.otm 2.1.0",
                                    "core_en.orkv Core_EN.orkv 1.2.0",
                                    "customer.opr Customer.opr 1.0.0",
                                    "mdf0100.xmkv MDF0100.xmkv 2.3.0",
                                    "mdf0200.xmd MDF0200.XMD 1.0.0",
                                    "mdf0300.xmd.xmkv MDF0300.xmd.xmkv 1.0.0",
                                    "mdf0400.xmkv.xmd MDF0400.xmkv.xmd 1.0.0",
                                    "mdf0500.xmkv MDF0500.XMKV 4.1.0",
                                    "mdf0600xmkv.xmd MDF0600xmkv.xmd 1.0.0",
                                    "tpn.o6p TPN.o6p 6.0.12",
                                }));
    EXPECT_TRUE(m_steps.calls.empty()) << "a plug-in without a record is skipped silently";
    EXPECT_TRUE(Contains(m_steps.log, "TPN.o6p: 6.0.12.0\n"));
}

// Files first, in sorted order, then sub-folders; "." folders and links to folders are not
// entered; the first file of a name wins.
TEST_F(LocalVersionsTest, ScanFolderWalksFilesBeforeSubFoldersAndEndsAtLinkLoops) {
    const fs::path root = m_folder / "Programs";
    // Each file has its own major number, so the result shows which copy won: z.opr must be 1 from
    // the root, not 2 from a. A.OPR with 3 beats b/a.opr with 4, because folder a is walked before
    // b and case does not count in the name or the extension.
    WriteSavedFile(root / "z.opr", "MajorVersion=\"0x0001\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / "a/z.opr", "MajorVersion=\"0x0002\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / "a/A.OPR", "MajorVersion=\"0x0003\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / "b/a.opr", "MajorVersion=\"0x0004\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / "b/deep/er/d.opr", "MajorVersion=\"0x0005\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / ".hidden/h.opr", "MajorVersion=\"0x0006\" MinorVersion=\"0x0000\"");
    WriteSavedFile(root / "a/t.otm", "MajorVersion=\"0x0007\" MinorVersion=\"0x0000\"");
    // Points back at the root, so a walk that entered links would go round in circles.
    fs::create_directory_symlink(root, root / "b/loop");
    // The target does not exist yet; the next line creates it. If the link were entered, e.opr
    // would show up in the map.
    fs::create_directory_symlink(m_folder / "elsewhere", root / "c");
    WriteSavedFile(m_folder / "elsewhere/e.opr", "MajorVersion=\"0x0008\" MinorVersion=\"0x0000\"");

    VersionMap map;
    LocalVersionSurvey::ScanFolder(root, "opr", map);
    EXPECT_EQ(Lines(map), (std::vector<std::string>{"a.opr A.OPR 3.0.0", "d.opr d.opr 5.0.0",
                                                    "z.opr z.opr 1.0.0"}));

    VersionMap none;
    // A missing folder leaves the map empty and must not throw.
    LocalVersionSurvey::ScanFolder(m_folder / "missing", "opr", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(LocalVersionsTest, HeaderVersionsOfSavedFiles) {
    // Numbers are read as hexadecimal after a small "0x", and without that prefix they count as 0.
    // Just the low 16 bits are kept, as a signed value: 0x12345 gives 0x2345 and 0xFFFF gives -1.
    // A missing attribute, unlike an unreadable one, means no version at all.
    const struct {
        const char* what;
        std::string attributes;
        std::optional<VersionNumbers> version;
    } cases[] = {
        {"both", "MajorVersion=\"0x0102\" MinorVersion=\"0x1\"", VersionNumbers{0x102, 1, 0}},
        {"capital digits", "MajorVersion=\"0xFFFF\" MinorVersion=\"0xaB\"",
         VersionNumbers{-1, 0xab, 0}},
        {"no 0x", "MajorVersion=\"12\" MinorVersion=\"0x0003\"", VersionNumbers{0, 3, 0}},
        {"capital X", "MajorVersion=\"0X12\" MinorVersion=\"0x0003\"", VersionNumbers{0, 3, 0}},
        {"no digits", "MajorVersion=\"0x\" MinorVersion=\"0xzz\"", VersionNumbers{0, 0, 0}},
        {"more than 16 bits", "MajorVersion=\"0x12345\" MinorVersion=\"0x0\"",
         VersionNumbers{0x2345, 0, 0}},
        {"no MinorVersion", "MajorVersion=\"0x0001\"", std::nullopt},
        {"no MajorVersion", "MinorVersion=\"0x0001\"", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const fs::path path = m_folder / "file.opr";
        WriteSavedFile(path, test.attributes);
        UpdateVersionRecord record;
        // Filled with nines so that a number the reader fails to set shows up; the third, which
        // the header does not hold, must come back as 0.
        record.version = {9, 9, 9};
        EXPECT_EQ(LocalVersionSurvey::ReadLocalXmlVersion(path, record), test.version.has_value());
        // What the record holds after a failed read is not checked, so callers cannot count on it.
        if (test.version) {
            EXPECT_EQ(record.version, *test.version);
        }
    }
}

TEST_F(LocalVersionsTest, SavedFilesThatCannotBeReadGiveNoVersion) {
    const fs::path plain = m_folder / "plain.opr";
    // Has a good header but is not enciphered, so it must fail at the deciphering step.
    WriteText(plain, "<KVT_File><FileInfo MajorVersion=\"0x1\" MinorVersion=\"0x1\"/></KVT_File>");
    const fs::path noHeader = m_folder / "noheader.opr";
    {
        std::istringstream text("<KVT_File>text only</KVT_File>");
        // The stream closes at the end of this block, which puts the whole file on disk before it
        // is read below.
        std::ofstream out(noHeader, std::ios::binary);
        ASSERT_TRUE(AESBlockEncryptFile(&text, &out));
    }
    const fs::path noXml = m_folder / "noxml.opr";
    {
        // Enciphered correctly and holding both attributes, but no XML: finding the attribute text
        // alone must not be enough.
        std::istringstream text("MajorVersion=\"0x1\" MinorVersion=\"0x1\"");
        std::ofstream out(noXml, std::ios::binary);
        ASSERT_TRUE(AESBlockEncryptFile(&text, &out));
    }
    const fs::path cut = m_folder / "cut.opr";
    WriteSavedFile(cut, "MajorVersion=\"0x1\" MinorVersion=\"0x1\"");
    // One byte less makes the enciphered data incomplete, though its header was valid.
    fs::resize_file(cut, fs::file_size(cut) - 1);
    for (const fs::path& path : {plain, noHeader, noXml, cut, fs::path(m_folder / "missing.opr"),
                                 fs::path(m_folder.Path())}) {
        UpdateVersionRecord record;
        EXPECT_FALSE(LocalVersionSurvey::ReadLocalXmlVersion(path, record)) << path;
    }
}

// Lists databases first and text files after them, in the order the sources report them; nothing
// is sorted here, so the tests depend on that order.
std::vector<std::string> CoreLists() {
    CoreDataFileSources sources;
    std::vector<std::string> lines;
    sources.ForEachModuleDatabase([&lines](const std::string& name, const std::string& file,
                                           std::uint32_t major, std::uint32_t minor) {
        lines.push_back(name + " " + file + " " + std::to_string(major) + "." +
                        std::to_string(minor));
    });
    sources.ForEachTextFile(
        [&lines](const std::string& name, std::int16_t major, std::int16_t minor) {
            lines.push_back(name + " " + std::to_string(major) + "." + std::to_string(minor));
        });
    return lines;
}

// The program's lists: the sample module database through the librarian, the sample text files
// through the text binding.
class CoreDataFileSourcesTest : public testing::Test {
protected:
    // Both singletons outlive a test, so each test sets the folder and loads the texts again on
    // the same objects.
    void SetUp() override {
        CSingleton<KS_Librarian>::Instance()->SetBaseDirectory(KVT_TEST_DATA_DIR);
        ASSERT_TRUE(CSingleton<KD_Resource>::Instance()->ResourceInit(KVT_TEST_DATA_DIR "/MDB"));
    }
};

TEST_F(CoreDataFileSourcesTest, ListsTheSampleDatabaseAndTextFiles) {
    EXPECT_EQ(CoreLists(),
              (std::vector<std::string>{"MDF0100 MDF0100.XMKV 1.0", "MDF0800 MDF0800.XMKV 1.0",
                                        "MDF0a00 MDF0a00.XMKV 1.0", "MDFa000 MDFa000.XMKV 1.0",
                                        "MDFff21 MDFff21.XMKV 1.0", "Core_DE.orkv 1.0",
                                        "Core_EN.orkv 1.0"}));
}

// The survey runs on the update-check thread while the GUI thread sets the librarian's folder
// and switches the text language; neither sees the other's half-done work.
TEST_F(CoreDataFileSourcesTest, TheSurveysWalksRunBesideTheGuiThreadsUse) {
    // Taken before the second thread starts, so it is a result that no other thread could disturb.
    const std::vector<std::string> expected = CoreLists();
    std::atomic<bool> done{false};
    std::thread survey([&] {
        for (int i = 0; i < 20; ++i) {
            // EXPECT rather than ASSERT matters here: an ASSERT that failed would leave the lambda
            // before done is set, and the loop below would never end.
            EXPECT_EQ(CoreLists(), expected);
        }
        done = true;
    });
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    // Keeps changing the shared state until the twentieth walk is over, so the two threads can
    // overlap throughout the walks.
    while (!done) {
        CSingleton<KS_Librarian>::Instance()->SetBaseDirectory(KVT_TEST_DATA_DIR);
        resource->SetLanguages(0, 0);
        std::string text;
        // The text itself is not looked at; the call is made to read the resources while the other
        // thread lists them.
        resource->GetResourceString(1000, text);
    }
    // Needed before the thread object goes out of scope, since destroying a joinable std::thread
    // ends the program.
    survey.join();
}

} // namespace
