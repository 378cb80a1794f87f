// The text library through its exports, loaded from the build's program folder by absolute path
// the way the core library loads it.
#include "services/KVR_Interface.h"
#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace KVR_Interface;

namespace {

// The exports, looked up once per test from the loaded library.
struct TextLibrary {
    // Looks up every export once, so a fixture has the whole interface at hand or stops in SetUp.
    // If the library does not open, all pointers keep the null of their initialisers and SetUp
    // reports it through the handle.
    TextLibrary() {
        const std::string path = std::string(KVT_TEST_BIN_DIR) + "/" + kLibraryFileName;
        // RTLD_NOW resolves the library's function references here, so an unresolved one gives a
        // null handle instead of ending the program at some later call. RTLD_LOCAL keeps its
        // symbols from serving libraries loaded afterwards.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A null handle must not reach dlsym: with glibc it equals RTLD_DEFAULT and would search
        // the whole process for the names.
        if (handle == nullptr) {
            return;
        }
        getInterfaceVersion = Find<GetInterfaceVersionFn>(kGetInterfaceVersion);
        resourceInit = Find<ResourceInitFn>(kResourceInit);
        getResource = Find<GetResourceFn>(kGetResource);
        languagesList = Find<GetSupportedLanguagesListFn>(kGetSupportedLanguagesList);
        languagesIndex = Find<GetSupportedLanguagesIndexFn>(kGetSupportedLanguagesIndex);
        getLanguages = Find<GetLanguagesFn>(kGetLanguages);
        setLanguages = Find<SetLanguagesFn>(kSetLanguages);
        // The first and next exports share one function type, so the compiler would not notice if
        // their names were swapped.
        firstVersion = Find<GetDBVersionFn>(kGetFirstDBVersion);
        nextVersion = Find<GetDBVersionFn>(kGetNextDBVersion);
        destroy = Find<DestroyFn>(kDestroy);
    }
    // Function is a bare function type, and the cast takes it on trust: dlsym knows only the name,
    // so a wrong type compiles and breaks at the call. An absent name gives null, which Complete
    // catches.
    template <class Function> Function* Find(const char* name) {
        return reinterpret_cast<Function*>(dlsym(handle, name));
    }
    // True only if all ten lookups succeeded. An export added above must be added here too,
    // otherwise its absence shows up as a call through null in the middle of a test.
    bool Complete() const {
        return getInterfaceVersion && resourceInit && getResource && languagesList &&
               languagesIndex && getLanguages && setLanguages && firstVersion && nextVersion &&
               destroy;
    }

    // Each fixture calls dlopen again, but a library that is still loaded comes back as the same
    // instance, database included. That is why SetUp destroys the database before it begins.
    void* handle = nullptr;
    GetInterfaceVersionFn* getInterfaceVersion = nullptr;
    ResourceInitFn* resourceInit = nullptr;
    GetResourceFn* getResource = nullptr;
    GetSupportedLanguagesListFn* languagesList = nullptr;
    GetSupportedLanguagesIndexFn* languagesIndex = nullptr;
    GetLanguagesFn* getLanguages = nullptr;
    SetLanguagesFn* setLanguages = nullptr;
    GetDBVersionFn* firstVersion = nullptr;
    GetDBVersionFn* nextVersion = nullptr;
    DestroyFn* destroy = nullptr;
};

// Fixtures are stored as plain XML. A test passes them through Encipher, or through WritePlain
// where the missing encryption is the point.
std::string ReadFixture(const std::string& name) {
    return ReadWholeFile(std::string(KVT_TEST_FIXTURES_DIR) + "/resource/" + name);
}

// Packs the module above the low 15 bits, as the library expects: module 1, number 5 gives 32768 +
// 5 = 32773. For module 0 the identifier is the number itself, hence calls such as Text(1). The
// number must not exceed 32767, or it spills into the module bits.
std::uint32_t TextId(std::uint32_t module, std::uint32_t number) {
    return module << 15 | number;
}

// A test writes files into its own temporary folder, lets Init scan them, picks a language with
// Use and reads with Text, Walk or Languages. The database lives inside the loaded library, not in
// the fixture, so SetUp and TearDown must reset it.
class TextLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.handle, nullptr) << dlerror();
        ASSERT_TRUE(library.Complete());
        // Every test starts from a fresh database.
        library.destroy();
        std::uint32_t version = 0;
        // This call does more than report a version: after a destroy it brings the database back.
        // Without it the other exports would answer false, so it has to follow the destroy.
        ASSERT_TRUE(library.getInterfaceVersion(&version));
        ASSERT_EQ(version, 1u);
    }
    void TearDown() override { library.destroy(); }

    // Both streams are local, so the file is flushed and closed on return and complete before Init
    // scans it. A failed ASSERT leaves only this helper; the test is marked failed but its body
    // goes on.
    void Encipher(const std::string& text, const std::string& name) {
        std::istringstream plain(text);
        std::ofstream out(folder / name, std::ios::binary);
        ASSERT_TRUE(out.is_open()) << name;
        ASSERT_TRUE(AESBlockEncryptFile(&plain, &out));
    }
    // The target name, not the fixture's, decides whether the scan accepts the file and when it is
    // met, so tests choose names such as a_version and b_version to fix the order.
    void EncipherFixture(const std::string& fixture, const std::string& name) {
        Encipher(ReadFixture(fixture), name);
    }
    void WritePlain(const std::string& text, const std::string& name) {
        WriteWholeFile(folder / name, text);
    }
    bool Init() {
        const std::string path = folder.Path().string();
        return library.resourceInit(&path);
    }
    // Accepts a display name or an identifier. Starting at 99 keeps a lookup that leaves the index
    // alone from passing for language 0.
    std::uint32_t Language(const std::string& name) {
        std::uint32_t index = 99;
        EXPECT_TRUE(library.languagesIndex(&index, &name)) << name;
        return index;
    }
    // Sets both languages of the pair to the same index, so a text can only come from that
    // language or its parents.
    void Use(const std::string& language) {
        const std::uint32_t index = Language(language);
        ASSERT_TRUE(library.setLanguages(index, index));
    }
    // The text, or "<none>" when the library answers false.
    std::string Text(std::uint32_t textId) {
        // The filler shows whether the library really clears the string on a miss; an empty start
        // would hide a library that leaves it alone.
        std::string text = "untouched";
        const bool found = library.getResource(textId, 0, &text);
        if (!found) {
            EXPECT_EQ(text, "") << "a missing text must come back empty";
            return "<none>";
        }
        return text;
    }
    // Every registered file as "name major.minor", walked from the first.
    std::vector<std::string> Walk() {
        std::vector<std::string> walked;
        std::int16_t major = 0;
        std::int16_t minor = 0;
        std::string name;
        // The position of the walk is kept in the library, so firstVersion must start it and
        // nextVersion only carries on from there.
        for (bool more = library.firstVersion(&major, &minor, &name); more;
             more = library.nextVersion(&major, &minor, &name)) {
            walked.push_back(name + " " + std::to_string(major) + "." + std::to_string(minor));
        }
        return walked;
    }
    std::vector<std::string> Languages() {
        // The stale entry must be gone afterwards, which shows that the export replaces the list
        // and does not append to it.
        std::vector<std::string> list{"stale"};
        EXPECT_TRUE(library.languagesList(&list));
        return list;
    }

    TextLibrary library;
    TempFolder folder;
};

TEST_F(TextLibraryTest, LooksUpTextsInTheChosenLanguageWithParentFallback) {
    EncipherFixture("en.xml", "en.orkv");
    EncipherFixture("de.xml", "de.orkv");
    EncipherFixture("module1_en.xml", "module1_en.orkv");
    EncipherFixture("module1_de.xml", "module1_de.orkv");
    ASSERT_TRUE(Init());

    Use("English");
    EXPECT_EQ(Text(1), "One");
    EXPECT_EQ(Text(3), "  spaced   out\n  over two lines ");
    EXPECT_EQ(Text(4), "second") << "a later element with the same number replaces the text";
    EXPECT_EQ(Text(12), "twelve") << "an OrvaneID of \"12a\" reads as 12";
    EXPECT_EQ(Text(20), "a comment first");
    EXPECT_EQ(Text(21), "Child");
    EXPECT_EQ(Text(22), "<none>") << "an element without children holds no text";
    EXPECT_EQ(Text(30), "group ");
    EXPECT_EQ(Text(31), "nested");
    // 40000 is 32768 + 7232, so the lookup asks for module 1, number 7232, and cannot reach a
    // number stored under module 0.
    EXPECT_EQ(Text(40000), "<none>") << "a stored number above 32767 is never found";
    EXPECT_EQ(Text(99), "<none>");

    // The language changes on the database already scanned; no second Init is needed.
    Use("Deutsch");
    EXPECT_EQ(Text(1), "Eins");
    EXPECT_EQ(Text(2), "Two") << "an empty text falls back to the parent language";
    EXPECT_EQ(Text(3), "  spaced   out\n  over two lines ");
    EXPECT_EQ(Text(TextId(1, 5)), "Modul eins");
    EXPECT_EQ(Text(TextId(1, 6)), "module one, English")
        << "a file without ParentID falls back through module 0's parent";
    EXPECT_EQ(Text(TextId(1, 7)), "<none>");
}

// A text asked for before any folder was scanned finds nothing, and leaves nothing behind that
// would hide the texts of the language that later takes its place.
TEST_F(TextLibraryTest, ATextAskedForBeforeTheScanIsFoundAfterIt) {
    EncipherFixture("en.xml", "en.orkv");
    EncipherFixture("de.xml", "de.orkv");
    // The language pair still stands at 0, 0, so this miss concerns the very index that the first
    // scanned language will take.
    EXPECT_EQ(Text(1), "<none>") << "nothing scanned yet";
    ASSERT_TRUE(Init());
    Use("Deutsch");
    EXPECT_EQ(Text(1), "Eins");
    Use("English");
    EXPECT_EQ(Text(1), "One");
}

// A and B name each other as parent. Text 3 is in neither, so the search must notice that it has
// come round and give up instead of looping.
TEST_F(TextLibraryTest, ParentCycleEndsWithoutText) {
    EncipherFixture("cycle_a.xml", "a.orkv");
    EncipherFixture("cycle_b.xml", "b.orkv");
    ASSERT_TRUE(Init());
    Use("A");
    EXPECT_EQ(Text(1), "only in A");
    EXPECT_EQ(Text(2), "only in B");
    EXPECT_EQ(Text(3), "<none>");
    Use("B");
    EXPECT_EQ(Text(1), "only in A");
    EXPECT_EQ(Text(3), "<none>");
}

TEST_F(TextLibraryTest, NewestVersionWinsAndTheFirstFoundKeepsATie) {
    // Found in name order: 1.10 is met first and must not be replaced by 1.2.
    EncipherFixture("version_1_10.xml", "a_version.orkv");
    EncipherFixture("version_1_2.xml", "b_version.orkv");
    ASSERT_TRUE(Init());
    // Major and minor are compared as whole numbers: 10 beats 2, though as text or as a decimal
    // fraction 1.10 would come before 1.2.
    EXPECT_EQ(Text(TextId(7, 1)), "from 1.10");
    EXPECT_EQ(Walk(), std::vector<std::string>{"a_version.orkv 1.10"});
}

TEST_F(TextLibraryTest, NewerFileFoundLaterReplacesTheOlder) {
    EncipherFixture("version_1_2.xml", "a_version.orkv");
    EncipherFixture("version_1_10.xml", "b_version.orkv");
    // An older file met after the newest must not win back the place, so the newest is put in the
    // middle. Walk then shows a single file for this module and language.
    EncipherFixture("version_1_2.xml", "c_version.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Text(TextId(7, 1)), "from 1.10");
    EXPECT_EQ(Walk(), std::vector<std::string>{"b_version.orkv 1.10"});
}

TEST_F(TextLibraryTest, ScanRegistersOnlyEncipheredFilesWithTheExactExtension) {
    const std::string english = ReadFixture("en.xml");
    WritePlain(english, "plain.orkv");
    Encipher(english, "upper.ORKV");
    Encipher(english, "other.xml");
    // The standard file system library treats a name that is only a dot and letters as having no
    // extension.
    Encipher(english, ".orkv");
    Encipher("", "empty.orkv");
    Encipher("<Data ModuleID=\"3\"><language/></Data>", "noid.orkv");
    fs::create_directory(folder.Path() / "folder.orkv");
    fs::create_directory(folder.Path() / "sub");
    // The file itself would be acceptable, so its absence from the list shows that the scan does
    // not enter subfolders.
    Encipher(english, "sub/nested.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Languages(), std::vector<std::string>{});
    // These odd values would survive only if a failed firstVersion leaves its outputs alone,
    // unlike getResource, which clears its string.
    std::int16_t major = 5;
    std::int16_t minor = 6;
    std::string name = "untouched";
    EXPECT_FALSE(library.firstVersion(&major, &minor, &name));
    EXPECT_EQ(major, 5);
    EXPECT_EQ(name, "untouched");
}

TEST_F(TextLibraryTest, RegisteredFileReplacedByAPlainOneIsStillRead) {
    EncipherFixture("en.xml", "en.orkv");
    ASSERT_TRUE(Init());
    std::string changed = ReadFixture("en.xml");
    // The 5 is the length of ">One<". The fixture must contain that text, or replace throws
    // because find returned npos.
    changed.replace(changed.find(">One<"), 5, ">Plain one<");
    WritePlain(changed, "en.orkv");
    // This is the first lookup after Init, and it already sees the new content: the scan registers
    // the file, and its texts are read later, without the demand for encryption.
    EXPECT_EQ(Text(1), "Plain one");
}

TEST_F(TextLibraryTest, ConvertsUtf8TextsAndNamesTo8BitText) {
    EncipherFixture("utf8.xml", "utf8.orkv");
    EncipherFixture("latin1.xml", "latin1.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Languages(), (std::vector<std::string>{"", "Spr\xE5k"}))
        << "latin1.orkv is found first";
    Use("Nordic");
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // final "e" would be read as part of \xDF.
    EXPECT_EQ(Text(TextId(0x0800, 1)), "Gr\xFC\xDF"
                                       "e")
        << "module 0x0800 from \"0x0800\"";
    // The euro sign is U+20AC, 8364 in decimal, and does not fit in 8 bits, so it comes back as a
    // numeric character reference.
    EXPECT_EQ(Text(TextId(0x0800, 2)), "5 &#8364;");
    Use("Latin");
    EXPECT_EQ(Text(TextId(0x0800, 1)), "Gr\xFC\xDF"
                                       "e")
        << "an 8-bit file is taken byte for byte";
}

TEST_F(TextLibraryTest, CutUtf8SequenceTakesOnlyTheBytesPresent) {
    Encipher("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Data ModuleID=\"0\"><language ID=\"X\"/>"
             "<T OrvaneID=\"1\">a\xC3</T><T OrvaneID=\"2\">b\xE2\x82</T></Data>",
             "cut.orkv");
    ASSERT_TRUE(Init());
    // The lone lead byte 0xC3 carries the bits 3, shifted left by 6 for the absent byte: 3 * 64 =
    // 192 = 0xC0. The markup after it is not swallowed.
    EXPECT_EQ(Text(1), "a\xC0");
    // 0xE2 gives 2 * 4096 and 0x82 gives 2 * 64, with nothing for the third byte: 8192 + 128 =
    // 8320, which again is too large for 8 bits.
    EXPECT_EQ(Text(2), "b&#8320;");
}

TEST_F(TextLibraryTest, ListsLanguagesByNameOrIdentifier) {
    EncipherFixture("module1_en.xml", "a.orkv");
    EncipherFixture("module1_de.xml", "b.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Languages(), (std::vector<std::string>{"English", "German"}))
        << "identifiers while no file gives a display name";

    library.destroy();
    std::uint32_t version = 0;
    ASSERT_TRUE(library.getInterfaceVersion(&version));
    // The two earlier files are still in the folder. This one brings the first display name, and
    // that alone switches the whole list from identifiers to display names.
    EncipherFixture("de.xml", "c.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Languages(), (std::vector<std::string>{"", "Deutsch"}))
        << "a nameless language keeps its place, empty";
    EXPECT_EQ(Language("German"), 1u);
    EXPECT_EQ(Language("Deutsch"), 1u);
    EXPECT_EQ(Language("English"), 0u);
    EXPECT_EQ(Language(""), 0u) << "the empty entry of the list selects its nameless language";
    std::uint32_t index = 7;
    const std::string unknown = "Klingon";
    EXPECT_FALSE(library.languagesIndex(&index, &unknown));
}

TEST_F(TextLibraryTest, EmptyNameSelectsNoLanguageWithoutDisplayNames) {
    EncipherFixture("module1_en.xml", "a.orkv");
    ASSERT_TRUE(Init());
    std::uint32_t index = 7;
    const std::string empty;
    // With no display names the list shows identifiers and has no empty entry, so an empty name
    // matches nothing, even though English is nameless.
    EXPECT_FALSE(library.languagesIndex(&index, &empty));
}

TEST_F(TextLibraryTest, EmptyParentNeverFallsBackToANamelessLanguage) {
    EncipherFixture("module1_en.xml", "a.orkv"); // English, no display name, holds text (1, 6)
    Encipher("<Data ModuleID=\"1\"><language ID=\"Y\" ParentID=\"\" name=\"Why\"/></Data>",
             "b.orkv");
    ASSERT_TRUE(Init());
    // Checks the premise: an empty name does select English here. The empty ParentID of Y must
    // therefore not go through that same lookup, or text 6 would be found.
    EXPECT_EQ(Language(""), 0u);
    Use("Why");
    EXPECT_EQ(Text(TextId(1, 6)), "<none>");
}

TEST_F(TextLibraryTest, LanguagePairIsStoredAndAnIndexPastTheListFindsNothing) {
    EncipherFixture("en.xml", "en.orkv");
    ASSERT_TRUE(Init());
    std::uint32_t primary = 9;
    std::uint32_t second = 9;
    ASSERT_TRUE(library.getLanguages(&primary, &second));
    EXPECT_EQ(primary, 0u);
    EXPECT_EQ(second, 0u);
    // Only one language is registered, yet the pair is accepted and stored as given; the range
    // matters only when a text is looked up.
    ASSERT_TRUE(library.setLanguages(5, 3));
    ASSERT_TRUE(library.getLanguages(&primary, &second));
    EXPECT_EQ(primary, 5u);
    EXPECT_EQ(second, 3u);
    EXPECT_EQ(Text(1), "<none>");
}

TEST_F(TextLibraryTest, VersionWalkVisitsEveryFileInKeyOrderAndStopsAtTheEnd) {
    EncipherFixture("module1_en.xml", "a.orkv"); // (1, English)
    EncipherFixture("en.xml", "b.orkv");         // (0, English)
    EncipherFixture("de.xml", "c.orkv");         // (0, German)
    ASSERT_TRUE(Init());
    // The key is the module first, then the language, so the file names are chosen to run against
    // it: a.orkv is met first but comes last.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"b.orkv 2.3", "c.orkv 1.0", "a.orkv 0.0"}));
    std::int16_t major = 0;
    std::int16_t minor = 0;
    std::string name;
    // Running off the end is not a restart: further calls keep answering false until firstVersion
    // begins a new walk.
    EXPECT_FALSE(library.nextVersion(&major, &minor, &name)) << "still past the last file";
    ASSERT_TRUE(library.firstVersion(&major, &minor, &name));
    EXPECT_EQ(name, "b.orkv");
}

TEST_F(TextLibraryTest, InitScansOnlyUntilALanguageIsKnown) {
    const std::string missing = folder / "missing";
    EXPECT_TRUE(library.resourceInit(&missing)) << "a folder that does not exist is no error";
    const std::string none;
    // Neither an empty path nor a missing folder uses up the scan, since the later Init still
    // registers texts.
    EXPECT_TRUE(library.resourceInit(&none));
    EncipherFixture("en.xml", "en.orkv");
    const std::string notAFolder = folder / "en.orkv";
    EXPECT_FALSE(library.resourceInit(&notAFolder));
    EXPECT_EQ(Text(1), "<none>") << "no text before a folder with texts";

    ASSERT_TRUE(Init());
    // Added once English is known, so the next Init succeeds without looking at the folder again.
    EncipherFixture("de.xml", "de.orkv");
    ASSERT_TRUE(Init());
    EXPECT_EQ(Languages(), std::vector<std::string>{"English"})
        << "the second scan registers nothing";
}

TEST_F(TextLibraryTest, EveryExportAnswersFalseWithoutTheDatabase) {
    EncipherFixture("en.xml", "en.orkv");
    ASSERT_TRUE(Init());
    EXPECT_TRUE(library.destroy());
    // Destroying twice is allowed and still answers true, which lets SetUp and TearDown call it
    // without asking whether a database exists.
    EXPECT_TRUE(library.destroy());

    const std::string path = folder.Path().string();
    std::string text = "x";
    std::vector<std::string> list{"x"};
    std::uint32_t a = 1;
    std::uint32_t b = 1;
    std::int16_t major = 1;
    std::int16_t minor = 1;
    const std::string english = "English";
    EXPECT_FALSE(library.resourceInit(&path));
    EXPECT_FALSE(library.getResource(1, 0, &text));
    // The string is cleared even when there is no database to search.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(library.languagesList(&list));
    EXPECT_FALSE(library.languagesIndex(&a, &english));
    EXPECT_FALSE(library.getLanguages(&a, &b));
    EXPECT_FALSE(library.setLanguages(0, 0));
    EXPECT_FALSE(library.firstVersion(&major, &minor, &text));
    EXPECT_FALSE(library.nextVersion(&major, &minor, &text));

    std::uint32_t version = 0;
    ASSERT_TRUE(library.getInterfaceVersion(&version));
    EXPECT_EQ(Languages(), std::vector<std::string>{}) << "a fresh database knows nothing";
    // The new database does not remember the earlier folder, so it has to be scanned again before
    // texts are found.
    ASSERT_TRUE(Init());
    EXPECT_EQ(Text(1), "One");
}

} // namespace
