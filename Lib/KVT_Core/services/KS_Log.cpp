#include "services/KS_Log.h"

#include "services/files/KS_FileCipher.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <string_view>

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The plain lines gather in a scratch file beside the log, hidden and gone once closed.
constexpr const char* kScratchPrefix = ".kvt-log-";

// A hex dump stops after the word that brings it to this many characters.
constexpr std::size_t kHexDumpLimit = 2016;

// The padding that the cipher adds to the last block is at most this many blanks.
constexpr std::size_t kMostPaddingBlanks = 15;

// The element of a source file is named after the last component of its path; callers pass
// paths of either separator. Every message asks, logged or not, so the path is walked back by
// hand: find_last_of calls a search of its set for each character.
std::string_view SourceName(const char* sourcePath) {
    const std::string_view path = sourcePath == nullptr ? std::string_view() : sourcePath;
    for (std::size_t end = path.size(); end > 0; --end) {
        if (path[end - 1] == '/' || path[end - 1] == '\\') {
            return path.substr(end);
        }
    }
    return path;
}

// The letters of the type bits in the order they stand in a line's prefix (T before U).
struct TypeLetter {
    std::uint32_t bit;
    char letter;
};
constexpr TypeLetter kTypeLetters[] = {
    {KS_LogType::E, 'E'}, {KS_LogType::W, 'W'}, {KS_LogType::I, 'I'}, {KS_LogType::V, 'V'},
    {KS_LogType::B, 'B'}, {KS_LogType::T, 'T'}, {KS_LogType::U, 'U'}};

// Appends to a fixed line buffer, cutting what does not fit (one place kept for the zero).
class LineBuilder {
public:
    LineBuilder(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) {}
    void Append(const char* text, std::size_t length) {
        const std::size_t room = m_size - 1 - m_used;
        const std::size_t taken = std::min(length, room);
        std::memcpy(m_buffer + m_used, text, taken);
        m_used += taken;
        m_buffer[m_used] = '\0';
    }
    void Append(char character) { Append(&character, 1); }
    std::size_t Length() const { return m_used; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_used = 0;
};

} // namespace

KS_Log::KS_Log() = default;

KS_Log::~KS_Log() {
    CloseLogFile();
}

void KS_Log::Msg(const char* sourcePath, std::uint32_t typeBits, const char* format, ...) {
    std::lock_guard<std::mutex> guard(m_lock);
    const bool willLog = (typeBits & m_filter.load()) != 0;
    PreMessage(sourcePath, willLog);
    if (!willLog || format == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(m_message, sizeof m_message, format, arguments) < 0) {
        m_message[0] = '\0';
    }
    va_end(arguments);
    LogString(typeBits, GetIndent(), m_message);
}

void KS_Log::HexDump(const char* sourcePath, std::uint32_t typeBits, const std::uint8_t* bytes,
                     std::int32_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    const bool willLog = (typeBits & m_filter.load()) != 0;
    PreMessage(sourcePath, willLog);
    if (!willLog) {
        return;
    }
    LineBuilder text(m_message, sizeof m_message);
    for (std::int32_t i = 0; bytes != nullptr && i < length; i += 2) {
        // An odd length leaves the last word without its low byte, which shows as 00: nothing
        // past the buffer is read.
        const unsigned high = bytes[i];
        const unsigned low = (i + 1 < length) ? bytes[i + 1] : 0u;
        char word[8];
        std::snprintf(word, sizeof word, "%.4X ", (high << 8) | low);
        text.Append(word, 5);
        if (text.Length() >= kHexDumpLimit) {
            text.Append(" ...", 4);
            break;
        }
    }
    text.Append('\n');
    LogString(typeBits, GetIndent(), m_message);
}

bool KS_Log::SetLogDirectory(const std::string& folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder = folder;
    return true;
}

void KS_Log::GetLogFile(std::string& fileName) const {
    std::lock_guard<std::mutex> guard(m_lock);
    fileName = m_fileName;
}

bool KS_Log::SetLogFile(const std::string& fileName, bool append) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileName.clear();
    if (m_temporary.IsOpen()) {
        CloseLocked();
    }
    if (fileName.empty()) {
        return false;
    }
    const std::string path = m_folder.empty() ? fileName : m_folder + "/" + fileName;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!m_temporary.CreateScratchIn(folder.empty() ? "." : folder, kScratchPrefix)) {
        return false;
    }
    bool carried = false;
    if (append && !CarryOnExistingLog(path, carried)) {
        m_temporary.Discard();
        return false;
    }
    // The file that replaces the target is made only when the log closes, so a process that ends
    // abruptly leaves nothing beside the target. Without a place for it the log is dropped then.
    m_targetPath = path;
    std::iostream& plain = m_temporary.Stream();
    if (!carried) {
        plain << kDeclaration;
    }
    plain.flush();
    m_fileName = fileName;
    return true;
}

// An enciphered file cannot take more lines at its end, so appending means deciphering what is
// there into the new log first. A file that exists but cannot be deciphered is refused rather
// than overwritten when this log closes.
bool KS_Log::CarryOnExistingLog(const std::string& path, bool& carried) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        return false;
    }
    if (!exists) {
        return true;
    }
    std::string text;
    if (!KS_FileCipher::DecipherFile(path, text)) {
        return false;
    }
    std::size_t length = text.size();
    while (length > 0 && text.size() - length < kMostPaddingBlanks && text[length - 1] == ' ') {
        --length;
    }
    carried = length > 0;
    m_temporary.Stream().write(text.data(), static_cast<std::streamsize>(length));
    return static_cast<bool>(m_temporary.Stream());
}

void KS_Log::CloseLogFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    CloseLocked();
}

void KS_Log::CloseLocked() {
    while (!m_stack.empty()) {
        PopFilename();
    }
    // An uncommitted target file is removed when it goes out of scope.
    KS_TempFile target;
    // A log may tell what the user did: it stays readable by its owner only.
    if (m_temporary.IsOpen() && target.CreateFor(m_targetPath, KS_TempFile::Permissions::Private)) {
        std::iostream& plain = m_temporary.Stream();
        plain.flush();
        plain.seekg(0);
        if (plain && AESBlockEncryptFile(&plain, &target.Stream())) {
            target.Commit();
        }
    }
    m_temporary.Discard();
    m_targetPath.clear();
}

void KS_Log::SetMsgFilter(std::uint32_t filter) {
    m_filter.store(filter);
}

void KS_Log::GetMsgFilter(std::uint32_t& filter) const {
    filter = m_filter.load();
}

void KS_Log::EnableMsgTypeOutput(bool enable) {
    m_typeTags.store(enable);
}

void KS_Log::PreMessage(const char* sourcePath, bool willLog) {
    std::string_view name;
    if (sourcePath != nullptr && m_lastPath == sourcePath) {
        name = std::string_view(m_lastPath).substr(m_lastNameAt);
    } else {
        name = SourceName(sourcePath);
        if (sourcePath != nullptr) {
            m_lastPath = sourcePath;
            m_lastNameAt = static_cast<std::size_t>(name.data() - sourcePath);
        }
    }
    auto found = std::find_if(m_stack.rbegin(), m_stack.rend(),
                              [name](const StackEntry& entry) { return entry.name == name; });
    if (found == m_stack.rend()) {
        m_stack.push_back({std::string(name), false});
    } else if (found != m_stack.rbegin()) {
        // A file further out speaks again: the elements of the files inside it end here. The
        // found element is not opened now even when it never was.
        const std::size_t keep =
            m_stack.size() - static_cast<std::size_t>(found - m_stack.rbegin());
        while (m_stack.size() > keep) {
            PopFilename();
        }
        return;
    }
    StackEntry& innermost = m_stack.back();
    if (willLog && !innermost.opened) {
        std::snprintf(m_message, sizeof m_message, "<%s>\n", innermost.name.c_str());
        LogString(0, GetIndent(), m_message);
        innermost.opened = true;
    }
}

void KS_Log::PopFilename() {
    if (m_stack.empty()) {
        return;
    }
    if (m_stack.back().opened) {
        std::snprintf(m_message, sizeof m_message, "</%s>\n", m_stack.back().name.c_str());
        LogString(0, GetIndent(), m_message);
    }
    m_stack.pop_back();
}

void KS_Log::LogString(std::uint32_t typeBits, std::int32_t depth, const char* text) {
    if (!m_temporary.IsOpen()) {
        return;
    }
    LineBuilder line(m_line, sizeof m_line);
    if (m_typeTags.load()) {
        if ((typeBits & 0x7FFFu) != 0) {
            line.Append('[');
            for (const TypeLetter& type : kTypeLetters) {
                if ((typeBits & type.bit) != 0) {
                    line.Append(type.letter);
                }
            }
            line.Append(']');
        } else {
            line.Append("   ", 3);
        }
    }
    for (std::int32_t level = 1; level < depth; ++level) {
        line.Append("    ", 4);
    }
    line.Append(text, std::strlen(text));
    std::iostream& plain = m_temporary.Stream();
    plain.write(m_line, static_cast<std::streamsize>(line.Length()));
    plain.flush();
}
