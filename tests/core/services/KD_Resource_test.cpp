/*
 * Tests how the core library binds to the separately loaded text library and what it answers
 * through that binding. Most tests go through the process-wide KD_Resource singleton, so the
 * folder and languages set by one test are still in force for the next, and a test that changes
 * the languages puts the old pair back. Tests that need no library, or one with few exports, build
 * their own KD_Resource from a path. Error texts are read through KP_Errors, which asks the same
 * singleton. The shutdown test runs in a child process because shutdown cannot be undone.
 */
#include "services/KD_Resource.h"

#include "facade/KI_LibraryLifetime.h"
#include "services/KP_Errors.h"
#include "services/KVR_Interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <thread>

namespace {

// ResourceInit must be given this folder before the sample texts can be read.
const std::string kTextFolder = std::string(KVT_TEST_DATA_DIR) + "/MDB";

// Carries a chosen code as its last error, so a text can be asked for without making a real
// operation fail.
class Failing : public KP_Errors {
public:
    explicit Failing(eERROR code) { SetLastError(code); }
};

// The answer depends on the languages last given to SetLanguages: eERROR_DATABASE yields
// "Datenbankfehler" once German is set. The temporary object dies at the end of its statement,
// which also empties the stores of additional error info.
std::string ErrorText(KP_Errors::eERROR code) {
    std::string text;
    Failing(code).GetLastError(text);
    return text;
}

TEST(KD_Resource, LoadsTheTextLibraryFromTheCoreLibrarysFolder) {
    // The default must carry its folder: a bare file name does not load, as the test of the
    // missing library shows.
    EXPECT_EQ(KD_Resource::DefaultLibraryPath(),
              std::string(KVT_TEST_BIN_DIR) + "/" + KVR_Interface::kLibraryFileName);
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(resource->IsLoaded());
    // Zero differs from the expected 1, so an answer that was not written would be noticed.
    std::uint32_t version = 0;
    ASSERT_TRUE(resource->GetInterfaceVersion(version));
    EXPECT_EQ(version, 1u);
}

// The sample texts of the build, read through the singleton as the program reads them.
TEST(KD_Resource, SampleTextsInEnglishAndGermanWithFallback) {
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    ASSERT_NE(resource, nullptr);
    ASSERT_TRUE(resource->ResourceInit(kTextFolder));

    std::vector<std::string> languages;
    // Nine is no index into a list of two languages, so a value left unwritten cannot pass for an
    // answer.
    std::uint32_t primary = 9;
    std::uint32_t second = 9;
    ASSERT_TRUE(resource->GetSupportedLanguagesList(languages, primary, second));
    ASSERT_EQ(languages.size(), 2u);
    std::uint32_t english = 9;
    std::uint32_t german = 9;
    ASSERT_TRUE(resource->GetSupportedLanguagesIndex(&english, "English"));
    ASSERT_TRUE(resource->GetSupportedLanguagesIndex(&german, "Deutsch"));
    // A language answers to more than one name: "Deutsch" is the listed one, and "German" must
    // lead to the same index.
    std::uint32_t byId = 9;
    ASSERT_TRUE(resource->GetSupportedLanguagesIndex(&byId, "German"));
    EXPECT_EQ(byId, german);
    EXPECT_EQ(languages[english], "English");
    EXPECT_EQ(languages[german], "Deutsch");
    std::uint32_t unknown = 9;
    EXPECT_FALSE(resource->GetSupportedLanguagesIndex(&unknown, "Klingon"));

    ASSERT_TRUE(resource->SetLanguages(english, english));
    // The texts built into KP_Errors start with an underscore. This one does not, which proves
    // that it came from the text library and not from the fallback.
    EXPECT_EQ(ErrorText(KP_Errors::eERROR_ZEMA_PRESENT), "ZEMA already in the porgramme");
    EXPECT_EQ(ErrorText(KP_Errors::eERROR_WRITE_INCOMPATIBLE_VERSION),
              "Write cannot be started - the target system is not compatible with this program "
              "module version.\nTry to set the correct version with version conversion.");

    // Both arguments are German, so the English answer for eERROR_ZEMA_PRESENT below cannot come
    // from the second language. It is found through the parent language of the German texts.
    ASSERT_TRUE(resource->SetLanguages(german, german));
    EXPECT_EQ(ErrorText(KP_Errors::eERROR_DATABASE), "Datenbankfehler");
    // The escape ends before the s, which is no hex digit, so \xF6 is a single byte, the ö of ISO
    // 8859-1. In UTF-8 the same letter takes two bytes, C3 B6.
    EXPECT_EQ(ErrorText(KP_Errors::eERROR_ERASE_EVENT_LOG),
              "Ereignisprotokoll kann nicht gel\xF6scht werden")
        << "UTF-8 comes out as 8-bit text";
    EXPECT_EQ(ErrorText(KP_Errors::eERROR_ZEMA_PRESENT), "ZEMA already in the porgramme")
        << "missing in German, found in the parent language";
    std::string text;
    // Error text ids run from 1000 to 1022. For 5000 the parent language has no text either, so
    // the fallback does not turn this into a success.
    EXPECT_FALSE(resource->GetResourceString(5000, text));
    EXPECT_EQ(text, "");

    std::vector<std::string> files;
    std::int16_t major = 0;
    std::int16_t minor = 0;
    std::string name;
    // GetFirstDBVersion starts the walk and GetNextDBVersion continues it until one of them
    // answers false. The position is not held by the caller, so the first call cannot be left out.
    for (bool more = resource->GetFirstDBVersion(major, minor, name); more;
         more = resource->GetNextDBVersion(major, minor, name)) {
        files.push_back(name + " " + std::to_string(major) + "." + std::to_string(minor));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"Core_DE.orkv 1.0", "Core_EN.orkv 1.0"}));

    // The singleton outlives this test, so the languages read at the start are set again for the
    // tests that follow.
    ASSERT_TRUE(resource->SetLanguages(primary, second));
}

TEST(KD_Resource, MissingLibraryAnswersFalseAndLeavesOutArgumentsAlone) {
    // Four paths that yield no library: an absolute one to nothing, a bare name, which dlopen
    // would look up in the loader's search folders, a relative one and an empty one.
    for (const std::string path :
         {"/nonexistent/libKVT_Resource.so", "libKVT_Resource.so", "bin/libKVT_Resource.so", ""}) {
        SCOPED_TRACE(path);
        KD_Resource resource(path);
        EXPECT_FALSE(resource.IsLoaded());
        // These values are neither zero nor empty, so an argument that a failing call had cleared
        // would show up as changed below.
        std::uint32_t number = 7;
        std::uint32_t other = 7;
        std::string text = "untouched";
        std::vector<std::string> list{"untouched"};
        std::int16_t major = 7;
        std::int16_t minor = 7;
        EXPECT_FALSE(resource.GetInterfaceVersion(number));
        EXPECT_FALSE(resource.ResourceInit(kTextFolder));
        EXPECT_FALSE(resource.GetResourceString(1000, text));
        EXPECT_FALSE(resource.GetSupportedLanguagesIndex(&number, "English"));
        EXPECT_FALSE(resource.GetSupportedLanguagesList(list, number, other));
        EXPECT_FALSE(resource.SetLanguages(0, 0));
        EXPECT_FALSE(resource.GetFirstDBVersion(major, minor, text));
        EXPECT_FALSE(resource.GetNextDBVersion(major, minor, text));
        EXPECT_EQ(number, 7u);
        EXPECT_EQ(other, 7u);
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(list, std::vector<std::string>{"untouched"});
        EXPECT_EQ(major, 7);
    }
}

TEST(KD_Resource, VersionZeroSkipsInitialisationAndMissingExportsAnswerFalse) {
    int (*initCalls)() = nullptr;
    {
        KD_Resource resource(KVT_TEST_TEXT_LIBRARY_V0);
        ASSERT_TRUE(resource.IsLoaded());
        // RTLD_NOLOAD returns a handle only if the library is already loaded. The counter read
        // through it therefore belongs to the very instance that the binding uses. The handle adds
        // a reference, which dlclose gives back below.
        void* library = dlopen(KVT_TEST_TEXT_LIBRARY_V0, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        initCalls = reinterpret_cast<int (*)()>(dlsym(library, "TextLibraryV0_InitCalls"));
        ASSERT_NE(initCalls, nullptr);
        EXPECT_EQ(initCalls(), 0) << "no initialisation after version 0";

        // The counter moves from 0 to 1 here, which also proves that it counts, so the 0 above was
        // a real answer.
        EXPECT_TRUE(resource.ResourceInit("folder")) << "later calls still reach the library";
        EXPECT_EQ(initCalls(), 1);
        std::string text;
        EXPECT_TRUE(resource.GetResourceString(42, text));
        EXPECT_EQ(text, "text 42");

        std::vector<std::string> list;
        std::uint32_t primary = 3;
        std::uint32_t second = 3;
        std::int16_t major = 0;
        // This library exports nothing for the next three calls, so each must answer false and not
        // call through an empty function pointer.
        EXPECT_FALSE(resource.GetSupportedLanguagesList(list, primary, second));
        EXPECT_FALSE(resource.SetLanguages(0, 0));
        EXPECT_FALSE(resource.GetFirstDBVersion(major, major, text));
        dlclose(library);
    }
    // Destroyed without KVR_Destroy to call; the library stays loaded.
    EXPECT_NE(dlopen(KVT_TEST_TEXT_LIBRARY_V0, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(KD_Resource, OverlappingCallsFromTwoThreadsAreSerialised) {
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    ASSERT_NE(resource, nullptr);
    ASSERT_TRUE(resource->ResourceInit(kTextFolder));
    // The old value of *allFound is the last operand, so one failed round keeps it false to the
    // end while the later rounds still make their calls. Each thread has its own flag, which the
    // test reads only after join.
    auto ask = [resource](int rounds, bool* allFound) {
        // The remainder of 23 keeps the ids within 1000 to 1022, which all have a text: round 25,
        // for instance, asks for 1002.
        for (int i = 0; i < rounds; ++i) {
            std::string text;
            std::vector<std::string> languages;
            std::uint32_t primary = 0;
            std::uint32_t second = 0;
            *allFound =
                resource->GetResourceString(1000 + static_cast<std::uint32_t>(i % 23), text) &&
                resource->GetSupportedLanguagesList(languages, primary, second) && *allFound;
        }
    };
    bool guiFound = true;
    bool updateFound = true;
    std::thread gui(ask, 500, &guiFound);
    std::thread update(ask, 500, &updateFound);
    gui.join();
    update.join();
    EXPECT_TRUE(guiFound);
    EXPECT_TRUE(updateFound);
}

// The library's orderly shutdown lets the text library destroy its database; run in a child
// process, since afterwards no singleton of the core library is available.
TEST(KD_ResourceDeathTest, ShutdownCallsKVR_Destroy) {
    // In this style the child starts the test program anew and does not fork from the current
    // state, so threads and singletons of earlier tests play no part.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child asks the text library directly, because after Shutdown the singleton is null and
    // cannot be asked. Its own handle from dlopen stays open, which keeps getLanguages callable
    // after the binding has gone. GetLanguages answering true before and false after shows that
    // the database was destroyed. Exit code 0 needs all of the conditions together.
    EXPECT_EXIT(
        {
            KD_Resource* resource = CSingleton<KD_Resource>::Instance();
            const bool ready = resource != nullptr && resource->ResourceInit(kTextFolder);
            const std::string path = KD_Resource::DefaultLibraryPath();
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            auto* getLanguages = reinterpret_cast<KVR_Interface::GetLanguagesFn*>(
                dlsym(library, KVR_Interface::kGetLanguages));
            std::uint32_t primary = 0;
            std::uint32_t second = 0;
            const bool aliveBefore = getLanguages != nullptr && getLanguages(&primary, &second);
            KI_LibraryLifetime::Shutdown();
            const bool aliveAfter = getLanguages(&primary, &second);
            const bool noBinding = CSingleton<KD_Resource>::Instance() == nullptr;
            std::exit(ready && aliveBefore && !aliveAfter && noBinding ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
