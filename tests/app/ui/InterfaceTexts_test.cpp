// The sample text files against the program: every interface text the code asks for is in the
// English and in the German file, each on its own (German's parent, English, would otherwise
// hide a missing text), so the program shows its own words instead of the underscored
// built-in ones.
#include "base/BuiltInTexts.h"
#include "ui/LangString.h"

#include "services/KD_Resource.h"
#include "services/KVR_Interface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kLibraryPath =
    std::string(KVT_TEST_BIN_DIR) + "/" + KVR_Interface::kLibraryFileName;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void AddMatches(const std::string& source, const std::regex& pattern, int group,
                std::set<std::uint32_t>& ids) {
    for (std::sregex_iterator it(source.begin(), source.end(), pattern), end; it != end; ++it) {
        ids.insert(static_cast<std::uint32_t>(std::stoul((*it)[group].str())));
    }
}

// The ids the program's sources (app/ and libs/) name: the text constants (kText..., kConvText...
// and the like), the menus' {text, command} tables, the tool tips' {command, text} table and
// literal ids handed to the menu text.
std::set<std::uint32_t> IdsNamedInTheSources() {
    const std::regex constant(R"(std::uint32_t\s+k\w*Text\w*\s*=\s*(\d+)\b)");
    const std::regex menuItem(R"(\{\s*(\d{1,3}),\s*ids::k\w+\s*\})");
    const std::regex toolTip(R"(\{\s*ids::k\w+,\s*(\d{1,3})\s*\})");
    const std::regex literal(R"(InterfaceText\(\s*(\d+)\s*\))");
    std::set<std::uint32_t> ids;
    for (const char* folder : {KVT_TEST_APP_SOURCE_DIR, KVT_TEST_LIBS_SOURCE_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h") {
                continue;
            }
            const std::string source = ReadWhole(path);
            AddMatches(source, constant, 1, ids);
            AddMatches(source, menuItem, 1, ids);
            AddMatches(source, toolTip, 1, ids);
            AddMatches(source, literal, 1, ids);
        }
    }
    ids.erase(0); // a separator in the menu tables
    return ids;
}

// The ids with a built-in text of their own: those the program is known to ask for.
std::set<std::uint32_t> BuiltInIds() {
    std::set<std::uint32_t> ids;
    for (std::uint32_t id = 1; id < BuiltInTexts::kEnd; ++id) {
        if (*BuiltInTexts::Find(id) != *BuiltInTexts::Find(0)) {
            ids.insert(id);
        }
    }
    return ids;
}

// What a text's words would format: its "%s", "%1"... in order.
std::vector<std::string> Placeholders(const wxString& text) {
    static const std::regex placeholder("%[0-9a-z]");
    const std::string plain = text.utf8_string();
    std::vector<std::string> found;
    for (std::sregex_iterator it(plain.begin(), plain.end(), placeholder), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

wxString BuiltIn(std::uint32_t id) {
    const std::string_view text = *BuiltInTexts::Find(id);
    return wxString::FromUTF8(text.data(), text.size());
}

// The words alone: without the mnemonic mark, and without the blank that separates a text the
// program puts right after another word ("COM1" " Port not available").
wxString Words(wxString text) {
    text.Replace("&", "");
    return text.Trim(false);
}

// One language's texts as the program reads them: the one built text file alone in a folder,
// through the real text library.
class OneLanguage {
public:
    explicit OneLanguage(const std::string& fileName) {
        fs::copy_file(fs::path(KVT_TEST_DATA_DIR) / "MDB" / fileName, m_folder / fileName);
        m_texts = std::make_unique<LangString>(&m_resource, m_folder.Path().string(), "English",
                                               [](const wxString& text) { ADD_FAILURE() << text; });
    }

    // The text file's text of the id, or nothing when the program would show the built-in one.
    std::optional<wxString> Text(std::uint32_t id) {
        wxString text;
        if (!m_texts->Get(id, text) || text == BuiltIn(id)) {
            return std::nullopt;
        }
        return text;
    }

    std::vector<wxString> LanguageNames() {
        wxArrayString names;
        std::uint32_t current = 0;
        m_texts->GetLanguages(names, current);
        return {names.begin(), names.end()};
    }

private:
    TempFolder m_folder;
    KD_Resource m_resource{kLibraryPath};
    std::unique_ptr<LangString> m_texts;
};

std::map<std::uint32_t, wxString> TextsOf(const std::string& fileName,
                                          const std::set<std::uint32_t>& ids,
                                          const wxString& languageName) {
    OneLanguage language(fileName);
    EXPECT_EQ(language.LanguageNames(), std::vector<wxString>{languageName}) << fileName;
    std::map<std::uint32_t, wxString> texts;
    for (std::uint32_t id : ids) {
        if (const std::optional<wxString> text = language.Text(id)) {
            texts[id] = *text;
        } else {
            ADD_FAILURE() << fileName << " lacks text " << id;
        }
    }
    return texts;
}

} // namespace

// The built-in table is the list of the program's texts: an id the code names outside it would
// show as a bare "_" without text files, and the files are checked against the table.
TEST(InterfaceTexts, EveryIdTheSourcesNameHasABuiltInText) {
    const std::set<std::uint32_t> named = IdsNamedInTheSources();
    // A scan that found nothing would prove nothing: a few ids each way of naming uses.
    for (std::uint32_t known : {1u, 2u, 22u, 106u, 117u, 164u, 195u}) {
        EXPECT_TRUE(named.count(known)) << "the scan missed " << known;
    }
    const std::set<std::uint32_t> builtIn = BuiltInIds();
    for (std::uint32_t id : named) {
        EXPECT_TRUE(builtIn.count(id)) << "text " << id << " is named but has no built-in text";
    }
}

// English gives the built-in words without the missing-text mark (a mnemonic may be added to a
// menu item's words, a blank before a text that follows another word); German translates them and
// keeps each placeholder in its place, and a mnemonic exactly where English has one.
TEST(InterfaceTexts, EnglishAndGermanFilesEachHoldEveryText) {
    std::set<std::uint32_t> ids = BuiltInIds();
    const std::set<std::uint32_t> named = IdsNamedInTheSources();
    ids.insert(named.begin(), named.end());

    const auto english = TextsOf("Core_EN.orkv", ids, "English");
    const auto german = TextsOf("Core_DE.orkv", ids, "Deutsch");
    for (const auto& [id, text] : english) {
        const wxString builtIn = BuiltIn(id);
        EXPECT_EQ(Words(text), Words(builtIn.Mid(1))) << id;
        EXPECT_LE(builtIn.Freq('&'), text.Freq('&')) << id;
    }
    for (const auto& [id, text] : german) {
        if (!english.count(id)) {
            continue;
        }
        const wxString& inEnglish = english.at(id);
        EXPECT_EQ(Placeholders(text), Placeholders(inEnglish)) << id << " " << text;
        EXPECT_EQ(text.Freq('&'), inEnglish.Freq('&')) << id << " " << text;
        EXPECT_FALSE(text.StartsWith("_")) << id;
    }
}
