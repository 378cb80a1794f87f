/*
 * Loads a plug-in through the host's own loader and calls its entry points. Load points the GUI
 * log at a folder, loads the library, then closes and deciphers that log to keep its message texts
 * for LoadLog. The entry point calls come after a Load that returned true, which the driver checks
 * first.
 */
#include "PluginLibrary.h"

#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kvt_plugin {

namespace {

constexpr const char* kGuiLogFile = "GUI.xml";

// The texts of the GUI log's message lines: each is a tab, the tick, " : " and the text.
std::vector<std::string> MessageTexts(const std::string& plain) {
    std::vector<std::string> texts;
    std::istringstream in(plain);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines of markup carry no message.
        if (start == std::string::npos || line[start] == '<') {
            continue;
        }
        // Only the first separator is cut, so a text may hold one itself: "12 : a : b" gives "a :
        // b". A line without one is kept from its first non-blank character.
        const std::size_t colon = line.find(" : ", start);
        texts.push_back(colon == std::string::npos ? line.substr(start) : line.substr(colon + 3));
    }
    return texts;
}

// A folder of its own for the GUI log of one load, when the caller keeps no logs.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvt-plugin.XXXXXX";
        // mkdtemp writes the folder's real name over the X's in pattern. On failure m_path stays
        // empty, and Load then goes on without a log.
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        if (!m_path.empty()) {
            // The overload with an error code does not throw for a failed removal, which a
            // destructor must not let out.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

bool PluginLibrary::Load(const std::string& path, const std::string& logFolder) {
    // Dots are resolved in the text alone, without following links: /a/b/../c.so becomes /a/c.so.
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    // Lives until Load returns, so the log is read before its folder is removed.
    ScratchFolder scratch;
    const std::string folder = logFolder.empty() ? scratch.Path() : logFolder;
    KS_Log* log = CSingleton<KS_GUILog>::Instance();
    // Logging is optional: if any part of this fails, the library is still loaded and only LoadLog
    // stays empty.
    const bool logged = log != nullptr && !folder.empty() && log->SetLogDirectory(folder) &&
                        log->SetLogFile(kGuiLogFile, false);
    const bool loaded = m_library.Load(absolute);
    // Cleared even when nothing was logged, so lines of an earlier Load never remain.
    m_loadLog.clear();
    if (logged) {
        log->CloseLogFile();
        std::string plain;
        if (KS_FileCipher::DecipherFile((std::filesystem::path(folder) / kGuiLogFile).string(),
                                        plain)) {
            m_loadLog = MessageTexts(plain);
        }
        if (!logFolder.empty()) {
            log->SetLogFile(kGuiLogFile, true); // the rest of the run's lines follow
        }
    }
    return loaded;
}

int PluginLibrary::Validate() const {
    return m_library.Entries().validate();
}

std::string PluginLibrary::Name(int& returned) const {
    // As the host reads it: the plug-in may fill all 40 bytes, the host ends the text at 39.
    char buffer[O6P_NAME_BUFFER_SIZE] = {};
    // This is the plug-in's own answer, passed on unchecked; it may differ from the length of the
    // text returned.
    returned = m_library.Entries().getName(buffer);
    buffer[O6P_NAME_BUFFER_SIZE - 1] = '\0';
    return buffer;
}

int PluginLibrary::PreExecute(std::int32_t mode, std::int32_t major, std::int32_t minor,
                              const std::string& port) const {
    constexpr std::int32_t kReserved = 0;
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    // The plug-in receives a pointer into the caller's string, so that string must outlive any use
    // of it.
    return m_library.Entries().preExecute(kReserved, mode, major, minor, seconds, port.c_str());
}

void PluginLibrary::Execute() const {
    m_library.Entries().execute();
}

} // namespace kvt_plugin
