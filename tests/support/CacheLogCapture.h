// Opens the cache log into a test folder and reads back its lines, with or without their ticks.
#pragma once

#include "services/KP_CommsLogStream.h"
#include "support/TempFolder.h"

#include <sstream>
#include <string>
#include <vector>

class CacheLogCapture {
public:
    CacheLogCapture() { KP_CommsLogStream::CacheLog().Open(m_folder / "cache.txt"); }
    ~CacheLogCapture() { KP_CommsLogStream::CacheLog().Close(); }
    CacheLogCapture(const CacheLogCapture&) = delete;
    CacheLogCapture& operator=(const CacheLogCapture&) = delete;

    std::string Text() const { return ReadWholeFile(m_folder / "cache.txt"); }
    // Each line's text after its tick and blank.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        std::istringstream in(Text());
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t blank = line.find(' ');
            texts.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
        }
        return texts;
    }
    // The whole log with every tick replaced by "T".
    std::string Masked() const {
        std::string masked;
        for (const std::string& text : Texts()) {
            masked += "T " + text + "\n";
        }
        return masked;
    }
    bool Contains(const std::string& text) const {
        for (const std::string& line : Texts()) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

private:
    TempFolder m_folder;
};
