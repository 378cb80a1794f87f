/*
 * Keeps the FileInfo header of one saved file and moves the file's content between its path and a
 * tag tree. For reading, the path is opened as it is or deciphered into memory, and ReadTagTree
 * fills the tree and picks the header out of it. For writing, OpenForWrite starts a scratch file,
 * WriteTagTree fills it, and CloseFile puts it in place of the file at the path. Whichever source
 * is open, the methods work through m_stream, which one of three owning members backs. Most
 * getters load the header on demand, while setters change just the copy in memory until a tree is
 * written.
 */
#include "services/files/KS_FileInfo.h"

#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_TempFile.h"
#include "services/xml/TagTreeIO.h"
#include "services/xml/TagTreeIter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

// The record is copied to and from the FileInfo node as raw bytes, so its layout is the block's
// layout: four 16-bit numbers and eight texts of 128 bytes make 8 + 1024 = 1032, and the last text
// starts at 1032 - 128 = 904.
static_assert(sizeof(FILE_INFO_DATA) == 1032);
static_assert(offsetof(FILE_INFO_DATA, User3) == 904);

const char kKvtFileNamespace[] = "http://korvalt.example/Orvane/KVT_File/14-08-01";

namespace {

constexpr const char* kFileInfoSource = "Lib/KVT_Core/KS_FileInfo";
constexpr const char* kTemporaryPrefix = "_orv5tmp";
constexpr const char* kWarningCaption = "Warning";
constexpr const char* kDevelopmentDatabaseWarning =
    "Unenciphered development module databases are in use. They must not be released or "
    "distributed outside Korvalt.";

// Cuts the text to the field, always leaving its terminating zero.
void CopyText(char (&field)[kFileInfoTextSize], std::string_view text) {
    // Clearing the whole field first keeps the rest of a longer earlier text out of the written
    // block, and supplies the terminating zero. A text of 200 characters keeps its first 127.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// The length is bounded by the field, so a text that fills all 128 bytes without a zero is still
// read within it.
std::string FieldText(const char (&field)[kFileInfoTextSize]) {
    return std::string(field, strnlen(field, sizeof field));
}

// The format attribute lets the compiler check the arguments of each call against its format
// string.
void Log(std::uint32_t typeBits, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(std::uint32_t typeBits, const char* format, ...) {
    KS_Log* log = CSingleton<KS_Log>::Instance();
    if (log == nullptr) {
        return;
    }
    char text[KS_Log::kBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // A message longer than the buffer is cut to fit; a negative length means that formatting
    // failed, and nothing is logged.
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length >= 0) {
        // The finished text goes through "%s" because it may hold a path, and a percent sign in it
        // must not be taken for a format again.
        log->Msg(kFileInfoSource, typeBits, "%s", text);
    }
}

// Looks at the first occurrence in the whole path, folders included. For ".xpr", "a.xpr" matches
// (1 + 4 = 5, the length), while "a.xpr.xpr" does not, as its first occurrence also ends at 5 but
// the length is 9.
bool EndsWithFirstOccurrence(const std::string& path, std::string_view suffix) {
    const std::size_t position = path.find(suffix);
    return position != std::string::npos && position + suffix.size() == path.size();
}

bool Rewind(std::iostream* stream) {
    if (stream == nullptr) {
        return false;
    }
    // A stream that was read to its end still carries its failure state, and seekg would fail on
    // it, so the state is cleared first.
    stream->clear();
    stream->seekg(0);
    return !stream->fail();
}

bool CopyStream(std::istream& from, std::ostream& to) {
    std::array<char, 65536> buffer;
    // The last, short read sets the failure state but still delivers bytes, so gcount decides
    // whether there is more to write. A stream of 70000 bytes arrives as 65536 and then 4464.
    while (from.read(buffer.data(), buffer.size()) || from.gcount() > 0) {
        if (!to.write(buffer.data(), from.gcount())) {
            return false;
        }
    }
    // The loop also ends on a broken read, so success needs the end of the stream to have been
    // reached. An empty stream counts as copied.
    return from.eof() && !from.bad() && to.good();
}

struct WarningHookHolder {
    std::mutex lock;
    KS_WarningHook hook;
};

// Built on first use, so a hook can be set even while other static objects are still being
// constructed.
WarningHookHolder& WarningHooks() {
    static WarningHookHolder holder;
    return holder;
}

const TAG_ATTRIB_T kKvtFileAttribs[] = {
    {"xmlns", &TagValType_Text128, "", 0},
    {"", nullptr, nullptr, 0},
};

const TAG_ATTRIB_T kFileInfoAttribs[] = {
    {"FileType", &TagValType_U16Dec, nullptr, offsetof(FILE_INFO_DATA, FileType)},
    {"FileVariant", &TagValType_U16Dec, nullptr, offsetof(FILE_INFO_DATA, FileVariant)},
    {"Name", &TagValType_Text128, nullptr, offsetof(FILE_INFO_DATA, Name)},
    {"Description", &TagValType_Text128, nullptr, offsetof(FILE_INFO_DATA, Description)},
    {"MajorVersion", &TagValType_U16Hex, nullptr, offsetof(FILE_INFO_DATA, MajorVersion)},
    {"MinorVersion", &TagValType_U16Hex, nullptr, offsetof(FILE_INFO_DATA, MinorVersion)},
    {"WriteName", &TagValType_Text128, nullptr, offsetof(FILE_INFO_DATA, WriteName)},
    {"WriteDate", &TagValType_Text128, nullptr, offsetof(FILE_INFO_DATA, WriteDate)},
    {"User0", &TagValType_Text128, "", offsetof(FILE_INFO_DATA, User0)},
    {"User1", &TagValType_Text128, "", offsetof(FILE_INFO_DATA, User1)},
    {"User2", &TagValType_Text128, "", offsetof(FILE_INFO_DATA, User2)},
    {"User3", &TagValType_Text128, "", offsetof(FILE_INFO_DATA, User3)},
    {"", nullptr, nullptr, 0},
};

// The root's block is nothing but its xmlns text, and the FileInfo block is the record itself,
// which is why whole blocks can be copied in GetFileInfo and SetFileInfo.
const TAG_TYPE_T kFileInfoTable[] = {
    {"KVT_File", kFileInfoTextSize, kKvtFileAttribs, TAG_CONTENT_NONE},
    {"FileInfo", sizeof(FILE_INFO_DATA), kFileInfoAttribs, TAG_CONTENT_NONE},
    {"", 0, nullptr, TAG_CONTENT_NONE},
};

} // namespace

const TAG_TYPE_T* GetFileInfoTypeTable() {
    return kFileInfoTable;
}

KS_FileInfo::KS_FileInfo() {
    ClearFileInfo(m_header);
}

// In write mode this still saves to the path, but the result is lost. A caller who needs to know
// whether the save worked calls CloseFile first.
KS_FileInfo::~KS_FileInfo() {
    CloseFile();
}

// Streams and write mode are left out, so two objects never share a scratch file or save the same
// content twice. The header and its read flag come along, and the copy can answer getters without
// opening the path.
KS_FileInfo::KS_FileInfo(const KS_FileInfo& other)
    : m_path(other.m_path), m_headerRead(other.m_headerRead),
      m_programProperties(other.m_programProperties), m_formattedLines(other.m_formattedLines),
      m_header(other.m_header) {}

KS_FileInfo& KS_FileInfo::operator=(const KS_FileInfo& other) {
    if (this != &other) {
        // Must come before the path is replaced: a pending write is saved here, and it belongs to
        // the old path.
        CloseFile();
        m_path = other.m_path;
        m_headerRead = other.m_headerRead;
        m_programProperties = other.m_programProperties;
        m_formattedLines = other.m_formattedLines;
        m_header = other.m_header;
    }
    return *this;
}

void KS_FileInfo::SetFile(std::string path) {
    // Closing first saves a pending write under the old path rather than the new one.
    CloseFile();
    m_path = std::move(path);
    const std::size_t separator = m_path.rfind('/');
    // The last part of the path becomes the default name: "/a/b.xpr" gives "b.xpr". It serves a
    // file about to be written; reading a header replaces it. The other header fields keep their
    // values.
    CopyText(m_header.Name, separator == std::string::npos ? m_path : m_path.substr(separator + 1));
}

// Decides for both reading and saving whether the cipher is used. Case counts: "a.xpr" is plain
// and "a.XPR" is not, whereas the development databases match in both spellings.
bool KS_FileInfo::IsPlainName(const std::string& path) {
    return EndsWithFirstOccurrence(path, ".xpr") || EndsWithFirstOccurrence(path, ".o4tq") ||
           IsDevelopmentDatabaseName(path);
}

bool KS_FileInfo::IsDevelopmentDatabaseName(const std::string& path) {
    return EndsWithFirstOccurrence(path, ".xmd") || EndsWithFirstOccurrence(path, ".XMD");
}

std::atomic<bool> KS_FileInfo::s_developmentWarningGiven{false};

void KS_FileInfo::SetWarningHook(KS_WarningHook hook) {
    WarningHookHolder& holder = WarningHooks();
    std::lock_guard<std::mutex> guard(holder.lock);
    holder.hook = std::move(hook);
}

void KS_FileInfo::WarnDevelopmentDatabaseOnce() {
    // The exchange reads and sets the flag in one step, so when two threads arrive together just
    // one goes on to warn. The flag is shared by all objects of the process.
    if (s_developmentWarningGiven.exchange(true)) {
        return;
    }
    KS_WarningHook hook;
    {
        WarningHookHolder& holder = WarningHooks();
        std::lock_guard<std::mutex> guard(holder.lock);
        // The hook is copied under the lock and called after it is released, so a hook that calls
        // SetWarningHook itself does not block on the mutex.
        hook = holder.hook;
    }
    // The core may run on the comms thread: it never shows anything itself.
    if (hook) {
        hook(kWarningCaption, kDevelopmentDatabaseWarning);
    } else {
        Log(KS_LogType::W, "%s: %s\n", kWarningCaption, kDevelopmentDatabaseWarning);
    }
}

std::unique_ptr<KS_TempFile> KS_FileInfo::TmpFile() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty()) {
        // Used when the system names no usable temporary folder.
        folder = "/tmp";
    }
    auto file = std::make_unique<KS_TempFile>();
    if (!file->CreateScratchIn(folder.string(), kTemporaryPrefix)) {
        return nullptr;
    }
    return file;
}

// m_stream only borrows from one of the three owners, so it is cleared along with them. A pointer
// obtained from GetFileHandle is dead after this.
void KS_FileInfo::CloseStreams() {
    m_stream = nullptr;
    m_plainFile.reset();
    m_deciphered.reset();
    m_temporary.reset();
}

// Deciphered content is read straight from memory: the files are small, and a temporary file
// would only cost a write and a read of every byte. The stream stands at its end, as after
// writing it; readers rewind it.
void KS_FileInfo::KeepDeciphered(std::string plain) {
    // The text is already held by this method, so the closing may destroy the very stream it was
    // deciphered from, as happens in DecryptModDef.
    CloseStreams();
    m_deciphered = std::make_unique<std::stringstream>(
        std::move(plain), std::ios::in | std::ios::out | std::ios::binary | std::ios::ate);
    m_deciphered->seekg(0, std::ios::end);
    m_stream = m_deciphered.get();
}

bool KS_FileInfo::OpenStreamForRead() {
    if (m_path.empty()) {
        return false;
    }
    // Held locally until the content is known to be usable. For an enciphered file it closes on
    // return, since the deciphered copy in memory takes its place.
    auto file = std::make_unique<std::fstream>(m_path, std::ios::in | std::ios::binary);
    if (!file->is_open()) {
        return false;
    }
    if (IsPlainName(m_path)) {
        if (IsDevelopmentDatabaseName(m_path)) {
            WarnDevelopmentDatabaseOnce();
        }
        m_plainFile = std::move(file);
        m_stream = m_plainFile.get();
        return true;
    }
    std::string plain;
    // On failure the part deciphered so far is dropped with the local string, and no stream is
    // set.
    if (!KS_FileCipher::DecipherStream(*file, plain)) {
        return false;
    }
    KeepDeciphered(std::move(plain));
    return true;
}

bool KS_FileInfo::OpenForRead() {
    // Closing also ends write mode and forgets the header.
    CloseFile();
    return OpenStreamForRead();
}

// Every write starts on a new scratch file, so nothing of an earlier, longer write is left
// behind the new content.
bool KS_FileInfo::StartWriteStream() {
    CloseStreams();
    m_temporary = TmpFile();
    if (m_temporary) {
        m_stream = &m_temporary->Stream();
    }
    return m_stream != nullptr;
}

bool KS_FileInfo::OpenForWrite() {
    if (m_stream != nullptr) {
        // If a write is still pending, its content is saved to the path before the new one begins.
        CloseFile();
    }
    if (!StartWriteStream()) {
        return false;
    }
    m_writeMode = true;
    m_writeFailed = false;
    // The header in memory now counts as the file's header, so getters return what the setters
    // stored instead of reading the path.
    m_headerRead = true;
    return true;
}

bool KS_FileInfo::ReadTagTree(TAG_TREE* tree, std::uint16_t* nodeCount) {
    // The stream may stand anywhere, at its end after deciphering or past the header after a
    // header read, so each read starts from the front.
    if (!Rewind(m_stream)) {
        Log(KS_LogType::E, "ReadTagTree: fseek() failed\n");
        return false;
    }
    if (tree == nullptr) {
        return false;
    }
    // Drops the nodes of an earlier read, so they cannot mix with the new ones.
    TagTree_FreeNodes(tree);
    if (!TagTree_Read(tree, static_cast<std::istream*>(m_stream), false)) {
        std::uint32_t code = 0;
        std::uint16_t line = 0;
        const char* text = nullptr;
        TagTree_GetErrorInfo(tree, &code, &line, &text);
        if (code != 0) {
            std::uint16_t nodes = 0;
            TagTree_GetNodesRead(tree, &nodes);
            char badTag[kTagLineSize] = {};
            TagTree_GetBadTagName(tree, badTag, sizeof badTag);
            Log(KS_LogType::I, "ReadTagTree: error %d @ line %u after %u nodes from %s\n",
                static_cast<int>(code), static_cast<unsigned>(line), static_cast<unsigned>(nodes),
                m_path.c_str());
            Log(KS_LogType::I, "ReadTagTree: error type %s\n", text == nullptr ? "" : text);
            Log(KS_LogType::I, "ReadTagTree: error tag <%s>\n", badTag);
        }
        return false;
    }
    std::uint16_t total = 0;
    TagTree_GetTotalNodesRead(tree, &total);
    if (nodeCount != nullptr) {
        *nodeCount = total;
    }
    Log(m_headerOnlyRead ? KS_LogType::T : KS_LogType::I, "ReadTagTree: read %d nodes from %s\n",
        static_cast<int>(total), m_path.c_str());
    // The result is not passed on: a tree without a FileInfo element still counts as read, and the
    // header is then left cleared.
    GetFileInfo(tree);
    return true;
}

bool KS_FileInfo::WriteTagTree(TAG_TREE* tree, std::uint16_t* nodeCount) {
    // Stamps the date into the header in memory before the checks, so it changes even when the
    // write is refused.
    UpdateWriteInfo();
    // StartWriteStream stands last because it discards the current stream; a missing tree or wrong
    // mode is turned down before that happens.
    if (tree == nullptr || !m_writeMode || !StartWriteStream()) {
        // In write mode the failure is remembered, which keeps CloseFile from replacing the old
        // file. Outside write mode there is no save to hold back.
        m_writeFailed = m_writeMode;
        Log(KS_LogType::E, "WriteTagTree: fseek() failed\n");
        return false;
    }
    // Both calls change the caller's tree, and they fill nodes that already exist rather than
    // creating them. A new tree gets its KVT_File and FileInfo nodes from AddFileInfoNodes
    // beforehand.
    SetFileNamespace(tree, kKvtFileNamespace);
    SetFileInfo(tree);
    bool written = TagTree_Write(tree, "", static_cast<std::ostream*>(m_stream));
    // Bytes may still sit in the stream's buffer, so a full disk can show up only at the flush;
    // without it the write would pass as complete.
    written = written && m_stream->flush().good();
    std::uint16_t nodes = 0;
    TagTree_GetNodesWritten(tree, &nodes);
    if (!written) {
        m_writeFailed = true;
        Log(KS_LogType::E, "WriteTagTree: failed after %u nodes to %s\n",
            static_cast<unsigned>(nodes), m_path.c_str());
        return false;
    }
    // A good write lifts an earlier failure, so a caller may try again before closing.
    m_writeFailed = false;
    if (nodeCount != nullptr) {
        *nodeCount = nodes;
    }
    Log(KS_LogType::I, "WriteTagTree: wrote %d nodes to %s\n", static_cast<int>(nodes),
        m_path.c_str());
    return true;
}

// The new content goes into a temporary file beside the file the path names (its links
// followed), synced, and is renamed over it only when every step succeeded. A read-only file,
// or one that is no regular file, is not replaced; on any failure the old file stays as it was.
bool KS_FileInfo::SaveToPath() {
    // The scratch file stands at its end after writing and is read from the front here.
    if (m_writeFailed || !Rewind(m_stream)) {
        return false;
    }
    KS_TempFile target;
    bool saved = target.CreateFor(m_path);
    if (saved) {
        // A plain name is read back without the cipher, so it is saved without it.
        saved = IsPlainName(m_path) ? CopyStream(*m_stream, target.Stream())
                                    : AESBlockEncryptFile(m_stream, &target.Stream());
        saved = saved && target.Commit();
    }
    // Failures the temporary file recorded are logged; any other shows only in the result.
    if (!saved && target.LastFailure() != KS_TempFile::Failure::None) {
        Log(KS_LogType::E, "CloseFile: cannot save %s: %s\n", m_path.c_str(),
            target.FailureText().c_str());
    }
    return saved;
}

// Returns true when there was nothing to save. Write mode ends even if the save fails, so the
// scratch content is gone afterwards and a second call returns true.
bool KS_FileInfo::CloseFile() {
    bool saved = true;
    if (m_writeMode) {
        // Comes before CloseStreams, which destroys the scratch file that is being saved.
        saved = SaveToPath();
    }
    m_writeMode = false;
    m_writeFailed = false;
    CloseStreams();
    // The header values stay in memory but no longer count as read, so the next getter loads them
    // from the path.
    m_headerRead = false;
    return saved;
}

bool KS_FileInfo::FileIsOpen() const {
    return m_stream != nullptr;
}

std::iostream* KS_FileInfo::GetFileHandle() {
    return m_stream;
}

// Loads the header at the first need. This can open the path, and the stream then stays open until
// the file is closed.
bool KS_FileInfo::EnsureHeader() {
    return m_headerRead || ReadFileInfo();
}

void KS_FileInfo::GetName(std::string& name) {
    name.clear();
    if (EnsureHeader()) {
        name = FieldText(m_header.Name);
    }
}

void KS_FileInfo::GetDescription(std::string& description) {
    description.clear();
    if (EnsureHeader()) {
        description = FieldText(m_header.Description);
    }
}

void KS_FileInfo::GetUserData(std::string& user0, std::string& user1, std::string& user2,
                              std::string& user3) {
    user0.clear();
    user1.clear();
    user2.clear();
    user3.clear();
    if (EnsureHeader()) {
        user0 = FieldText(m_header.User0);
        user1 = FieldText(m_header.User1);
        user2 = FieldText(m_header.User2);
        user3 = FieldText(m_header.User3);
    }
}

void KS_FileInfo::GetWriteInfo(std::string& writeName, std::string& writeDate) {
    writeName.clear();
    writeDate.clear();
    if (EnsureHeader()) {
        writeName = FieldText(m_header.WriteName);
        writeDate = FieldText(m_header.WriteDate);
    }
}

// The number is cast as it was read, so the type may be none of the listed kinds. Without a header
// the result is KVT_FILE_NONE and 0.
void KS_FileInfo::GetFileFormat(KVT_FILE_TYPE& type, int& variant) {
    type = KVT_FILE_NONE;
    variant = 0;
    if (EnsureHeader()) {
        type = static_cast<KVT_FILE_TYPE>(m_header.FileType);
        variant = m_header.FileVariant;
    }
}

// Unlike the getters above, this does not load the header: the versions are 0 until a header was
// read or set.
void KS_FileInfo::GetVersions(std::uint32_t& major, std::uint32_t& minor) const {
    major = m_header.MajorVersion;
    minor = m_header.MinorVersion;
}

bool KS_FileInfo::GetFileInfo(FILE_INFO_DATA& header) const {
    header = m_header;
    return true;
}

// Does not mark the header as read. Outside write mode, a getter may therefore load the path's
// header over the values set here; the other setters behave the same way.
bool KS_FileInfo::SetFileInfo(const FILE_INFO_DATA& header) {
    m_header = header;
    // A caller's record may lack the terminating zeros the writer relies on.
    for (char* text : {m_header.Name, m_header.Description, m_header.WriteName, m_header.WriteDate,
                       m_header.User0, m_header.User1, m_header.User2, m_header.User3}) {
        text[kFileInfoTextSize - 1] = '\0';
    }
    return true;
}

void KS_FileInfo::SetFileFormat(KVT_FILE_TYPE type, int variant) {
    m_header.FileType = type;
    // Keeps the low 16 bits: 65537 would be stored as 1.
    m_header.FileVariant = static_cast<std::uint16_t>(variant);
}

void KS_FileInfo::SetName(std::string name) {
    CopyText(m_header.Name, name);
}

void KS_FileInfo::SetDescription(std::string description) {
    CopyText(m_header.Description, description);
}

// Sets the writer's name alone; the date is stamped by WriteTagTree.
void KS_FileInfo::SetWriteInfo(std::string writeName) {
    CopyText(m_header.WriteName, writeName);
}

void KS_FileInfo::SetUserData(std::string user0, std::string user1, std::string user2,
                              std::string user3) {
    CopyText(m_header.User0, user0);
    CopyText(m_header.User1, user1);
    CopyText(m_header.User2, user2);
    CopyText(m_header.User3, user3);
}

// The run-time library's fixed date form, with English names whatever the locale.
void KS_FileInfo::UpdateWriteInfo() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        // A zeroed time still gives valid indexes for the name tables below.
        local = std::tm{};
    }
    char text[96];
    // The day is padded to three places, so the 5th follows the month as two blanks and a 5, and
    // tm_year counts from 1900, so 100 prints as 2000. The closing line break is part of the
    // stored text.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    CopyText(m_header.WriteDate, text);
}

bool KS_FileInfo::CreateFormatedFileInfo(std::string path) {
    SetFile(std::move(path));
    // On failure the lines made for an earlier file are still there, because they are cleared
    // further down.
    if (!OpenForRead() || !ReadFileInfo()) {
        return false;
    }
    ReadProgramProperties();
    m_formattedLines.clear();
    const auto addLine = [this](std::int32_t column, const char* style, std::string text) {
        FORMATED_FILE_INFO_LINE line;
        line.column = column;
        line.style = style;
        line.text = std::move(text);
        m_formattedLines.push_back(std::move(line));
    };
    addLine(0, "s", "File Type:");
    // A file that is neither program nor template has zeroed properties, so it is shown as custom
    // too.
    addLine(1, "S", m_programProperties.IsStandard == 1 ? "Standard Program" : "Custom Program");
    addLine(0, "S", std::string(66, '-'));
    addLine(0, "s", "Program Name:");
    addLine(1, "S", FieldText(m_header.Name));
    addLine(0, "", "");
    addLine(0, "S", "Description:");
    addLine(1, "S", FieldText(m_header.Description));
    return true;
}

// CreateFormatedFileInfo makes eight lines, so indexes 0 to 7 succeed after it. A caller can count
// up until the result is false, which leaves the line unchanged.
bool KS_FileInfo::GetFormatedFileInfoLine(int index, FORMATED_FILE_INFO_LINE& line) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_formattedLines.size()) {
        return false;
    }
    line = m_formattedLines[static_cast<std::size_t>(index)];
    return true;
}

bool KS_FileInfo::DecryptModDef() {
    // For a name that is not plain, OpenForRead has already removed one layer of the cipher, and
    // what follows removes another inside it. The rewind is needed because that stream stands at
    // its end and deciphering starts at the current position.
    if (!OpenForRead() || !Rewind(m_stream)) {
        return false;
    }
    std::string plain;
    if (!KS_FileCipher::DecipherStream(*m_stream, plain)) {
        Log(KS_LogType::E, "AESBlockDecryptFile: decryption failed or signature incorrect.\n");
        return false;
    }
    KeepDeciphered(std::move(plain));
    return true;
}

bool KS_FileInfo::ReadHeaderTree(TAG_TREE* tree, std::uint16_t nodeLimit) {
    TagTree_SetNodeLimit(tree, nodeLimit);
    // Lowers the log type of the success message in ReadTagTree while a header is read.
    m_headerOnlyRead = true;
    const bool read = ReadTagTree(tree);
    m_headerOnlyRead = false;
    return read;
}

// Reads only the root and FileInfo, from the open stream or else from the path.
bool KS_FileInfo::ReadFileInfo() {
    // The open stream is the scratch file here, so the header in memory is used instead of reading
    // it.
    if (m_writeMode) {
        return m_headerRead;
    }
    if (m_stream == nullptr && !OpenStreamForRead()) {
        return false;
    }
    ClearFileInfo(m_header);
    // Reset so that the flag tells about this read alone: GetFileInfo sets it again when the tree
    // has a FileInfo element, and the return value checks both.
    m_headerRead = false;
    TAG_TREE tree;
    TagTree_Init(&tree);
    const bool read = AddFileInfoTypeTableEntries(&tree) && ReadHeaderTree(&tree, 2);
    TagTree_Destroy(&tree);
    return read && m_headerRead;
}

// The header tree stops at FileInfo, before a program's properties; for programs and templates
// a second header read takes the four elements down to ProgramProperties.
void KS_FileInfo::ReadProgramProperties() {
    m_programProperties = PROGRAM_PROPERTIES{};
    if (m_header.FileType != KVT_FILE_PROGRAM && m_header.FileType != KVT_FILE_TEMPLATE) {
        return;
    }
    // The second read runs through ReadTagTree, which clears and refills m_header. The copy is put
    // back afterwards, so the header survives even if that read fails.
    const FILE_INFO_DATA header = m_header;
    TAG_TREE tree;
    TagTree_Init(&tree);
    if (AddFileInfoTypeTableEntries(&tree) &&
        TagTree_AddTagTable(&tree, GetSystemProgramTypeTable()) && ReadHeaderTree(&tree, 4)) {
        // The result can be ignored, since a missing element leaves the zeroed properties in
        // place.
        GetProgramProperties(&tree, &m_programProperties);
    }
    TagTree_Destroy(&tree);
    m_header = header;
    m_headerRead = true;
}

// Works on a tree without a root, so existing content is never replaced. The new nodes hold zeros,
// and WriteTagTree fills in the real header.
bool KS_FileInfo::AddFileInfoNodes(TAG_TREE* tree) {
    if (tree == nullptr || TagTree_GetRoot(tree) != nullptr) {
        return false;
    }
    const char rootData[kFileInfoTextSize] = {};
    const FILE_INFO_DATA header{};
    TAG_NODE_T* root = TagTree_NewNode(tree, "KVT_File", rootData, nullptr, 0);
    TAG_NODE_T* info = TagTree_NewNode(tree, "FileInfo", &header, nullptr, 0);
    if (root == nullptr || info == nullptr || !TagTree_SetRoot(tree, root)) {
        // The nodes are not part of the tree yet, so destroying the tree would not release them.
        TagTree_FreeNodeList(root);
        TagTree_FreeNodeList(info);
        return false;
    }
    if (TagTree_InsertFirstChild(tree, root, info) == nullptr) {
        return false;
    }
    // Has to follow TagTree_SetRoot, because the root is looked up in the tree by its name.
    SetFileNamespace(tree, kKvtFileNamespace);
    return true;
}

bool KS_FileInfo::AddFileInfoTypeTableEntries(TAG_TREE* tree) {
    return tree != nullptr && TagTree_AddTagTable(tree, GetFileInfoTypeTable());
}

bool KS_FileInfo::FindFileInfoNode(TAG_TREE* tree, TAG_NODE_T** node) {
    TAG_NODE_T* found = TagTreeIter_FindFirst(tree, "FileInfo");
    if (node != nullptr) {
        *node = found;
    }
    return found != nullptr;
}

void KS_FileInfo::SetFileNamespace(TAG_TREE* tree, const std::string& nameSpace) {
    TAG_NODE_T* root = TagTreeIter_FindFirst(tree, "KVT_File");
    char block[kFileInfoTextSize] = {};
    // Fetching the block first confirms that the root has one of the expected size; otherwise the
    // tree is left alone.
    if (root == nullptr || !TagTree_GetNodeData(tree, root, "KVT_File", block, sizeof block)) {
        return;
    }
    CopyText(block, nameSpace);
    TagTree_SetNodeData(tree, root, "KVT_File", block, sizeof block);
}

void KS_FileInfo::ClearFileInfo(FILE_INFO_DATA& header) {
    header = FILE_INFO_DATA{};
}

bool KS_FileInfo::GetFileInfo(TAG_TREE* tree) {
    // Cleared before the search, so a tree without the element leaves no values of an earlier file
    // behind.
    ClearFileInfo(m_header);
    TAG_NODE_T* node = nullptr;
    if (!FindFileInfoNode(tree, &node) ||
        !TagTree_GetNodeData(tree, node, "FileInfo", &m_header, sizeof m_header)) {
        return false;
    }
    m_headerRead = true;
    return true;
}

bool KS_FileInfo::SetFileInfo(TAG_TREE* tree) {
    TAG_NODE_T* node = nullptr;
    return FindFileInfoNode(tree, &node) &&
           TagTree_SetNodeData(tree, node, "FileInfo", &m_header, sizeof m_header);
}
