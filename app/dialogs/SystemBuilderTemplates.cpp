/*
 * Builds list entries for the template files in one folder. LoadTemplates takes the sorted ".otm"
 * files, reads each header and passes those of the template type to ReadTemplateInfo, which fills
 * in path, name and description. Name and description go through Localised, which asks the
 * caller's lookup for the text whose number TextIdOf finds in the header's User field. Nothing is
 * kept between calls, so each LoadTemplates call reads the folder again.
 */
#include "dialogs/SystemBuilderTemplates.h"

#include "facade/KI_FileHeader.h"
#include "ui/CoreText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace system_builder {

namespace {

constexpr const char* kTemplateFolderName = "System Builder";

bool IsTemplateName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char; ".OTM" and ".otm" then both match.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".otm";
}

// A text id's text, or the text it replaces when the id names none.
wxString Localised(const std::string& field, const wxString& otherwise, const TextLookup& text) {
    const std::uint32_t id = TextIdOf(field);
    if (id == 0) {
        return otherwise;
    }
    const wxString localised = text(id);
    return localised.empty() ? otherwise : localised;
}

std::vector<std::filesystem::path> SortedTemplateFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // increment sets error afresh, so a failed type check drops just this entry, while a
        // failed open or step ends the loop with the files found so far.
        if (IsTemplateName(it->path()) && it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    return files;
}

} // namespace

std::filesystem::path TemplateFolder(const std::filesystem::path& sharedDataFolder) {
    return sharedDataFolder / kTemplateFolderName;
}

std::uint32_t TextIdOf(const std::string& field) {
    const auto first =
        std::find_if(field.begin(), field.end(), [](unsigned char c) { return !std::isspace(c); });
    const auto last =
        std::find_if(first, field.end(), [](unsigned char c) { return !std::isdigit(c); });
    std::uint32_t id = 0;
    const std::string digits(first, last);
    // from_chars fails on an empty string and on overflow, so "abc" and "4294967296" both give 0,
    // while " 120 x" gives 120.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return error == std::errc() ? id : 0;
}

BuilderListEntry ReadTemplateInfo(const std::string& path, const KI_FileHeaderTexts& header,
                                  const TextLookup& text) {
    BuilderListEntry entry;
    entry.path = path;
    const wxString name = FromCoreText(header.name.empty() ? path : header.name);
    entry.name = Localised(header.user0, name, text);
    entry.description = Localised(header.user1, FromCoreText(header.description), text);
    return entry;
}

std::vector<BuilderListEntry> LoadTemplates(const std::filesystem::path& folder,
                                            const TextLookup& text) {
    std::vector<BuilderListEntry> entries;
    for (const std::filesystem::path& file : SortedTemplateFiles(folder)) {
        KI_FileHeaderTexts header;
        if (KI_FileHeader::Read(file.string(), header) && header.type == KVT_FILE_TEMPLATE) {
            entries.push_back(ReadTemplateInfo(file.string(), header, text));
        }
    }
    return entries;
}

} // namespace system_builder
