/*
 * Checks that FileVersionInfo takes a version record from a binary's bytes and answers queries by
 * key from the record loaded last. Small fixtures cover the forms of the version text, while files
 * written to a temporary folder cover what is no binary or cannot be loaded. Where the numbers
 * matter, the queried text goes on to ReadVersionText. A query before any load, after a failed
 * load or for a missing key gives an empty text, but the failed load itself throws
 * FileVersionError.
 */
#include "version/FileVersionInfo.h"

#include "support/TempFolder.h"
#include "version/VersionText.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string kRecordFixtures = KVT_TEST_RECORDS_DIR;

std::string Fixture(const std::string& name) {
    return kRecordFixtures + "/" + name + ".so";
}

// Uses a new object for each call, so no earlier record can stand in for a missing one; an
// exception from Load passes through to the test.
std::string FileVersionOf(const std::string& path) {
    FileVersionInfo info;
    info.Load(path);
    return info.QueryString("FileVersion");
}

// True when the dynamic loader takes the file: the files below that hold a record without
// being loadable prove the record is read from the bytes alone.
bool Loadable(const std::string& path) {
    // RTLD_NOW resolves all symbols at once, so an unresolved function fails here and not at its
    // first call; RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes raw characters, so white space and zero bytes are kept.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // test opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(FileVersionInfo, ReadsEachRecordsVersionTextAndItsNumbers) {
    struct Case {
        const char* fixture;
        const char* fileVersion;
        VersionNumbers numbers;
    };
    const Case cases[] = {
        {"record_dotted", "6.0.12.0", {6, 0, 12}},
        {"record_commas", "6, 0, 12, 0", {6, 0, 12}},
        {"record_short", "1.2", {1, 2, 0}},
        {"record_empty", "", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string text = FileVersionOf(Fixture(c.fixture));
        EXPECT_EQ(text, c.fileVersion);
        // The fourth number is not kept, and a missing third one counts as 0: 1.2 gives {1, 2, 0}.
        EXPECT_EQ(ReadVersionText(text), c.numbers);
    }
}

TEST(FileVersionInfo, GivesEveryLineOfTheRecordAndNothingForAMissingKey) {
    FileVersionInfo info;
    EXPECT_EQ(info.QueryString("FileVersion"), "") << "nothing loaded yet";

    info.Load(Fixture("record_dotted"));
    EXPECT_EQ(info.QueryString("OriginalFilename"), "record_dotted.so");
    EXPECT_EQ(info.QueryString("Comments"),
              "a \"quoted\" comment; with a semicolon and a back\\slash");
    EXPECT_EQ(info.QueryString("SpecialBuild"), "checked build");
    EXPECT_EQ(info.QueryString("ProductVersion"), "");
    EXPECT_EQ(info.QueryString("fileversion"), "") << "keys are exact";

    // Loading again on the same object replaces the record, so the SpecialBuild read above must be
    // gone.
    info.Load(Fixture("record_commas"));
    EXPECT_EQ(info.QueryString("SpecialBuild"), "") << "given only when the build names one";
    EXPECT_EQ(info.QueryString("Comments"), "");
}

TEST(FileVersionInfo, ThrowsWithAReasonForAFileWithoutARecord) {
    TempFolder folder;
    const std::string textWithMagic = folder / "notes.txt";
    WriteAll(textWithMagic, "KVT-VERSION-RECORD\nFileVersion=9.9.9.9\n");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here.
    mkfifo((folder / "pipe").c_str(), 0600);

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {Fixture("record_none"), "no version record"},
        {textWithMagic, "no version record"}, // the magic alone makes no record: it is no binary
        {folder / "missing.so", "No such file"},
        {folder.Path().string(), "not a regular file"},
        {folder / "pipe", "not a regular file"}, // and the load does not wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileVersionInfo info;
        try {
            info.Load(c.path);
            ADD_FAILURE() << "no exception";
        } catch (const FileVersionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(FileVersionInfo, AFailedLoadLeavesNothingOfTheRecordBefore) {
    FileVersionInfo info;
    info.Load(Fixture("record_dotted"));
    EXPECT_THROW(info.Load(Fixture("record_none")), FileVersionError);
    EXPECT_EQ(info.QueryString("FileVersion"), "");
}

TEST(FileVersionInfo, ReadsTheRecordOfAFileThatCannotBeLoaded) {
    // A relocatable object, and a library marked for another machine.
    TempFolder folder;
    const std::string foreign = folder / "foreign.so";
    std::string bytes = ReadAll(Fixture("record_dotted"));
    // Guards the two writes below, which need indexes 18 and 19.
    ASSERT_GT(bytes.size(), 20u);
    bytes[18] = 0x28; // e_machine: ARM
    bytes[19] = 0x00;
    WriteAll(foreign, bytes);

    const std::string object = KVT_TEST_RECORD_OBJECT;
    // Without this check the foreign copy could fail to load for a reason other than its changed
    // machine field.
    ASSERT_TRUE(Loadable(Fixture("record_dotted"))) << "the unchanged library loads";
    for (const std::string& path : {object, foreign}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Loadable(path));
        EXPECT_NE(FileVersionOf(path), "");
    }
    EXPECT_EQ(FileVersionOf(object), "4.5.6.7");
    EXPECT_EQ(FileVersionOf(foreign), "6.0.12.0");
}

TEST(FileVersionInfo, EveryBinaryOfTheBuildCarriesTheProjectsVersionAndItsFileName) {
    const std::string projectVersion = KVT_TEST_PROJECT_VERSION;
    std::string expected = projectVersion;
    // Pads to four numbers, as the records have: 1.2 has one dot, so two rounds make it 1.2.0.0.
    for (auto dots = std::count(expected.begin(), expected.end(), '.'); dots < 3; ++dots) {
        expected += ".0";
    }
    for (const std::string path :
         {KVT_TEST_PROGRAM, KVT_TEST_CORE_LIBRARY, KVT_TEST_TEXT_LIBRARY}) {
        SCOPED_TRACE(path);
        FileVersionInfo info;
        info.Load(path);
        EXPECT_EQ(info.QueryString("FileVersion"), expected);
        EXPECT_EQ(info.QueryString("OriginalFilename"),
                  std::filesystem::path(path).filename().string());
        EXPECT_NE(info.QueryString("Comments"), "");
    }
}
