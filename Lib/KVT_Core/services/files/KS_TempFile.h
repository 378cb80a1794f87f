// A private temporary file beside a target file: either a scratch file that vanishes when it is
// closed, or the new content of the target that replaces it only once every write succeeded.
#pragma once

#include "KVT_Export.h"

#include <iosfwd>
#include <memory>
#include <string>

class KVT_CORE_API KS_TempFile {
public:
    KS_TempFile();
    // Removes a file that was neither committed nor discarded.
    ~KS_TempFile();
    KS_TempFile(const KS_TempFile&) = delete;
    KS_TempFile& operator=(const KS_TempFile&) = delete;

    // Creates an empty file "<target>.tmp.XXXXXX" (mkstemp, mode 0600) in the target's folder, to
    // be committed over the target. False when it cannot be created.
    bool CreateFor(const std::string& targetPath);

    // Creates an empty scratch file named like CreateFor's and unlinks it at once, so its content
    // is gone when it is closed or the process ends. False when it cannot be created.
    bool CreateScratchFor(const std::string& targetPath);

    bool IsOpen() const;

    // The open file for binary reading and writing; only valid while IsOpen().
    std::iostream& Stream();

    // The temporary file's path while a named file is open; empty otherwise.
    const std::string& Path() const { return m_path; }

    // Flushes and syncs the file, closes it and renames it over the target. Any failure removes
    // the temporary file, leaves the target as it was and answers false.
    bool Commit();

    // Closes the file and removes it.
    void Discard();

private:
    struct Open;
    bool Create(const std::string& targetPath, bool scratch);

    std::unique_ptr<Open> m_open;
    std::string m_path;
    std::string m_target;
};
