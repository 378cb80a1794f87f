#include "version/CVersionString.h"

#include "version/FileVersionInfo.h"
#include "version/VersionText.h"

#include <string>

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
    // Built by concatenation: the application name never takes part in a format.
    std::string text = applicationName;
    text += " Version ";
    text += std::to_string(m_major);
    text += '.';
    text += std::to_string(m_minor);
    text += '.';
    text += std::to_string(m_third);
    m_versionText = std::move(text);
}
