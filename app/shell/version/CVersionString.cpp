/*
 * Builds the version line from the application's name and the numbers in a binary's version
 * information, and keeps the binary's comments beside it. A FileVersionError is swallowed, so the
 * constructor still produces a text.
 */
#include "shell/version/CVersionString.h"

#include "shell/version/FileVersionInfo.h"
#include "shell/version/VersionText.h"

#include <cstdio>

CVersionString::CVersionString(const std::string& applicationName, const std::string& binaryPath) {
    try {
        FileVersionInfo info;
        info.Load(binaryPath);
        const VersionNumbers numbers = ReadVersionText(info.QueryString("FileVersion"));
        m_major = numbers.major;
        m_minor = numbers.minor;
        m_third = numbers.third;
        m_comments = info.QueryString("Comments");
    } catch (const FileVersionError&) {
        // The text below still names the application, with 0.0.0.
    }
    // The application name is an argument, never part of the format.
    const int length = std::snprintf(nullptr, 0, "%s Version %d.%d.%d", applicationName.c_str(),
                                     m_major, m_minor, m_third);
    // The first call measured the text, and the extra character is for snprintf's closing null,
    // cut off again below: "App Version 1.2.3" has 17 characters and needs 18.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%s Version %d.%d.%d", applicationName.c_str(),
                  m_major, m_minor, m_third);
    text.resize(static_cast<std::size_t>(length));
    m_versionText = std::move(text);
}
