// The saved-file container: the one way the core reads and writes its XML files. It binds a path,
// hides the file cipher and the temporary files, and keeps the file's FileInfo header.
#pragma once

#include "KVT_Export.h"
#include "services/files/KP_SystemProgramSchema.h"
#include "services/files/KS_FileHeader.h"
#include "services/xml/TagTree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class KS_TempFile;

// One line of the formatted file information that the GUI shows beside a file list.
struct FORMATED_FILE_INFO_LINE {
    std::int32_t column = 0; // 0 the label column, 1 the value column
    std::string style;       // "s", "S" or empty
    std::uint32_t word = 0;
    std::string text;
    std::uint32_t value = 0;
    double number = 0.0;
};

// The namespace written into the root of every file the container writes; readers ignore it.
KVT_CORE_API extern const char kKvtFileNamespace[];

// The file-information schema: the rows KVT_File and FileInfo, ending with an empty-name row.
KVT_CORE_API const TAG_TYPE_T* GetFileInfoTypeTable();

// Receives a warning meant for the user (caption, text). The GUI sets one that shows the text on
// its own thread; a hook may be called from any thread.
using KS_WarningHook = std::function<void(const std::string& caption, const std::string& text)>;

class KVT_CORE_API KS_FileInfo {
public:
    KS_FileInfo();
    // Closes the file; after writing, that is when the content reaches the path.
    virtual ~KS_FileInfo();
    // A copy takes the path, the header and the flags but none of the open streams: the one
    // that closes a written file must be the one that wrote it.
    KS_FileInfo(const KS_FileInfo& other);
    KS_FileInfo& operator=(const KS_FileInfo& other);

    // Closes whatever is open and binds the path; Name becomes the path's last component.
    void SetFile(std::string path);
    const std::string& GetPath() const { return m_path; }

    // Opens the path for reading: a plain name as it is, any other name deciphered into memory.
    // False when the path cannot be opened or deciphered.
    bool OpenForRead();
    // Starts a new temporary file that the next WriteTagTree fills and CloseFile saves.
    bool OpenForWrite();
    // Parses the open stream into the tree, whose dictionary holds every schema of the file.
    bool ReadTagTree(TAG_TREE* tree, std::uint16_t* nodeCount = nullptr);
    // Stamps the write date, puts the namespace and the header into the tree and writes it.
    bool WriteTagTree(TAG_TREE* tree, std::uint16_t* nodeCount = nullptr);
    // Closes the streams. After writing, saves what the last WriteTagTree wrote into the path
    // (enciphered unless the name is plain) and replaces the old file only when every step
    // succeeded; false, with the old file untouched, otherwise.
    bool CloseFile();
    bool FileIsOpen() const;
    // The open stream, or none; valid until the container is closed or written again.
    std::iostream* GetFileHandle();
    // A scratch file in the temporary folder that vanishes when closed; none when it cannot be
    // made.
    static std::unique_ptr<KS_TempFile> TmpFile();

    // The header's fields, read from the path first when the header is not read yet; empty
    // when it cannot be read.
    void GetName(std::string& name);
    void GetDescription(std::string& description);
    void GetUserData(std::string& user0, std::string& user1, std::string& user2,
                     std::string& user3);
    void GetWriteInfo(std::string& writeName, std::string& writeDate);
    // FileType and FileVariant; 0 and 0 when the header cannot be read.
    void GetFileFormat(KVT_FILE_TYPE& type, int& variant);
    // The versions as stored, without reading the header.
    void GetVersions(std::uint32_t& major, std::uint32_t& minor) const;
    bool GetFileInfo(FILE_INFO_DATA& header) const;

    // Setters of the header that the next write stores; texts longer than 127 are cut.
    bool SetFileInfo(const FILE_INFO_DATA& header);
    void SetFileFormat(KVT_FILE_TYPE type, int variant);
    void SetName(std::string name);
    void SetDescription(std::string description);
    void SetWriteInfo(std::string writeName);
    void SetUserData(std::string user0, std::string user1, std::string user2, std::string user3);
    // WriteDate = the local time as "Www Mmm dd hh:mm:ss yyyy" and a line feed.
    void UpdateWriteInfo();

    // Reads the header of the file at the path and builds the formatted lines from it; false,
    // with the earlier lines kept, when the file or its header cannot be read.
    bool CreateFormatedFileInfo(std::string path);
    bool GetFormatedFileInfoLine(int index, FORMATED_FILE_INFO_LINE& line) const;

    // Opens for reading and deciphers the content once more (module definitions).
    bool DecryptModDef();

    // Gives an empty tree its root KVT_File and that root's first child FileInfo.
    static bool AddFileInfoNodes(TAG_TREE* tree);
    static bool AddFileInfoTypeTableEntries(TAG_TREE* tree);

    // Plain names are read and written without the cipher: the first occurrence of ".xpr",
    // ".o4tq", ".xmd" or ".XMD" in the path stands at its very end.
    static bool IsPlainName(const std::string& path);
    // Development databases (".xmd", ".XMD") are plain module-definition files.
    static bool IsDevelopmentDatabaseName(const std::string& path);

    // Sets who is told, once per process, that development databases are in use; an empty
    // hook restores the default, which logs the warning.
    static void SetWarningHook(KS_WarningHook hook);

private:
    friend class KS_FileInfoPeer;

    // Whether the process has given the development-database warning.
    static std::atomic<bool> s_developmentWarningGiven;

    static bool FindFileInfoNode(TAG_TREE* tree, TAG_NODE_T** node);
    static void SetFileNamespace(TAG_TREE* tree, const std::string& nameSpace);
    static void ClearFileInfo(FILE_INFO_DATA& header);
    static void WarnDevelopmentDatabaseOnce();
    bool GetFileInfo(TAG_TREE* tree);
    bool SetFileInfo(TAG_TREE* tree);
    bool ReadFileInfo();
    bool ReadHeaderTree(TAG_TREE* tree, uint16_t nodeLimit);
    void ReadProgramProperties();
    bool OpenStreamForRead();
    bool StartWriteStream();
    bool SaveToPath();
    void CloseStreams();
    void KeepDeciphered(std::string plain);
    bool EnsureHeader();

    std::unique_ptr<std::fstream> m_plainFile;       // the path itself, read as it is
    std::unique_ptr<std::stringstream> m_deciphered; // deciphered content, held in memory
    std::unique_ptr<KS_TempFile> m_temporary;        // the content being written
    std::iostream* m_stream = nullptr;               // whichever of the three is open
    std::string m_path;
    bool m_writeMode = false;
    bool m_writeFailed = false; // the last WriteTagTree failed: nothing may reach the path
    bool m_headerRead = false;
    PROGRAM_PROPERTIES m_programProperties{};
    bool m_headerOnlyRead = false;
    std::vector<FORMATED_FILE_INFO_LINE> m_formattedLines;
    FILE_INFO_DATA m_header{};
};
