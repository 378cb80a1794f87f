#include "ui/LangString.h"

#include "services/KD_Resource.h"
#include "services/KVR_Interface.h"
#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"
#include "ui/TextFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kTextLibraryPath =
    std::string(KVT_TEST_BIN_DIR) + "/" + KVR_Interface::kLibraryFileName;

// A text library of the test's own (the process shares one database, so one at a time), with
// the interface text files enciphered into a folder, and every report counted.
class LangStringTest : public testing::Test {
protected:
    void UseTextFiles() {
        for (const auto& entry : fs::directory_iterator(KVT_TEST_FIXTURES_DIR "/app/texts")) {
            if (entry.path().extension() != ".xml") {
                continue;
            }
            std::ifstream plain(entry.path(), std::ios::binary);
            std::ofstream enciphered(m_folder / (entry.path().stem().string() + ".orkv"),
                                     std::ios::binary);
            ASSERT_TRUE(AESBlockEncryptFile(&plain, &enciphered));
        }
    }

    std::unique_ptr<LangString> Start(const std::string& languageName,
                                      KD_Resource* resource = nullptr) {
        return std::make_unique<LangString>(
            resource == nullptr ? &m_resource : resource, m_folder.Path().string(), languageName,
            [this](const wxString& text) { m_reports.push_back(text); });
    }

    static wxString Text(LangString& texts, std::uint32_t id) {
        wxString text = "unset";
        EXPECT_TRUE(texts.Get(id, text)) << id;
        return text;
    }

    TempFolder m_folder;
    KD_Resource m_resource{kTextLibraryPath};
    std::vector<wxString> m_reports;
};

// Without text files every id up to 200 has its built-in text, exactly as the program has
// always shown it.
TEST_F(LangStringTest, WithoutTextFilesTheBuiltInTextsAnswer) {
    const auto texts = Start("English");
    EXPECT_TRUE(texts->Works());
    EXPECT_TRUE(m_reports.empty());
    const struct {
        std::uint32_t id;
        const char* text;
    } cases[] = {
        {0, "_"},
        {62, "_Port not available"},
        {65, "_Convering to:"},
        {113, "_Condtions of use"},
        {126, "_You should restart the orvane for database updates to take effect.\nClick \"Yes\" "
              "to quit and download or \"No\" To download without quiting."},
        {134, "_Please enter your user name, including domain if necessary (in the form "
              "<domain>\\<username>) and password for proxy authentication."},
        {197, "_Orvane has successfully finish writing the program.\nFail to power cycle the "
              "system.\nPlease Power cycle the systame manualy."},
        {200, "_Conditions of Warning for Orvane 6"},
        // Ids the table skips show as missing, like id 0.
        {18, "_"},
        {30, "_"},
        {108, "_"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Text(*texts, test.id), wxString(test.text)) << test.id;
    }
    for (std::uint32_t id = 0; id <= 200; ++id) {
        EXPECT_TRUE(Text(*texts, id).StartsWith("_")) << id;
    }
    wxString untouched = "as it was";
    EXPECT_FALSE(texts->Get(500, untouched));
    EXPECT_FALSE(texts->Get(201, untouched));
    EXPECT_EQ(untouched, "as it was");
}

// The library's texts win over the built-in ones, converted from ISO-8859-1; a language name the
// library does not know gives its English, not the built-ins and not its first language.
TEST_F(LangStringTest, LibraryTextsInTheChosenLanguageElseEnglish) {
    UseTextFiles();
    {
        const auto texts = Start("Deutsch");
        EXPECT_EQ(Text(*texts, 62), wxString::FromUTF8("Anschluss nicht verfügbar"));
        EXPECT_EQ(Text(*texts, 65), "Converting to:") << "the parent language";
        EXPECT_EQ(Text(*texts, 113), "_Condtions of use") << "built in";
        EXPECT_EQ(Text(*texts, 300), "Nur in Deutsch") << "above 200 from the library";
    }
    const auto texts = Start("Klingon");
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(Text(*texts, 62), "Port not available");
    wxString untouched = "as it was";
    EXPECT_FALSE(texts->Get(300, untouched));
    EXPECT_EQ(untouched, "as it was");

    wxArrayString languages;
    std::uint32_t current = 9;
    texts->GetLanguages(languages, current);
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0], "Deutsch");
    EXPECT_EQ(languages[current], "English");
}

TEST_F(LangStringTest, ALanguageSwitchEmptiesTheCache) {
    UseTextFiles();
    const auto texts = Start("English");
    EXPECT_EQ(Text(*texts, 62), "Port not available");
    texts->SetLanguage(0);
    EXPECT_EQ(Text(*texts, 62), wxString::FromUTF8("Anschluss nicht verfügbar"));
    wxArrayString languages;
    std::uint32_t current = 9;
    texts->GetLanguages(languages, current);
    EXPECT_EQ(current, 0u);
    texts->SetLanguage(1);
    EXPECT_EQ(Text(*texts, 62), "Port not available");
}

// The library takes any index and would then have no language at all: an index past its list
// (as a stale choice could give) switches to the first.
TEST_F(LangStringTest, AnIndexPastTheListGivesTheFirstLanguage) {
    UseTextFiles();
    const auto texts = Start("English");
    for (const std::uint32_t index : {2u, 7u, 0xFFFFFFFFu}) {
        texts->SetLanguage(1);
        texts->SetLanguage(index);
        wxArrayString languages;
        std::uint32_t current = 9;
        texts->GetLanguages(languages, current);
        EXPECT_EQ(current, 0u) << index;
        EXPECT_EQ(Text(*texts, 62), wxString::FromUTF8("Anschluss nicht verfügbar")) << index;
    }
}

// A text library that is missing, or does not say its interface version is at least 1, is
// reported once; every text up to 200 is then built in.
TEST_F(LangStringTest, ATextLibraryThatDoesNotWorkIsReportedOnceAndTextsAreBuiltIn) {
    UseTextFiles();
    KD_Resource missing(m_folder / "libKVT_Resource.so");
    KD_Resource versionZero(KVT_TEST_TEXT_LIBRARY_V0);
    for (KD_Resource* resource : {&missing, &versionZero}) {
        m_reports.clear();
        const auto texts = Start("English", resource);
        EXPECT_FALSE(texts->Works());
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0], "Resource Database did not initialise.");
        EXPECT_EQ(Text(*texts, 62), "_Port not available");
        wxString untouched = "as it was";
        EXPECT_FALSE(texts->Get(1002, untouched));
        wxArrayString languages;
        languages.push_back("old");
        std::uint32_t current = 9;
        texts->GetLanguages(languages, current);
        EXPECT_EQ(current, 0u);
    }
}

// The update-check thread and the GUI thread look texts up while the GUI thread switches the
// language: each lookup gives one language's whole text.
TEST_F(LangStringTest, LookupsOnTwoThreadsAcrossLanguageSwitches) {
    UseTextFiles();
    const auto texts = Start("English");
    const wxString english = "Port not available";
    const wxString german = wxString::FromUTF8("Anschluss nicht verfügbar");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    auto lookUp = [&] {
        while (!stop) {
            wxString text;
            texts->Get(62, text);
            if (text != english && text != german) {
                ++torn;
            }
        }
    };
    std::thread first(lookUp);
    std::thread second(lookUp);
    for (int switches = 0; switches < 300; ++switches) {
        texts->SetLanguage(switches % 2);
        wxString text;
        texts->Get(65, text);
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(torn, 0);
}

// Texts from a text file are never a format: only what the caller names is filled.
TEST_F(LangStringTest, LibraryTextsGoThroughTheSafeFormatter) {
    UseTextFiles();
    const auto texts = Start("English");
    EXPECT_EQ(TextFormat::Texts(Text(*texts, 120), {"x"}), "100% sure, x%n%d");
    EXPECT_EQ(TextFormat::Numbered(Text(*texts, 52), {wxString::FromUTF8("Übung.opr")}),
              wxString::FromUTF8("_Do you want to save the changes to Übung.opr?"));
    EXPECT_EQ(TextFormat::Numbers("Power Cycle in %d secends %s", {5}),
              "Power Cycle in 5 secends %s");
}

} // namespace
