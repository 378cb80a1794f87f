/*
 * Turns the found updates into the rows a user picks from, and the picked rows into the list of
 * files to download. The constructor does the work once: it gathers the allowed root folders,
 * checks where the files would land, adds a row for a database file and a single row for the whole
 * program, then sorts. The download entries are kept apart from the rows, and a data row points to
 * its entry by number, so sorting and checking leave the entries alone. Two free functions tell a
 * caller whether files in a folder can be replaced.
 */
#include "update/UpdateChoice.h"

#include "update/UpdateTargets.h"
#include "version/VersionText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's own executable: its update gives the program's row its versions.
constexpr const char* kProgramName = "Orvane6";
// Matched against the hexadecimal number at the start of a text file's name, as in
// "0001_abc.orkv".
constexpr std::uint16_t kCommonTextsModule = 0x0001;

// The third number is left out, so 2.4.7 shows as "v2.4"; the program's row shows all three.
std::string DataVersionText(const VersionNumbers& version) {
    char text[32];
    std::snprintf(text, sizeof text, "v%d.%d", version.major, version.minor);
    return text;
}

std::string ProgramVersionText(const VersionNumbers& version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", version.major, version.minor, version.third);
    return text;
}

// Up to four hexadecimal digits at the start of the text; 0 when there is none.
std::uint16_t LeadingModuleId(std::string_view text) {
    // from_chars leaves id untouched when no digit stands first, hence the 0. Four digits reach at
    // most FFFF, so the value fits; "0100.xmkv" gives 0x0100.
    std::uint16_t id = 0;
    std::from_chars(text.data(), text.data() + std::min<std::size_t>(text.size(), 4), id, 16);
    return id;
}

// Database files are named "MDF0100.xmkv" as often as "mdf0100.xmkv": the prefix is matched in
// any case, or every such row would name database 0.
std::uint16_t DatabaseModuleId(const std::string& name) {
    if (ToLowerCopy(std::string_view(name).substr(0, 3)) != "mdf") {
        return 0;
    }
    return LeadingModuleId(std::string_view(name).substr(3));
}

// The language part of a text file's name: the three characters after the first "_", else the
// first three.
std::string LanguageCode(const std::string& name) {
    const std::size_t underscore = name.find('_');
    return underscore == std::string::npos ? name.substr(0, 3) : name.substr(underscore + 1, 3);
}

// The generic strings are told by the start of the name, before a number is read from it.
// Otherwise "0100_abc.orkv" gives the code "abc" and the module 0x0100, and the row reads as the
// language, the linking text and that database's name. A code without a known language name stands
// for itself.
std::string DescribeTextFile(const std::string& name, UpdateRowSources& sources) {
    const std::string code = LanguageCode(name);
    const std::string language = sources.LanguageName(code).value_or(code);
    if (name.rfind("Orv5Res", 0) == 0) {
        return language + " " + sources.Text(UpdateRowText::kGenericStrings);
    }
    const std::uint16_t moduleId = LeadingModuleId(name);
    if (moduleId == kCommonTextsModule) {
        return language + " " + sources.Text(UpdateRowText::kCommonStrings);
    }
    return language + " " + sources.Text(UpdateRowText::kFor) + " " +
           sources.DatabaseName(moduleId);
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The sort rank of a row: the application, then databases, then rows of the given language, then
// the rest. It is told from the displayed text, so databaseText must be the very text DescribeFile
// puts in front of a database.
int Group(const UpdateRow& row, const std::string& databaseText, const std::string& languageName) {
    if (row.IsApplication()) {
        return 0;
    }
    if (row.text.find(databaseText) != std::string::npos) {
        return 1;
    }
    // An empty name would be found in every text and pull all the remaining rows into this group.
    if (!languageName.empty() && row.text.find(languageName) != std::string::npos) {
        return 2;
    }
    return 3;
}

// The target of a file below the root; none, with the reason, when the network's sub-path or name
// would lead elsewhere.
std::optional<std::string> CheckedTarget(const std::string& root, std::string_view subPath,
                                         std::string_view name, const UpdateRoots& roots,
                                         std::string& reason) {
    if (!IsSafeSubPath(subPath)) {
        reason = "the sub-path \"" + std::string(subPath) + "\" is not allowed";
        return std::nullopt;
    }
    if (!IsSafeFileName(name)) {
        reason = "the name is not allowed";
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> target = BuildTarget(root, subPath, name, roots);
    if (!target) {
        reason = "the target lies outside the installation's folders";
        return std::nullopt;
    }
    return target->string();
}

UpdateListEntry EntryOf(const UpdateResult& update, std::string target) {
    UpdateListEntry entry;
    entry.url = update.downloadUrl;
    entry.target = std::move(target);
    entry.size = update.size;
    entry.sha256 = update.sha256;
    return entry;
}

} // namespace

// Refuses the root user and folders owned by root before it tries anything, so the probe file is
// written only in an existing folder with another owner. That owner need not be the user: the
// probe decides whether the folder can be written.
bool CanReplaceFilesIn(const std::string& folder, uid_t user) {
    struct stat status {};
    if (folder.empty() || user == 0 || ::stat(folder.c_str(), &status) != 0 || status.st_uid == 0) {
        return false;
    }
    return CanCreateAndRenameIn(folder);
}

bool CanCreateAndRenameIn(const std::string& folder) {
    std::string probe = folder + "/.orvane-write-probe-XXXXXX";
    // A real file is created and renamed because permission bits alone do not tell, for example,
    // of a read-only mount. mkstemp writes the name it chose back into probe.
    const int file = mkstemp(probe.data());
    if (file < 0) {
        return false;
    }
    close(file);
    const std::string renamed = probe + ".renamed";
    const bool renames = std::rename(probe.c_str(), renamed.c_str()) == 0;
    std::remove(renames ? renamed.c_str() : probe.c_str());
    return renames;
}

std::string DescribeFile(const UpdateResult& update, UpdateRowSources& sources) {
    // A name without a dot is taken whole as its extension, and case does not count:
    // "MDF0100.XMKV" is a database too.
    const std::size_t dot = update.name.rfind('.');
    const std::string extension =
        ToLowerCopy(dot == std::string::npos ? update.name : update.name.substr(dot + 1));
    if (extension == "xmkv") {
        return sources.Text(UpdateRowText::kDatabaseFor) + " " +
               sources.DatabaseName(DatabaseModuleId(update.name));
    }
    if (extension == "orkv") {
        return DescribeTextFile(update.name, sources);
    }
    if (extension == "opr") {
        return sources.Text(UpdateRowText::kProgrammeTemplate) + " " + update.name;
    }
    if (extension == "otm") {
        return sources.Text(UpdateRowText::kSystemTemplate) + " " + update.name;
    }
    if (extension == "o6p") {
        return sources.Text(UpdateRowText::kPlugIn) + " " + update.name;
    }
    return update.name;
}

int CompareRows(const UpdateRow& a, const UpdateRow& b, const std::string& databaseText,
                const std::string& languageName) {
    const int groupA = Group(a, databaseText, languageName);
    const int groupB = Group(b, databaseText, languageName);
    if (groupA != groupB) {
        return groupA < groupB ? -1 : 1;
    }
    // std::string compares as unsigned bytes.
    return a.text.compare(b.text);
}

UpdateChoice::UpdateChoice(UpdateLists updates, UpdateFolders folders, UpdateRowSources& sources,
                           const UpdateLog& log)
    : m_updates(std::move(updates)), m_folders(std::move(folders)) {
    // Filled before the rows are added, since CheckedTarget judges targets against these roots; an
    // empty folder setting gives no root.
    for (const std::string* root :
         {&m_folders.orvaneDirectory, &m_folders.sharedDataDirectory, &m_folders.sharedFilesPath}) {
        if (!root->empty()) {
            m_roots.emplace_back(*root);
        }
    }
    AddDataRows(sources, log);
    AddApplicationRow(sources, log);
    const std::string databaseText = sources.Text(UpdateRowText::kDatabaseFor);
    // The positions that Toggle and SetChecked take are those after this sort. Rows that compare
    // equal keep the order they were added in.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const UpdateRow& a, const UpdateRow& b) {
        return CompareRows(a, b, databaseText, m_folders.languageName) < 0;
    });
}

void UpdateChoice::AddDataRows(UpdateRowSources& sources, const UpdateLog& log) {
    for (std::uint32_t i = 0; i < m_updates.databases.size(); ++i) {
        const UpdateResult& update = m_updates.databases[i];
        // A saved program belongs with the user's programs whatever sub-path the service names.
        const bool savedProgram = EndsWith(update.name, "opr");
        std::string reason;
        const std::optional<std::string> target =
            savedProgram
                ? CheckedTarget(m_folders.sharedFilesPath, "", update.name, m_roots, reason)
                : CheckedTarget(m_folders.sharedDataDirectory, update.targetSubPath, update.name,
                                m_roots, reason);
        if (!target) {
            // The empty place keeps m_dataDownloads in step with m_updates.databases: with the
            // second of three files refused, the rows carry the numbers 0 and 2, and Downloads
            // still finds the third file at 2.
            m_dataDownloads.emplace_back();
            log("update of " + update.name + " not offered: " + reason + "\n");
            continue;
        }
        m_dataDownloads.push_back(EntryOf(update, *target));
        UpdateRow row;
        row.text = DescribeFile(update, sources);
        row.oldVersion = update.IsInstalled() ? DataVersionText(update.oldVersion)
                                              : sources.Text(UpdateRowText::kNotInstalled);
        row.newVersion = DataVersionText(update.newVersion);
        row.number = i;
        m_rows.push_back(std::move(row));
    }
}

void UpdateChoice::AddApplicationRow(UpdateRowSources& sources, const UpdateLog& log) {
    if (m_updates.programs.empty()) {
        return;
    }
    if (!m_folders.programFolderWritable) {
        log("program updates not offered: the program's folder is not the user's to write\n");
        return;
    }
    // The program's files are replaced together, so one file that may not go where it says keeps
    // them all back.
    for (const UpdateResult& update : m_updates.programs) {
        std::string reason;
        const std::optional<std::string> target = CheckedTarget(
            m_folders.orvaneDirectory, update.targetSubPath, update.name, m_roots, reason);
        if (!target) {
            log("program updates not offered: " + update.name + ": " + reason + "\n");
            m_programDownloads.clear();
            return;
        }
        m_programDownloads.push_back(EntryOf(update, *target));
    }
    // This one row stands for all the program's files. Its versions are those of the first update
    // whose name holds kProgramName, and are not set here when there is none.
    UpdateRow row;
    row.text = sources.Text(UpdateRowText::kApplication);
    const auto program = std::find_if(
        m_updates.programs.begin(), m_updates.programs.end(), [](const UpdateResult& update) {
            return update.name.find(kProgramName) != std::string::npos;
        });
    if (program != m_updates.programs.end()) {
        row.oldVersion = ProgramVersionText(program->oldVersion);
        row.newVersion = ProgramVersionText(program->newVersion);
    }
    m_rows.push_back(std::move(row));
}

// A row that does not exist makes at() throw std::out_of_range, here and in SetChecked.
void UpdateChoice::Toggle(std::size_t row) {
    m_rows.at(row).checked = !m_rows.at(row).checked;
}

void UpdateChoice::SetChecked(std::size_t row, bool checked) {
    m_rows.at(row).checked = checked;
}

void UpdateChoice::CheckAll() {
    for (UpdateRow& row : m_rows) {
        row.checked = true;
    }
}

bool UpdateChoice::AnyChecked() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const UpdateRow& row) { return row.checked; });
}

bool UpdateChoice::ApplicationChecked() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const UpdateRow& row) { return row.checked && row.IsApplication(); });
}

// True only when the folder is what holds the program's updates back; a file refused for its
// target does not count here.
bool UpdateChoice::ProgramUpdatesLeftToPackageManager() const {
    return !m_updates.programs.empty() && !m_folders.programFolderWritable;
}

// The files of the checked rows in row order, the program's files together where its row stands;
// empty when nothing is checked.
std::vector<UpdateListEntry> UpdateChoice::Downloads() const {
    std::vector<UpdateListEntry> downloads;
    for (const UpdateRow& row : m_rows) {
        if (!row.checked) {
            continue;
        }
        if (row.IsApplication()) {
            downloads.insert(downloads.end(), m_programDownloads.begin(), m_programDownloads.end());
        } else {
            // A data row is added only along with its entry, so the place at its number is never
            // empty.
            downloads.push_back(*m_dataDownloads.at(row.number));
        }
    }
    return downloads;
}
