// The text library's one database: the registered text files per module and language, the
// languages met, and the texts loaded on first use, with parent-language fallback.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KR {

// One module's texts of one language, by text number.
using TextTable = std::map<std::int32_t, std::string>;

class ResourceDatabase {
public:
    // Registers every enciphered text file of the folder while no language is known yet; false
    // when the folder exists but cannot be listed. Files registered before an error stay.
    bool ScanFolder(const std::string& folder);

    // Registers a parsed text file under its module and language (newest version wins).
    void RegisterDocument(const tinyxml2::XMLDocument& document, const std::string& path);

    // The text of the id in the primary language, or in its parents; true when not empty.
    bool GetText(std::uint32_t textId, std::string& text);

    // The position of the language with this identifier, else with this display name.
    bool FindLanguage(const std::string& language, std::uint32_t& index) const;

    // The display names, one per language, or the identifiers when no file gave a name.
    std::vector<std::string> LanguageList() const;

    void GetLanguages(std::uint32_t& primary, std::uint32_t& second) const;
    void SetLanguages(std::uint32_t primary, std::uint32_t second);

    // Walk of the registered files: name and version of each, in key order.
    bool FirstVersion(std::int16_t& major, std::int16_t& minor, std::string& fileName);
    bool NextVersion(std::int16_t& major, std::int16_t& minor, std::string& fileName);

private:
    // (module number, language index)
    using Key = std::pair<std::uint32_t, std::uint32_t>;
    using FileMap = std::map<Key, std::string>;

    void ScanEntry(const std::string& folder, const std::string& name);
    std::uint32_t LanguageIndexOf(const std::string& id);
    const TextTable& TextsOf(std::uint32_t language, std::uint32_t module);
    std::string ParentOf(std::uint32_t module, std::uint32_t language) const;
    void ReportCursor(std::int16_t& major, std::int16_t& minor, std::string& fileName) const;

    FileMap m_files;
    FileMap::const_iterator m_cursor = m_files.end();
    std::vector<std::string> m_languageIds;
    std::vector<std::string> m_displayNames;
    std::uint32_t m_primary = 0;
    std::uint32_t m_second = 0;
    std::map<Key, std::string> m_parents;
    std::map<std::uint32_t, std::map<std::uint32_t, TextTable>> m_texts;
};

} // namespace KR
