// Where the system's data files live: one base folder, a sub-folder per file type, and the names
// of module-database and language files. KS_LibraryIterator lists the files of one type.
#pragma once

#include "KVT_Export.h"
#include "services/files/KS_FileInfo.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class KVT_CORE_API KS_Librarian {
public:
    // The base folder is the user's data folder: $XDG_DATA_HOME/Korvalt/Orvane 6, else
    // ~/.local/share/Korvalt/Orvane 6.
    KS_Librarian();
    ~KS_Librarian();
    KS_Librarian(const KS_Librarian&);
    KS_Librarian& operator=(const KS_Librarian&);

    std::string GetBaseDirectory() const;
    bool SetBaseDirectory(const std::string& folder);
    // The sub-folder name of the type; empty and false when the type has none.
    bool GetDirectory(KVT_FILE_TYPE type, std::string& folder) const;
    bool SetDirectory(KVT_FILE_TYPE type, const std::string& folder);
    // The base folder, "/" and the type's sub-folder; empty and false when the type has none.
    bool GetFullDirectory(KVT_FILE_TYPE type, std::string& folder) const;

    // Binds the container to the module definition of the module ID as a new module-database
    // file and opens it for writing.
    bool CreateNewModuleDefinition(std::uint16_t moduleId, KS_FileInfo* file);
    // Opens the module definition of the module ID for reading; the container stays open.
    bool GetExistingModuleDefinition(std::uint16_t moduleId, KS_FileInfo* file);
    // Opens the language file of the word for reading; true only when its header says it is a
    // language file.
    bool GetExistingStringDefinition(std::uint16_t languageWord, KS_FileInfo* file);

protected:
    // Types 3 and 4: the full folder, "/", the prefix, four lower-case hexadecimal digits and
    // the extension; other types: the four digits alone.
    bool MakeFilenameFromWord(KVT_FILE_TYPE type, std::uint16_t word, std::string& name) const;

private:
    // Points the container at the file named from the word; false for no container.
    bool BindFile(KVT_FILE_TYPE type, std::uint16_t word, KS_FileInfo* file) const;

    // The folders are set on the GUI thread while the update check's survey lists them.
    mutable std::mutex m_lock;
    std::string m_baseDirectory;
    std::map<std::uint16_t, std::string> m_directories;
};

// The files of one type in the librarian's folder, sorted by name.
class KVT_CORE_API KS_LibraryIterator {
public:
    KS_LibraryIterator();
    ~KS_LibraryIterator();
    KS_LibraryIterator(const KS_LibraryIterator&) = delete;
    KS_LibraryIterator& operator=(const KS_LibraryIterator&) = delete;

    // Chooses the type's folder and pattern; true when any file matches.
    bool SetFileType(KVT_FILE_TYPE type);
    void First();
    void Next();
    bool IsDone() const;
    // Points the container at the current file; nothing when the iterator is done.
    void Get(KS_FileInfo* file) const;

private:
    bool Search();

    bool m_done = true;
    std::string m_folder;
    std::string m_pattern;
    std::vector<std::string> m_found; // full paths of the last search
    std::size_t m_position = 0;
};
