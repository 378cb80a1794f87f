/*
 * Builds two maps of installed versions, one for program binaries and one for data files, by
 * listing folders, reading a version from each candidate and inserting a record under a name.
 * Binaries and plug-ins give the version through their version record, saved XML files through a
 * header inside the enciphered text, and module databases and text files through the core's own
 * lists. The folder walks share one sorted listing that turns a folder which cannot be opened into
 * an empty one, so a missing folder shortens the result without failing the survey.
 */
#include "LocalVersions.h"

#include "UpdateAnswer.h"

#include "base/PrefsCipher.h"
#include "version/FileVersionInfo.h"
#include "version/VersionText.h"

#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/files/KS_Librarian.h"

#include <tinyxml2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class EntryKind { kFile, kFolder };

// The names of the folder's regular files or real folders, sorted so that every survey lists
// the same way. A symbolic link to a folder is never a folder here: following one could loop.
std::vector<std::string> SortedEntries(const std::string& folder, EntryKind kind) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that is missing or cannot be opened gives no names, which callers cannot tell from
    // an empty one.
    if (error) {
        return names;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code typeError;
        // The file test follows symbolic links, so a link to a regular file is listed here;
        // IsProgramFile drops such links for the program folder. An entry whose type cannot be
        // read is left out.
        const bool wanted = kind == EntryKind::kFile
                                ? entry.is_regular_file(typeError)
                                : entry.is_directory(typeError) && !entry.is_symlink(typeError);
        if (wanted) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An ELF file that is executable or named as a shared library. A file whose first bytes cannot
// be read counts when its name or mode says so: it may be a damaged program file.
bool IsProgramFile(const std::string& path, const std::string& name) {
    struct stat status {};
    // lstat looks at the link itself, so a library and the links beside it that point to it are
    // not counted as several files.
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // One execute bit of the three is enough. A text file with mode 0644 stops here, while a
    // shared library with that mode goes on because of its name.
    if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 && !IsSharedLibraryName(name)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return true;
    }
    char magic[4] = {};
    // The literal is in two parts because E is a hexadecimal digit: written as one, the escape
    // would take it in as part of the number.
    return file.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "\x7f"
                                                                                      "ELF";
}

bool IsBuildTreeBin(const std::string& folder) {
    std::error_code error;
    return fs::exists(fs::path(folder).parent_path() / "CMakeCache.txt", error);
}

// The record's "FileVersion", logged with the name as found; false when the file has none.
bool ReadBinaryVersion(const std::string& path, const std::string& foundName,
                       UpdateCheckSteps& steps, FileVersionInfo& info, VersionNumbers& version) {
    try {
        // A failed load ends here before anything is logged or the version is touched; each caller
        // decides whether that means a question or a silent skip.
        info.Load(path);
    } catch (const FileVersionError&) {
        return false;
    }
    const std::string text = info.QueryString("FileVersion");
    steps.Log(foundName + ": " + text + "\n");
    version = ReadVersionText(text);
    return true;
}

// The service names a module database by its file name. A header name without an extension
// takes the file's; a development database's header names the plain file, the service the
// enciphered one.
std::string DatabaseName(std::string name, const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    // The extension is added first so that the replacement below also sees it: the header name
    // "mods" in the file "mods.xmd" becomes "mods.xmd" and then "mods.xmkv".
    if (name.find('.') == std::string::npos && dot != std::string::npos) {
        name += fileName.substr(dot);
    }
    const std::size_t xmd = name.find("xmd");
    if (xmd != std::string::npos && name.find("xmkv") == std::string::npos) {
        name.replace(xmd, 3, "xmkv");
    }
    return name;
}

// "0x" and a hexadecimal number kept in 16 bits; any other text leaves 0.
std::int16_t ReadHexVersion(const char* text) {
    if (std::string_view(text).substr(0, 2) != "0x") {
        return 0;
    }
    // Only the low 16 bits are kept, then read as signed: "0x0102" gives 258, "0x10002" gives 2
    // and "0xFFFF" gives -1. Parsing stops at the first character that is no hexadecimal digit.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(std::strtoul(text + 2, nullptr, 16)));
}

} // namespace

void CoreDataFileSources::ForEachModuleDatabase(const ModuleDatabaseVisit& visit) {
    KS_LibraryIterator files;
    files.SetFileType(KVT_FILE_MODULE_DATABASE);
    for (files.First(); !files.IsDone(); files.Next()) {
        KS_FileInfo file;
        files.Get(&file);
        std::string name;
        file.GetName(name);
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        file.GetVersions(major, minor);
        visit(name, fs::path(file.GetPath()).filename().string(), major, minor);
    }
}

void CoreDataFileSources::ForEachTextFile(const TextFileVisit& visit) {
    // Without a resource instance no text file is visited, and the survey goes on with its other
    // sources.
    if (KD_Resource* resource = CSingleton<KD_Resource>::Instance()) {
        resource->ForEachDBVersion(visit);
    }
}

// The sources are held by reference and must outlive the survey; the folders are its own copy.
LocalVersionSurvey::LocalVersionSurvey(SurveyFolders folders, DataFileSources& sources)
    : m_folders(std::move(folders)), m_sources(sources) {}

bool LocalVersionSurvey::GetLocalExecVersions(VersionMap& programs, UpdateCheckSteps& steps) {
    steps.Log("----- GetLocalExecVersions called  -----\n");
    const bool onlyRecorded = IsBuildTreeBin(m_folders.programFolder);
    for (const std::string& name : SortedEntries(m_folders.programFolder, EntryKind::kFile)) {
        const std::string path = m_folders.programFolder + "/" + name;
        if (!IsProgramFile(path, name)) {
            continue;
        }
        FileVersionInfo info;
        VersionNumbers version;
        if (!ReadBinaryVersion(path, name, steps, info, version)) {
            // In a build tree the question is skipped by the short circuit, so a tool without a
            // record is passed over silently. Elsewhere a refusal ends the walk at once, and the
            // remaining files are not read.
            if (!onlyRecorded && !steps.AskContinueWithoutVersion(name)) {
                return false;
            }
            continue;
        }
        // A file is known by the name it was built under, whatever it is called on disk.
        std::string originalName = info.QueryString("OriginalFilename");
        InsertVersion(programs, {originalName.empty() ? name : std::move(originalName), version, "",
                                 "", std::nullopt, std::nullopt});
    }
    return true;
}

bool LocalVersionSurvey::GetLocalDBVersions(VersionMap& databases, UpdateCheckSteps& steps) {
    m_sources.ForEachModuleDatabase([&databases](const std::string& headerName,
                                                 const std::string& fileName, std::uint32_t major,
                                                 std::uint32_t minor) {
        UpdateVersionRecord record;
        record.name = DatabaseName(headerName, fileName);
        // The header's 32-bit numbers are narrowed to 16 bits, so 65537 would become 1. The third
        // number has no source here and is 0.
        record.version = {static_cast<std::int16_t>(major), static_cast<std::int16_t>(minor), 0};
        InsertVersion(databases, std::move(record));
    });
    m_sources.ForEachTextFile(
        [&databases](const std::string& fileName, std::int16_t major, std::int16_t minor) {
            UpdateVersionRecord record;
            record.name = fileName;
            record.version = {major, minor, 0};
            InsertVersion(databases, std::move(record));
        });
    const std::string plugInFolder = m_folders.sharedDataFolder + "/Plug Ins";
    for (const std::string& name : SortedEntries(plugInFolder, EntryKind::kFile)) {
        // This match is case-sensitive, unlike the one in ScanFolder: "A.O6P" is not taken as a
        // plug-in.
        if (!name.ends_with(".o6p")) {
            continue;
        }
        FileVersionInfo info;
        UpdateVersionRecord record;
        // A plug-in without a readable record is skipped without asking the user, unlike a program
        // file, which is why this survey has no way to be stopped.
        if (ReadBinaryVersion(plugInFolder + "/" + name, name, steps, info, record.version)) {
            record.name = name;
            InsertVersion(databases, std::move(record));
        }
    }
    ScanFolder(m_folders.sharedDataFolder + "/System Builder", "otm", databases);
    ScanFolder(m_folders.sharedFilesPath, "opr", databases);
    return true;
}

void LocalVersionSurvey::ScanFolder(const std::string& folder, const std::string& extension,
                                    VersionMap& map) {
    // The dot belongs to the ending, so with "otm" the name "Room.OTM" matches and "roomotm" does
    // not.
    const std::string ending = "." + ToLowerCopy(extension);
    for (const std::string& name : SortedEntries(folder, EntryKind::kFile)) {
        UpdateVersionRecord record;
        // The name is tested first, so only files with the right ending are opened and deciphered.
        // One that cannot be read is left out, and the scan continues.
        if (ToLowerCopy(name).ends_with(ending) &&
            ReadLocalXmlVersion(folder + "/" + name, record)) {
            record.name = name;
            InsertVersion(map, std::move(record));
        }
    }
    for (const std::string& name : SortedEntries(folder, EntryKind::kFolder)) {
        if (name.front() != '.') {
            // The sub-folder's files go into the same map under their bare names, so equal names
            // from different levels meet there.
            ScanFolder(folder + "/" + name, extension, map);
        }
    }
}

bool LocalVersionSurvey::ReadLocalXmlVersion(const std::string& path, UpdateVersionRecord& record) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (!ReadEncipheredFile(file, bytes)) {
        return false;
    }
    tinyxml2::XMLDocument document;
    // The length is passed because the deciphered bytes are not ended by a zero.
    if (document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
        tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    // The header is found by position, not by name: whatever element comes first under the root is
    // taken.
    const tinyxml2::XMLElement* header = root != nullptr ? root->FirstChildElement() : nullptr;
    if (header == nullptr) {
        return false;
    }
    const char* major = header->Attribute("MajorVersion");
    const char* minor = header->Attribute("MinorVersion");
    if (major == nullptr || minor == nullptr) {
        return false;
    }
    // A missing attribute has already failed the read, but a malformed one only becomes 0:
    // "0x0003" and "7" give the version 3, 0, 0.
    record.version = {ReadHexVersion(major), ReadHexVersion(minor), 0};
    return true;
}
