/*
 * Checks the module database, which scans the librarian's module-database folder, registers one
 * definition for each module ID, answers queries from the tables it keeps and lends out full
 * definitions by count. A test first points the librarian at a folder and then scans, because the
 * scan takes its folder from there. The last test uses the process's shared database, the others a
 * local one that starts empty. Where a file is skipped or a give-back ignored, the captured log is
 * what shows the reason.
 */
#include "services/mdb/KS_ModuleDatabase.h"

#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_Iterator.h"
#include "support/LogCapture.h"
#include "support/ModuleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSampleFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
const std::string kFixtures = std::string(KVT_TEST_FIXTURES_DIR) + "/mdb";

// Points the process's librarian's module-database folder at the folder while it lives, and back
// where it was afterwards: a later test of the same process (the librarian's own, the
// database's registrations through it) must not find a fixture folder there.
class LibrarianFolderScope {
public:
    // The librarian keeps a base directory and a folder name apart, so the path is split:
    // "/data/MDB" becomes base "/data" and folder "MDB". A trailing slash would leave the folder
    // name empty. The old values are read before either is overwritten.
    explicit LibrarianFolderScope(const fs::path& folder)
        : m_librarian(CSingleton<KS_Librarian>::Instance()) {
        m_oldBase = m_librarian->GetBaseDirectory();
        m_librarian->GetDirectory(KVT_FILE_MODULE_DATABASE, m_oldFolder);
        m_librarian->SetBaseDirectory(folder.parent_path().string());
        m_librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
    }
    ~LibrarianFolderScope() {
        m_librarian->SetBaseDirectory(m_oldBase);
        m_librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, m_oldFolder);
    }
    // A copy would restore the old folder a second time when it is destroyed, possibly while
    // another scope is in force.
    LibrarianFolderScope(const LibrarianFolderScope&) = delete;
    LibrarianFolderScope& operator=(const LibrarianFolderScope&) = delete;

private:
    KS_Librarian* m_librarian;
    std::string m_oldBase;
    std::string m_oldFolder;
};

TEST(KS_ModuleDatabase, ScanOfTheSampleDatabase) {
    const LibrarianFolderScope librarianFolder(kSampleFolder);
    KS_ModuleDatabase database;
    ASSERT_TRUE(database.ScanModuleDatabase());
    ASSERT_EQ(database.NumModules(), 5);
    // The index order is checked as well as the set of IDs: the modules come out in ascending
    // order.
    const uint16_t expected[] = {0x0100, 0x0800, 0x0A00, 0xA000, 0xFF21};
    for (int i = 0; i < 5; ++i) {
        uint16_t id = 0;
        EXPECT_TRUE(database.GetModuleID(i, id));
        EXPECT_EQ(id, expected[i]);
    }
    // Starts at 7 so that the 0 below shows that a failing call clears its output.
    uint16_t id = 7;
    EXPECT_FALSE(database.GetModuleID(5, id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(database.GetModuleID(-1, id));

    // Without text files the names are the headers' default names; 0xA000 has Str 0.
    std::string name;
    int versions = 0;
    ASSERT_TRUE(database.GetModuleName(0x0800, name, &versions));
    EXPECT_EQ(name, "QV PKE Master");
    EXPECT_EQ(versions, 3);
    ASSERT_TRUE(database.GetModuleName(0xA000, name, nullptr));
    EXPECT_EQ(name, "ZEMA Add-On");
    // A failing call writes its outputs too: the name becomes the text "<null>" and the count goes
    // from 3 back to 0, so no value of the earlier module is left behind.
    EXPECT_FALSE(database.GetModuleName(0x1234, name, &versions));
    EXPECT_EQ(name, "<null>");
    EXPECT_EQ(versions, 0);

    EXPECT_EQ(database.GetNumVersions(0x0800), 3);
    EXPECT_EQ(database.GetNumVersions(0x1234), 0);
    EXPECT_EQ(database.GetNumTypes(0x0800, 13), 2);
    EXPECT_EQ(database.GetNumTypes(0x0800, 15), 3);
    EXPECT_EQ(database.GetNumTypes(0x0800, 16), 0);
    int index = -1;
    // Turns a version number into its index in the table: 14 is at index 1. A null index pointer
    // fails even for a version that exists.
    EXPECT_TRUE(database.FindVersion(0x0800, 14, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(database.FindVersion(0x0800, 16, &index));
    EXPECT_FALSE(database.FindVersion(0x0800, 14, nullptr));
    EXPECT_FALSE(database.FindVersion(0x1234, 14, &index));

    ConversionStrings strings;
    uint16_t number = 0;
    // GetVersionName takes an index, here 2 for version 15, whereas GetTypeName takes the version
    // number and then a type index. Index 2 of version 15 is type number 3; version 13 has two
    // types, so index 2 fails there.
    ASSERT_TRUE(database.GetVersionName(0x0800, 2, strings, &number));
    EXPECT_EQ(number, 15);
    EXPECT_FALSE(database.GetVersionName(0x0800, 3, strings, &number));
    ASSERT_TRUE(database.GetTypeName(0x0800, 15, 2, strings, &number));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(database.GetTypeName(0x0800, 13, 2, strings, &number));

    uint16_t descriptor[8] = {};
    // An absent version still gets a descriptor, as long as the module itself is registered.
    EXPECT_TRUE(database.GetVersionDescriptor(0x0800, 99, descriptor));
    EXPECT_EQ(descriptor[0], 99);
    EXPECT_EQ(descriptor[7], 0xFFFF);
    EXPECT_FALSE(database.GetVersionDescriptor(0x1234, 99, descriptor));
    std::string text;
    ASSERT_TRUE(database.GetDatabaseVersion(0x0800, text));
    EXPECT_EQ(text, "0800.15.02");
    EXPECT_FALSE(database.GetDatabaseVersion(0x1234, text));

    // A second scan adds nothing and still succeeds.
    EXPECT_TRUE(database.ScanModuleDatabase());
    EXPECT_EQ(database.NumModules(), 5);
}

TEST(KS_ModuleDatabase, EmptyFolder) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "MDB");
    const LibrarianFolderScope librarianFolder(folder.Path() / "MDB");
    KS_ModuleDatabase database;
    // The folder exists but holds no file, and a scan that leaves the database empty answers
    // false.
    EXPECT_FALSE(database.ScanModuleDatabase());
    EXPECT_EQ(database.NumModules(), 0);
}

// A file that cannot be opened is logged and skipped; the files after it still register.
TEST(KS_ModuleDatabase, UnreadableFileIsSkipped) {
    // Capturing must begin before the scan, whose messages the test reads.
    LogCapture log;
    const LibrarianFolderScope librarianFolder(kFixtures + "/wrong-trailer");
    KS_ModuleDatabase database;
    // One registered module is enough for the scan to succeed, which is why the error line looked
    // for at the end must be absent.
    EXPECT_TRUE(database.ScanModuleDatabase());
    ASSERT_EQ(database.NumModules(), 1);
    uint16_t id = 0;
    database.GetModuleID(0, id);
    EXPECT_EQ(id, 0x0C20);
    const std::string text = log.Close();
    EXPECT_NE(text.find("ScanModuleDatabase: cannot open "), std::string::npos) << text;
    EXPECT_NE(text.find("MDF0c00.XMKV"), std::string::npos) << text;
    EXPECT_EQ(text.find("exited with error"), std::string::npos) << text;
}

// A file whose head does not load is named in the log by its header, read on its own: a file
// broken after its header has its name, one whose document does not parse has none.
TEST(KS_ModuleDatabase, FileWhoseHeadFailsIsNamedByItsHeaderAlone) {
    TempFolder folder;
    const fs::path mdb = folder.Path() / "MDB";
    fs::create_directories(mdb);
    // Makes an enciphered database file from plain text. The binary mode keeps the output bytes
    // from newline translation, and the stream is closed when the lambda returns, so the file is
    // complete before the scan opens it.
    const auto encipher = [](const std::string& plain, const fs::path& path) {
        std::istringstream in(plain);
        std::ofstream out(path, std::ios::binary);
        EXPECT_TRUE(AESBlockEncryptFile(&in, &out)) << path;
    };
    encipher(ReadWholeFile(kFixtures + "/unknown-element.xmd"), mdb / "MDF0b00.XMKV");
    std::string unparsable = ReadWholeFile(kFixtures + "/wrong-trailer/MDF0c20.xmd");
    // 11 is the length of "</KVT_File>". The shorter end tag no longer matches its start tag, so
    // the document is not well-formed XML and not even its header can be read.
    unparsable.replace(unparsable.rfind("</KVT_File>"), 11, "</KVT_Fil>");
    encipher(unparsable, mdb / "MDF0c20.XMKV");
    // An intact third file lets the scan succeed, so the two failures are seen as skipped files
    // and not as a failed scan.
    fs::copy_file(kFixtures + "/same-module-id/MDF0d00.XMKV", mdb / "MDF0d00.XMKV");

    LogCapture log;
    const LibrarianFolderScope librarianFolder(mdb);
    KS_ModuleDatabase database;
    EXPECT_TRUE(database.ScanModuleDatabase());
    EXPECT_EQ(database.NumModules(), 1);
    std::vector<std::string> failures;
    for (const std::string& line : log.CloseToLines()) {
        const std::size_t at = line.find("ScanModuleDatabase: LoadDefinitionInfo() failed for ");
        if (at != std::string::npos) {
            // Cuts off whatever the log puts before the message, so the lines can be compared
            // whole.
            failures.push_back(line.substr(at));
        }
    }
    // The order follows the file names, MDF0b00 before MDF0c20. The second line ends right after
    // "for " because no name could be read.
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "ScanModuleDatabase: LoadDefinitionInfo() failed for unknown-element",
                            "ScanModuleDatabase: LoadDefinitionInfo() failed for "}));
}

// The only file is the one that cannot be opened, so nothing is registered: the scan answers false
// and logs its error line, unlike a scan that skips a file but registers another.
TEST(KS_ModuleDatabase, NothingRegisteredFailsTheScan) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "MDB");
    fs::copy_file(kFixtures + "/wrong-trailer/MDF0c00.XMKV", folder.Path() / "MDB/MDF0c00.XMKV");
    LogCapture log;
    const LibrarianFolderScope librarianFolder(folder.Path() / "MDB");
    KS_ModuleDatabase database;
    EXPECT_FALSE(database.ScanModuleDatabase());
    EXPECT_EQ(database.NumModules(), 0);
    EXPECT_NE(log.Close().find("ScanModuleDatabase: exited with error!"), std::string::npos);
}

// Of two files of one module ID the first in name order counts; the second is logged.
TEST(KS_ModuleDatabase, SecondFileOfAModuleIsIgnored) {
    LogCapture log;
    const LibrarianFolderScope librarianFolder(kFixtures + "/same-module-id");
    KS_ModuleDatabase database;
    EXPECT_TRUE(database.ScanModuleDatabase());
    ASSERT_EQ(database.NumModules(), 1);
    std::string name;
    ASSERT_TRUE(database.GetModuleName(0x0D00, name, nullptr));
    EXPECT_EQ(name, "Module 0x0D00, first file");
    std::string path;
    // Name, path and borrowed definition are checked one by one, since all three must come from
    // the same file, MDF0d00.XMKV.
    ASSERT_TRUE(database.GetDefinitionPath(0x0D00, path));
    EXPECT_EQ(fs::path(path).filename(), "MDF0d00.XMKV");
    KD_ModuleDefinition* definition = nullptr;
    ASSERT_TRUE(database.GetModuleDefinition(0x0D00, definition));
    std::string defaultName;
    uint32_t nameId = 0;
    definition->GetModuleName(nameId, defaultName);
    EXPECT_EQ(defaultName, "Module 0x0D00, first file");
    // Gives back the one borrow above; each successful GetModuleDefinition needs its own
    // give-back.
    database.FreeModuleDefinition(0x0D00);
    const std::string text = log.Close();
    EXPECT_NE(text.find("module 0x0D00 of "), std::string::npos) << text;
    EXPECT_NE(text.find("MDF0d20.XMKV is ignored"), std::string::npos) << text;
}

// A borrow loads the file the scan registered, whatever its name, once for all borrowers; the
// last give-back frees the tree, and an extra one changes nothing.
TEST(KS_ModuleDatabase, BorrowingAndGivingBack) {
    TempFolder folder;
    const fs::path mdb = folder.Path() / "MDB";
    fs::create_directories(mdb);
    // Not the name the librarian would make for module 0x0800.
    const fs::path file = mdb / "MDF0801.XMKV";
    const fs::path away = folder.Path() / "away.XMKV";
    fs::copy_file(kSampleFolder + "/MDF0800.XMKV", file);
    const LibrarianFolderScope librarianFolder(mdb);
    LogCapture log;
    KS_ModuleDatabase database;
    ASSERT_TRUE(database.ScanModuleDatabase());

    KD_ModuleDefinition* first = nullptr;
    KD_ModuleDefinition* second = nullptr;
    // The file is named for 0x0801 but holds module 0x0800; modules are registered by the ID
    // inside the file, so this borrow fails.
    EXPECT_FALSE(database.GetModuleDefinition(0x0801, first));
    EXPECT_EQ(first, nullptr);
    ASSERT_TRUE(database.GetModuleDefinition(0x0800, first));
    uint8_t header[392];
    // GetHeader needs the tree, so here and below it serves to tell whether the tree is loaded.
    EXPECT_TRUE(first->GetHeader(header, sizeof header));

    fs::rename(file, away); // a further borrow must not need the file
    ASSERT_TRUE(database.GetModuleDefinition(0x0800, second));
    // Both borrowers share one object, and the count is now 2. The two give-backs below take it to
    // 1 and then to 0, and only the second frees the tree.
    EXPECT_EQ(first, second);
    database.FreeModuleDefinition(0x0800);
    EXPECT_TRUE(first->GetHeader(header, sizeof header)) << "still borrowed once";
    database.FreeModuleDefinition(0x0800);
    // The pointer can still be used after the last give-back, because the database keeps the
    // definition object and drops only its tree.
    EXPECT_FALSE(first->GetHeader(header, sizeof header)) << "the tree is freed";
    EXPECT_EQ(database.GetNumVersions(0x0800), 3) << "header and versions stay";

    database.FreeModuleDefinition(0x0800); // not borrowed: ignored
    // With the count at 0 the tree must be read again, which fails without the file. The failed
    // borrow is not counted and needs no give-back.
    EXPECT_FALSE(database.GetModuleDefinition(0x0800, first)) << "the file is away";
    fs::rename(away, file);
    ASSERT_TRUE(database.GetModuleDefinition(0x0800, first)) << "a failed load is retried";
    EXPECT_TRUE(first->GetHeader(header, sizeof header));
    // The count is 1 after the borrow above. Moving the file away shows that the next borrow takes
    // the loaded tree instead of reading again.
    fs::rename(file, away);
    EXPECT_TRUE(database.GetModuleDefinition(0x0800, second))
        << "the count did not go below zero, so this borrow finds the tree loaded";
    const std::string text = log.Close();
    EXPECT_NE(text.find("FreeModuleDefinition: module 0x0800 is not borrowed; ignored"),
              std::string::npos)
        << text;
}

// Queries read the version table without the lock while borrows load and free the tree.
TEST(KS_ModuleDatabase, QueriesDuringBorrows) {
    const LibrarianFolderScope librarianFolder(kSampleFolder);
    KS_ModuleDatabase database;
    ASSERT_TRUE(database.ScanModuleDatabase());
    // Written by the borrower and read by the main loop, so it must be atomic.
    std::atomic<bool> stop{false};
    // There is one borrower, so each round takes the count from 0 to 1 and back: the tree is
    // loaded and freed again every time, up to 30 times while the queries run.
    std::thread borrower([&] {
        for (int i = 0; i < 30; ++i) {
            KD_ModuleDefinition* definition = nullptr;
            if (database.GetModuleDefinition(0x0800, definition)) {
                KD_RecIterator records(*definition);
                records.StartAtId("ModuleProperties");
                records.First();
                database.FreeModuleDefinition(0x0800);
            }
        }
        stop = true;
    });
    int checks = 0;
    while (!stop) {
        ConversionStrings strings;
        uint16_t typeNum = 0;
        // The same answer as in the scan test is expected on each pass, however far a load or a
        // free has come.
        EXPECT_TRUE(database.GetTypeName(0x0800, 15, 2, strings, &typeNum));
        EXPECT_EQ(typeNum, 3);
        ++checks;
    }
    // Must come before the captured locals go out of scope; destroying a thread that is still
    // joinable ends the program.
    borrower.join();
    // Without at least one check the loop would have shown nothing.
    EXPECT_GT(checks, 0);
}

// The process's database adds to every earlier scan; a test's scope takes out what was
// registered while it lived and puts the librarian back, so the next test finds both as before.
// A module whose definition is still lent stays registered, and the scope says so.
TEST(KS_ModuleDatabase, AScopeTakesOutWhatWasRegisteredInIt) {
    KS_ModuleDatabase& database = *CSingleton<KS_ModuleDatabase>::Instance();
    KS_Librarian& librarian = *CSingleton<KS_Librarian>::Instance();
    const std::string base = librarian.GetBaseDirectory();
    // Earlier tests in this process may have registered modules, so the count is compared with
    // this value and not with 0.
    const int modules = database.NumModules();
    const std::string folder = kFixtures + "/same-module-id";
    LogCapture log;
    std::string path;
    {
        // Declared before the folder scope and so destroyed after it: the folder is put back
        // first, then this scope removes the module registered inside it.
        const ModuleDatabaseScope scope;
        const LibrarianFolderScope librarianFolder(folder);
        // LibrarianFolderScope saves only the base and the module-database folder, so if this
        // change is undone it was ModuleDatabaseScope that did it.
        librarian.SetDirectory(KVT_FILE_PROGRAM, "elsewhere");
        ASSERT_TRUE(database.ScanModuleDatabase());
        EXPECT_TRUE(database.GetDefinitionPath(0x0D00, path));
    }
    EXPECT_FALSE(database.GetDefinitionPath(0x0D00, path));
    EXPECT_EQ(database.NumModules(), modules);
    EXPECT_EQ(librarian.GetBaseDirectory(), base);
    std::string programs;
    librarian.GetDirectory(KVT_FILE_PROGRAM, programs);
    EXPECT_NE(programs, "elsewhere");

    KD_ModuleDefinition* definition = nullptr;
    // The failure is raised when the scope is destroyed, so the inner block must end inside the
    // macro. The macro wants exactly one nonfatal failure with this text; a failing EXPECT_TRUE in
    // the block would add another and break the test.
    EXPECT_NONFATAL_FAILURE(
        {
            const ModuleDatabaseScope scope;
            const LibrarianFolderScope librarianFolder(folder);
            EXPECT_TRUE(database.ScanModuleDatabase());
            EXPECT_TRUE(database.GetModuleDefinition(0x0D00, definition));
        },
        "module 0xd00 is still lent and stays registered");
    EXPECT_TRUE(database.GetDefinitionPath(0x0D00, path));
    // Gives back the borrow made inside the macro; the module is then no longer lent, so only its
    // earlier registration can keep it through the next scope.
    database.FreeModuleDefinition(0x0D00);
    { const ModuleDatabaseScope scope; }
    EXPECT_TRUE(database.GetDefinitionPath(0x0D00, path)) << "registered before the scope";
}

} // namespace
