// The file of one preferences side: read when it can be read, replaced through a temporary file
// only when it may be written, so a file the user may not write is never touched.
#pragma once

#include "PrefsKey.h"

#include <string>

class PrefsFile {
public:
    enum class Privacy {
        Shared,  // readable by others, writable by the user alone (0644 less the umask)
        Private, // the file is always 0600: only its owner may read it
    };

    PrefsFile(std::string path, Privacy privacy);

    // Reads the file into the key. A missing file gives an empty key and makes the folders that
    // are missing (0700, as the XDG rules ask). False when the file exists but cannot be read
    // as a regular file.
    bool Open();

    PrefsKey& Key() { return m_key; }

    // Replaces the file with the key's text, or leaves it exactly as it was and answers false
    // (a read-only file, a folder that may not be written, a failed write).
    bool Save() const;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    Privacy m_privacy;
    PrefsKey m_key;
};
