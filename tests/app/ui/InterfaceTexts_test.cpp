// The sample text files against the program's table of interface texts (ui/InterfaceTextIds.h):
// every text the windows ask for is in the English and in the German file, each on its own
// (German's parent, English, would otherwise hide a missing text), so the program shows its own
// words instead of the underscored built-in ones.
#include "base/BuiltInTexts.h"
#include "ui/InterfaceTextIds.h"
#include "ui/LangString.h"

#include "services/KD_Resource.h"
#include "services/KVR_Interface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

struct TextConstant {
    std::string name;
    std::uint32_t id = 0;
};

struct ReadTable {
    std::vector<TextConstant> constants;
    // The statements that are not one constant of the table's form, as written.
    std::vector<std::string> refused;
};

// The table as its source writes it. Comments left out, every statement between the namespace's
// braces must be one constant: a text named there in another form would escape the checks below.
ReadTable ReadTextTable(const std::string& source) {
    static const std::regex comment(R"(//[^\n]*)");
    static const std::regex constant(
        R"(^\s*inline\s+constexpr\s+std::uint32_t\s+(k\w+)\s*=\s*(\d+)\s*$)");
    const std::string code = std::regex_replace(source, comment, "");
    const std::string open = "namespace text_ids {";
    const std::size_t begin = code.find(open);
    const std::size_t end = code.rfind('}');
    ReadTable table;
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        table.refused.push_back(code);
        return table;
    }
    std::istringstream body(code.substr(begin + open.size(), end - begin - open.size()));
    std::string statement;
    while (std::getline(body, statement, ';')) {
        std::smatch match;
        if (std::regex_match(statement, match, constant)) {
            table.constants.push_back(
                {match[1].str(), static_cast<std::uint32_t>(std::stoul(match[2].str()))});
        } else if (const std::size_t first = statement.find_first_not_of(" \t\n");
                   first != std::string::npos) {
            table.refused.push_back(statement.substr(first));
        }
    }
    return table;
}

// The ids of the program's one table of interface texts, each named once.
std::set<std::uint32_t> IdsOfTheTable() {
    const ReadTable table = ReadTextTable(ReadWhole(KVT_TEST_TEXT_TABLE));
    for (const std::string& statement : table.refused) {
        ADD_FAILURE() << "not a text constant of the table: " << statement;
    }
    std::map<std::uint32_t, std::string> names;
    for (const TextConstant& constant : table.constants) {
        const auto [named, first] = names.emplace(constant.id, constant.name);
        EXPECT_TRUE(first) << "text " << constant.id << " is named " << named->second << " and "
                           << constant.name;
    }
    std::set<std::uint32_t> ids;
    for (const auto& [id, name] : names) {
        ids.insert(id);
    }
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

// The reading of the table sees what the compiler sees, and refuses a statement of another form
// rather than pass over it.
TEST(InterfaceTexts, TheTableIsReadAsTheProgramSeesIt) {
    const ReadTable table = ReadTextTable(ReadWhole(KVT_TEST_TEXT_TABLE));
    EXPECT_TRUE(table.refused.empty());
    std::map<std::string, std::uint32_t> byName;
    for (const TextConstant& constant : table.constants) {
        byName[constant.name] = constant.id;
    }
    const std::map<std::string, std::uint32_t> compiled = {
        {"kFileMenu", text_ids::kFileMenu},
        {"kCancel", text_ids::kCancel},
        {"kEngineeringLevel", text_ids::kEngineeringLevel},
        {"kCycleFailed", text_ids::kCycleFailed},
        {"kConditions", text_ids::kConditions},
        {"kUpdateSystemTemplate", text_ids::kUpdateSystemTemplate}};
    for (const auto& [name, id] : compiled) {
        EXPECT_EQ(byName[name], id) << name;
    }

    const std::vector<std::pair<std::string, bool>> cases = {
        {"inline constexpr std::uint32_t kOk = 53;", true},
        {"inline constexpr std::uint32_t\n    kOk = 53; // the button", true},
        {"inline constexpr std::uint32_t kOk = 53; constexpr std::uint32_t kYes = 44;", false},
        {"inline constexpr std::uint32_t kOk = 53; inline constexpr int kYes = 44;", false},
        {"inline constexpr std::uint32_t kOk = 53; inline constexpr std::uint32_t kYes = kOk;",
         false},
        {"inline constexpr std::uint32_t kOk = 53; enum { kYes = 44 };", false},
    };
    for (const auto& [statements, isConstants] : cases) {
        const ReadTable read = ReadTextTable("namespace text_ids {\n" + statements + "\n}");
        EXPECT_EQ(read.refused.empty(), isConstants) << statements;
        ASSERT_EQ(read.constants.size(), 1U) << statements;
        EXPECT_EQ(read.constants[0].name, "kOk");
        EXPECT_EQ(read.constants[0].id, 53U);
    }
}

// An id below the built-in table's end shows as a bare "_" without text files unless the
// built-in table has its words.
TEST(InterfaceTexts, EveryIdOfTheTableBelowTheBuiltInEndHasABuiltInText) {
    const std::set<std::uint32_t> builtIn = BuiltInIds();
    for (std::uint32_t id : IdsOfTheTable()) {
        if (id < BuiltInTexts::kEnd) {
            EXPECT_TRUE(builtIn.count(id)) << "text " << id << " has no built-in text";
        }
    }
}

// English gives the built-in words without the missing-text mark (a mnemonic may be added to a
// menu item's words, a blank before a text that follows another word); German translates them and
// keeps each placeholder in its place, and a mnemonic exactly where English has one.
TEST(InterfaceTexts, EnglishAndGermanFilesEachHoldEveryText) {
    std::set<std::uint32_t> ids = BuiltInIds();
    const std::set<std::uint32_t> named = IdsOfTheTable();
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

// The ids below the built-in table's end that a new text may take: the table skips them, and no
// built-in text and neither text file has words for them. The other ids the table skips carry
// words no window shows today, which a new text must not take by chance.
TEST(InterfaceTexts, OnlyTheFreeIdsBelowTheBuiltInEndCarryNoText) {
    const std::set<std::uint32_t> free{18, 30, 31, 32,  33,  35,  36, 78,
                                       79, 83, 86, 101, 102, 103, 108};
    const std::set<std::uint32_t> named = IdsOfTheTable();
    std::set<std::uint32_t> withText = BuiltInIds();
    for (const char* fileName : {"Core_EN.orkv", "Core_DE.orkv"}) {
        OneLanguage language(fileName);
        for (std::uint32_t id = 1; id < BuiltInTexts::kEnd; ++id) {
            if (language.Text(id)) {
                withText.insert(id);
            }
        }
    }
    for (std::uint32_t id = 1; id < BuiltInTexts::kEnd; ++id) {
        const bool isFree = !named.contains(id) && !withText.contains(id);
        EXPECT_EQ(isFree, free.contains(id)) << "text " << id;
    }
}
