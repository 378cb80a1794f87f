// The survey of installed versions: the program's own binaries into the program map, and the
// data files the service can also deliver (module databases, text files, plug-ins, system-builder
// templates, saved programs) into the database map. Runs on the update-check thread.
#pragma once

#include "UpdateCheckSteps.h"
#include "UpdateVersions.h"

#include <cstdint>
#include <functional>
#include <string>

// The three folders the survey reads, taken from the preferences on the GUI thread before the
// check starts.
struct SurveyFolders {
    std::string programFolder;    // "OrvaneDirectory"
    std::string sharedDataFolder; // "SharedDataDirectory": "Plug Ins", "System Builder"
    std::string sharedFilesPath;  // "SharedFilesPath": saved programs
};

// The core's two lists of data files. Each walk runs whole under the lock that the GUI thread's
// use of the same service takes, so neither thread sees the other's half-done walk.
class DataFileSources {
public:
    using ModuleDatabaseVisit =
        std::function<void(const std::string& headerName, const std::string& fileName,
                           std::uint32_t major, std::uint32_t minor)>;
    using TextFileVisit =
        std::function<void(const std::string& fileName, std::int16_t major, std::int16_t minor)>;

    virtual ~DataFileSources() = default;
    // Every module database of the librarian's folder: its header's name, its file name (without
    // folder) and its header's versions.
    virtual void ForEachModuleDatabase(const ModuleDatabaseVisit& visit) = 0;
    // Every text file the text binding has registered.
    virtual void ForEachTextFile(const TextFileVisit& visit) = 0;
};

// The sources of the running program: the librarian's iterator and the core's text binding.
class CoreDataFileSources : public DataFileSources {
public:
    void ForEachModuleDatabase(const ModuleDatabaseVisit& visit) override;
    void ForEachTextFile(const TextFileVisit& visit) override;
};

class LocalVersionSurvey {
public:
    LocalVersionSurvey(SurveyFolders folders, DataFileSources& sources);

    // The program folder's executables and shared libraries (ELF files, symbolic links not
    // followed), each under its record's "OriginalFilename". A file without a readable record
    // asks text 118 through the steps: No stops the survey (false, the map keeps what it has),
    // Yes skips the file. In a build tree's bin folder (its parent holds CMakeCache.txt) only
    // files that carry a record count: the tools and tests beside the program carry none.
    bool GetLocalExecVersions(VersionMap& programs, UpdateCheckSteps& steps);

    // Module databases under their header's name (with the file's extension when the name has
    // none; "xmd" in it, without "xmkv", becomes "xmkv"), text files,
    // plug-ins with a record ("Plug Ins/*.o6p"), system-builder templates ("System Builder",
    // "otm") and saved programs ("SharedFilesPath", "opr"). Always true.
    bool GetLocalDBVersions(VersionMap& databases, UpdateCheckSteps& steps);

    // Adds the versions of the folder's files with the extension (in any letter case, as the
    // librarian lists saved files), then of its sub-folders' (names not starting with "."), each
    // level in sorted order; a file name met twice keeps its first record. Symbolic links to
    // folders are not followed, so a loop ends.
    static void ScanFolder(const std::string& folder, const std::string& extension,
                           VersionMap& map);

    // The major and minor versions ("0x" and up to four hexadecimal digits; anything else is 0)
    // of the header of one enciphered saved file: the first child element of its root. Third
    // becomes 0. False when the file cannot be read or deciphered, is no XML, has no header or
    // the header lacks either version.
    static bool ReadLocalXmlVersion(const std::string& path, UpdateVersionRecord& record);

private:
    SurveyFolders m_folders;
    DataFileSources& m_sources;
};
