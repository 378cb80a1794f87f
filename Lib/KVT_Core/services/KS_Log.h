// The diagnostic logs: filtered messages grouped into one XML element per caller source file,
// written to a plain temporary file and enciphered into the log file when it is closed.
#pragma once

#include "KVT_Export.h"
#include "services/CSingleton.h"
#include "services/files/KS_TempFile.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The type bits of a message and, in the comment, the letter that marks them in the log.
namespace KS_LogType {
inline constexpr std::uint32_t E = 0x80; // failures
inline constexpr std::uint32_t W = 0x40; // warnings, and labels that a hex dump completes
inline constexpr std::uint32_t I = 0x20; // information and processing errors
inline constexpr std::uint32_t V = 0x10; // details of block and conversion work
inline constexpr std::uint32_t B = 0x08; // the module builder's record listing
inline constexpr std::uint32_t U = 0x04; // program open and save steps
inline constexpr std::uint32_t T = 0x01; // trace of transfers, checks and resizing
inline constexpr std::uint32_t All = 0xFF;
} // namespace KS_LogType

class KVT_CORE_API KS_Log {
public:
    static constexpr std::uint32_t kDefaultFilter = 0x7FE0;
    static constexpr std::size_t kBufferSize = 2048;

    KS_Log();
    // Closes the log, which enciphers it into its file.
    ~KS_Log();
    // A copy would share the open files; no part of the system copies a log.
    KS_Log(const KS_Log&) = delete;
    KS_Log& operator=(const KS_Log&) = delete;

    // Logs one message under the element of the caller's source file. The format is the caller's
    // own literal; text from outside is passed as an argument to "%s".
    void Msg(const char* sourcePath, std::uint32_t typeBits, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Logs the bytes as big-endian 16-bit words in hexadecimal, followed by a line feed.
    void HexDump(const char* sourcePath, std::uint32_t typeBits, const std::uint8_t* bytes,
                 std::int32_t length);

    // The folder that SetLogFile puts in front of the file name; always true.
    bool SetLogDirectory(const std::string& folder);
    void GetLogFile(std::string& fileName) const;

    // Closes the open log (enciphering it) and starts a new one in the log folder. With append
    // set, an existing log file is carried on: its lines stay ahead of the new ones. False when
    // the temporary file cannot be made, or when appending to a file that cannot be deciphered.
    bool SetLogFile(const std::string& fileName, bool append);

    // Writes the end lines of the open elements and enciphers the log into its file.
    void CloseLogFile();

    void SetMsgFilter(std::uint32_t filter);
    void GetMsgFilter(std::uint32_t& filter) const;

    // Starts each line with the letters of its type bits in brackets.
    void EnableMsgTypeOutput(bool enable);

private:
    struct StackEntry {
        std::string name;
        bool opened;
    };

    void PreMessage(const char* sourcePath, bool willLog);
    void LogString(std::uint32_t typeBits, std::int32_t depth, const char* text);
    void PopFilename();
    std::int32_t GetIndent() const { return static_cast<std::int32_t>(m_stack.size()); }
    void CloseLocked();
    bool CarryOnExistingLog(const std::string& path, bool& carried);

    std::string m_folder;
    std::string m_fileName;
    std::string m_targetPath;
    KS_TempFile m_temporary;
    std::atomic<bool> m_typeTags{false};
    std::atomic<std::uint32_t> m_filter{kDefaultFilter};
    std::vector<StackEntry> m_stack;
    // The source path of the last message and where its file's name starts in it: most
    // messages come from the file that spoke last, and comparing the path is cheaper than
    // finding its name again.
    std::string m_lastPath;
    std::size_t m_lastNameAt = 0;
    char m_message[kBufferSize] = {};
    char m_line[kBufferSize] = {};
    mutable std::mutex m_lock;
};

// The verify log and the GUI log: the same log kept as separate singletons.
class KVT_CORE_API KS_VerifyLog : public KS_Log {};
class KVT_CORE_API KS_GUILog : public KS_Log {};

// Logs one message through the library's log while it exists. A macro, so the compiler checks
// each literal format against its arguments.
#define KS_LOG_MSG(sourcePath, typeBits, ...)                                                      \
    do {                                                                                           \
        if (KS_Log* ks_log_target_ = CSingleton<KS_Log>::Instance()) {                             \
            ks_log_target_->Msg(sourcePath, typeBits, __VA_ARGS__);                                \
        }                                                                                          \
    } while (false)

// The same through the verify log.
#define KS_VERIFY_MSG(sourcePath, typeBits, ...)                                                   \
    do {                                                                                           \
        if (KS_Log* ks_verify_target_ = CSingleton<KS_VerifyLog>::Instance()) {                    \
            ks_verify_target_->Msg(sourcePath, typeBits, __VA_ARGS__);                             \
        }                                                                                          \
    } while (false)
