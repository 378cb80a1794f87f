// What the update dialog offers and what its download writes: one row for the program as a whole
// and one per data file, their texts and order, the user's checks, and the list of downloads the
// updater reads. No wx: the dialog is a thin shell over this, and tests use it without a display.
#pragma once

#include "update/UpdateList.h"
#include "update/UpdateTargets.h"
#include "update/UpdateVersions.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The words the rows are made of; the program gives each its interface text.
enum class UpdateRowText {
    kNotInstalled,
    kDatabaseFor,
    kProgrammeTemplate,
    kGenericStrings,
    kCommonStrings,
    kFor,
    kApplication,
    kPlugIn,
    kSystemTemplate,
};

// Interface texts, database names and language names, from the text library and the facade in
// the program; a stand-in in tests. Every text is UTF-8.
class UpdateRowSources {
public:
    virtual ~UpdateRowSources() = default;
    virtual std::string Text(UpdateRowText text) = 0;
    // The module database's name of the module.
    virtual std::string DatabaseName(std::uint16_t moduleId) = 0;
    // The text library's name of the language its text files call "code"; none when it knows
    // no such language.
    virtual std::optional<std::string> LanguageName(const std::string& code) = 0;
};

// Where the downloads go, and whether the program's own files may be replaced by this user.
struct UpdateFolders {
    std::string orvaneDirectory;
    std::string sharedDataDirectory;
    std::string sharedFilesPath;
    // The preference "LanguageName": rows of the current language come before the other texts.
    std::string languageName;
    // False for a system-wide install, which only the package manager updates.
    bool programFolderWritable = false;
};

// True when the user (this process's, unless given) may replace the program files in the folder:
// not root, whose updater would run with every right; the folder not root's, which makes it the
// package manager's; and a file can be created and renamed there. The probe file is removed again.
bool CanReplaceFilesIn(const std::string& folder, uid_t user = geteuid());
// Whether a file can be created and renamed in the folder (the probe CanReplaceFilesIn ends
// with); the probe file is removed again.
bool CanCreateAndRenameIn(const std::string& folder);

struct UpdateRow {
    // The number of the program's row; data rows carry their update's place in the data list.
    static constexpr std::uint32_t kApplication = 0xFFFFFFFF;

    std::string text;
    std::string oldVersion;
    std::string newVersion;
    std::uint32_t number = kApplication;
    bool checked = false;

    bool IsApplication() const { return number == kApplication; }
};

// The row text of a data file, by its extension.
std::string DescribeFile(const UpdateResult& update, UpdateRowSources& sources);

// The rows' order: the program's row, then module databases, then rows of the current language,
// then the rest; inside each group the texts byte by byte. Negative, 0 or positive.
int CompareRows(const UpdateRow& a, const UpdateRow& b, const std::string& databaseText,
                const std::string& languageName);

class UpdateChoice {
public:
    // Rows whose files would land outside the installation's folders are not offered; each is
    // logged with its reason.
    UpdateChoice(UpdateLists updates, UpdateFolders folders, UpdateRowSources& sources,
                 const UpdateLog& log);

    // In display order.
    const std::vector<UpdateRow>& Rows() const { return m_rows; }
    // Switches the row's check over.
    void Toggle(std::size_t row);
    void SetChecked(std::size_t row, bool checked);
    void CheckAll();
    bool AnyChecked() const;
    bool ApplicationChecked() const;
    // Program updates exist but this install's folder is not the user's to write: the package
    // manager brings them.
    bool ProgramUpdatesLeftToPackageManager() const;

    // The downloads of the checked rows, in row order: every program file for the program's row,
    // the row's file for a data row.
    std::vector<UpdateListEntry> Downloads() const;

private:
    void AddDataRows(UpdateRowSources& sources, const UpdateLog& log);
    void AddApplicationRow(UpdateRowSources& sources, const UpdateLog& log);

    UpdateLists m_updates;
    UpdateFolders m_folders;
    UpdateRoots m_roots;
    // Per update, its download, made and checked once.
    std::vector<UpdateListEntry> m_programDownloads;
    std::vector<std::optional<UpdateListEntry>> m_dataDownloads;
    std::vector<UpdateRow> m_rows;
};
