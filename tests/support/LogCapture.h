// The core library's log (or the verify or GUI log) of what a test does, in a folder of the
// test's own, read back in plain text once it is closed. The filter may let through message
// types the default filter drops (the trace type 0x01).
#pragma once

#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

class LogCapture {
public:
    explicit LogCapture(std::uint32_t filter = KS_Log::kDefaultFilter,
                        KS_Log* log = CSingleton<KS_Log>::Instance())
        : m_log(log), m_path(m_folder / "Log.xml") {
        m_log->GetMsgFilter(m_previousFilter);
        m_log->SetMsgFilter(filter);
        m_log->SetLogDirectory(m_folder.Path().string());
        m_log->SetLogFile("Log.xml", false);
    }
    ~LogCapture() {
        if (!m_closed) {
            Close();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Closes the log and answers its plain text.
    std::string Close() {
        m_log->CloseLogFile();
        m_log->SetMsgFilter(m_previousFilter);
        m_closed = true;
        std::string plain;
        EXPECT_TRUE(KS_FileCipher::DecipherFile(m_path, plain));
        return plain;
    }
    std::vector<std::string> CloseToLines() { return MessageLines(Close()); }

    // The message lines of a closed log, in order, without their indentation and line feeds;
    // the declaration and the elements of the source files are left out.
    static std::vector<std::string> MessageLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos && line[start] != '<') {
                lines.push_back(line.substr(start));
            }
        }
        return lines;
    }

private:
    TempFolder m_folder;
    KS_Log* m_log;
    std::string m_path;
    std::uint32_t m_previousFilter = KS_Log::kDefaultFilter;
    bool m_closed = false;
};
