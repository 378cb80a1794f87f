// The program's own version, read from the version record of the running executable, and the
// text the about box shows: "<application name> Version <major>.<minor>.<third>".
#pragma once

#include <cstdint>
#include <string>

// The name the program runs under once started; the version text carries it.
inline constexpr const char* kApplicationName = "Korvalt Orvane";

class CVersionString {
public:
    // Reads the record of the binary at the path (the running executable unless told); a binary
    // without a readable record leaves the numbers 0 and the comments empty.
    explicit CVersionString(const std::string& applicationName = kApplicationName,
                            const std::string& binaryPath = "/proc/self/exe");

    std::string GetVersionText() const { return m_versionText; }
    std::string GetComments() const { return m_comments; }
    int GetMajor() const { return m_major; }
    int GetMinor() const { return m_minor; }

private:
    std::string m_versionText;
    std::string m_comments;
    int m_major = 0;
    int m_minor = 0;
    int m_third = 0;
};
