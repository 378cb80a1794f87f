// The system builder's choices: the templates a new program starts from, found in the shared data
// folder, and the entries of its list (a template, or a type of the current module).
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct KI_FileHeaderTexts;

// One choice of the builder's list: a template (with its path) or a module type (no path).
struct BuilderListEntry {
    std::string path;
    wxString name;
    wxString description;
};

namespace system_builder {

// The interface text of an id; empty when there is none.
using TextLookup = std::function<wxString(std::uint32_t id)>;

// Where the templates are: "System Builder" in the shared data folder.
std::filesystem::path TemplateFolder(const std::filesystem::path& sharedDataFolder);

// A header's User0 or User1 read as a decimal text id, as far as it has digits (after leading
// blanks); 0 for none.
std::uint32_t TextIdOf(const std::string& field);

// The entry of a template: the header's name (the path when the name is empty) and description,
// each replaced by the interface text its User field names when that text is not empty.
BuilderListEntry ReadTemplateInfo(const std::string& path, const KI_FileHeaderTexts& header,
                                  const TextLookup& text);

// Every file of the folder whose name ends in ".otm" (any letter case: templates are copied from
// other systems) and whose header says template, in byte order of the names. Files that cannot
// be read or are of another kind are left out; no folder gives none.
std::vector<BuilderListEntry> LoadTemplates(const std::filesystem::path& folder,
                                            const TextLookup& text);

} // namespace system_builder
