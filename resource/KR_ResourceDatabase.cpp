/*
 * Registers the enciphered text files of a folder by module number and language index, and answers
 * text lookups from them. A scan deciphers and parses each candidate but keeps only its path,
 * parent language and display name; the texts are read again from disk when a lookup first reaches
 * that module and language. Language indexes are positions in m_languageIds, which only grows at
 * its end, so the map keys built from them stay valid. Registering a newer file drops the table
 * already loaded for its key, and the next lookup reloads it.
 */
#include "KR_ResourceDatabase.h"

#include "KR_TextFile.h"
#include "KR_XMLWalker.h"
#include "services/files/KS_FileCipher.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace KR {
namespace {

// The comparison starts at the last dot and is case-sensitive. A name whose last dot is its first
// character is refused, so a file named by the extension alone is not taken.
bool HasTextFileExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 &&
           name.compare(dot, std::string::npos, kTextFileExtension) == 0;
}

// Gives the first match, or the list's size when there is none; callers test for that size.
std::uint32_t IndexOf(const std::vector<std::string>& list, const std::string& wanted) {
    return static_cast<std::uint32_t>(std::find(list.begin(), list.end(), wanted) - list.begin());
}

} // namespace

bool ResourceDatabase::ScanFolder(const std::string& folder) {
    // One registered language makes later scans do nothing, while a scan that registered none can
    // be repeated.
    if (!m_languageIds.empty()) {
        return true;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // Tested before the error, because a missing folder may set that too; it counts as a success
    // without files.
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    if (error) {
        return false;
    }
    // The listing's order is unspecified; sorted by name, which file wins a version tie and
    // which language gets which index is the same on every run.
    std::vector<std::string> names;
    bool listed = true;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code statusError;
        const bool isFolder = entry->is_directory(statusError);
        // A link whose file is gone is no folder; reading it will skip it.
        if (statusError && statusError != std::errc::no_such_file_or_directory) {
            listed = false;
            break;
        }
        if (!isFolder) {
            names.push_back(entry->path().filename().string());
        }
    }
    if (error) {
        listed = false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        ScanEntry(folder, name);
    }
    return listed;
}

void ResourceDatabase::ScanEntry(const std::string& folder, const std::string& name) {
    if (!HasTextFileExtension(name)) {
        return;
    }
    const std::string path = folder + "/" + name;
    // Only enciphered files are registered; a plain or corrupt one is skipped.
    std::string plain;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (KS_FileCipher::DecipherFile(path, plain) && ParseDocument(plain, document)) {
        RegisterDocument(document, path);
    }
}

void ResourceDatabase::RegisterDocument(const tinyxml2::XMLDocument& document,
                                        const std::string& path) {
    const tinyxml2::XMLElement* data = document.FirstChildElement("Data");
    if (data == nullptr || data->Attribute("ModuleID") == nullptr) {
        return;
    }
    const tinyxml2::XMLElement* language = data->FirstChildElement("language");
    if (language == nullptr || language->Attribute("ID") == nullptr) {
        return;
    }
    const std::uint32_t index = LanguageIndexOf(language->Attribute("ID"));
    const Key key{ReadModuleNumber(data->Attribute("ModuleID")), index};
    const auto registered = m_files.find(key);
    if (registered != m_files.end()) {
        // Only the path is stored, so the held version is read from its file again. With 2.9 held,
        // 3.1 wins by its major number; another 2.9 loses and the first stays.
        const FileVersion held = ReadVersion(registered->second);
        const FileVersion offered = VersionOf(document);
        const bool newer = offered.major > held.major ||
                           (offered.major == held.major && offered.minor > held.minor);
        if (!newer) {
            return;
        }
    }
    m_files[key] = path;
    // A table made before this file was known (an empty one, for a text asked for before the
    // scan) would hide the file's texts for good.
    m_texts[index].erase(key.first);
    const char* parent = language->Attribute("ParentID");
    m_parents[key] = parent == nullptr ? "" : parent;
    if (const char* name = language->Attribute("name")) {
        // Languages may have been added since the last name, so the list grows first to make the
        // index valid. A file without a name leaves an earlier name standing.
        m_displayNames.resize(m_languageIds.size());
        m_displayNames[index] = Utf8To8Bit(name);
    }
}

std::uint32_t ResourceDatabase::LanguageIndexOf(const std::string& id) {
    const std::uint32_t index = IndexOf(m_languageIds, id);
    if (index == m_languageIds.size()) {
        m_languageIds.push_back(id);
    }
    return index;
}

bool ResourceDatabase::GetText(std::uint32_t textId, std::string& text) {
    // The low 15 bits are the text number and the rest the module: 0x18005 gives module 3, text 5.
    const std::uint32_t module = textId >> 15;
    const auto number = static_cast<std::int32_t>(textId & 0x7FFFu);
    std::set<std::uint32_t> visited;
    std::uint32_t language = m_primary;
    text.clear();
    for (;;) {
        visited.insert(language);
        const TextTable& texts = TextsOf(language, module);
        const auto found = texts.find(number);
        // An empty text counts as missing, so the parent language is tried.
        if (found != texts.end() && !found->second.empty()) {
            text = found->second;
            return true;
        }
        // The module's own file names the parent first; module 0's file for the same language
        // stands in when it names none.
        std::string parent = ParentOf(module, language);
        if (parent.empty()) {
            parent = ParentOf(0, language);
        }
        std::uint32_t next = 0;
        // A chain of parents that comes back to a language already tried ends here.
        if (parent.empty() || !FindLanguage(parent, next) || visited.count(next) != 0) {
            return false;
        }
        language = next;
    }
}

// The reference stays valid while other tables are added, since map nodes do not move, but not
// after RegisterDocument erases this table.
const TextTable& ResourceDatabase::TextsOf(std::uint32_t language, std::uint32_t module) {
    std::map<std::uint32_t, TextTable>& modules = m_texts[language];
    const auto loaded = modules.find(module);
    if (loaded != modules.end()) {
        return loaded->second;
    }
    // The entry exists from now on, loaded or empty, so each file is read at most once.
    TextTable& texts = modules[module];
    const auto file = m_files.find(Key{module, language});
    if (file == m_files.end()) {
        return texts;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // A file that fails to load leaves the table empty, and it is not tried again until a
    // registration erases the entry.
    if (LoadDocument(file->second, document)) {
        texts.clear();
        XMLWalker walker(texts);
        document.Accept(&walker);
    }
    return texts;
}

std::string ResourceDatabase::ParentOf(std::uint32_t module, std::uint32_t language) const {
    const auto found = m_parents.find(Key{module, language});
    return found == m_parents.end() ? std::string() : found->second;
}

// Identifiers take precedence over display names, and the first of equal names wins. On failure
// the index is left untouched.
bool ResourceDatabase::FindLanguage(const std::string& language, std::uint32_t& index) const {
    std::uint32_t found = IndexOf(m_languageIds, language);
    if (found == m_languageIds.size()) {
        if (m_displayNames.empty()) {
            return false;
        }
        // The names as they are listed, so every entry of the list, a nameless language's empty
        // one included, selects its language.
        const std::vector<std::string> names = LanguageList();
        found = IndexOf(names, language);
        if (found == names.size()) {
            return false;
        }
    }
    index = found;
    return true;
}

std::vector<std::string> ResourceDatabase::LanguageList() const {
    if (m_displayNames.empty()) {
        return m_languageIds;
    }
    // Languages met after the last name was given still get their (empty) place.
    std::vector<std::string> names = m_displayNames;
    names.resize(m_languageIds.size());
    return names;
}

void ResourceDatabase::GetLanguages(std::uint32_t& primary, std::uint32_t& second) const {
    primary = m_primary;
    second = m_second;
}

// The indexes are stored unchecked. GetText starts from the primary one only; with an index no
// language has, it finds nothing and returns false.
void ResourceDatabase::SetLanguages(std::uint32_t primary, std::uint32_t second) {
    m_primary = primary;
    m_second = second;
}

bool ResourceDatabase::FirstVersion(std::int16_t& major, std::int16_t& minor,
                                    std::string& fileName) {
    if (m_files.empty()) {
        return false;
    }
    m_cursor = m_files.begin();
    ReportCursor(major, minor, fileName);
    return true;
}

// Before FirstVersion the cursor stands at the end, so this returns false. Files registered during
// a walk do not invalidate the cursor; those with later keys are still met.
bool ResourceDatabase::NextVersion(std::int16_t& major, std::int16_t& minor,
                                   std::string& fileName) {
    if (m_cursor == m_files.end()) {
        return false;
    }
    ++m_cursor;
    if (m_cursor == m_files.end()) {
        return false;
    }
    ReportCursor(major, minor, fileName);
    return true;
}

// The cursor must stand on an entry. The version comes from the file at each call, not from
// memory.
void ResourceDatabase::ReportCursor(std::int16_t& major, std::int16_t& minor,
                                    std::string& fileName) const {
    const std::string& path = m_cursor->second;
    const std::size_t slash = path.rfind('/');
    fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const FileVersion version = ReadVersion(path);
    major = version.major;
    minor = version.minor;
}

} // namespace KR
