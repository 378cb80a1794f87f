// A private temporary file: either a scratch file that vanishes when it is closed, or the new
// content of a target file that replaces it only once every write succeeded.
#pragma once

#include "KVT_Export.h"

#include <iosfwd>
#include <memory>
#include <string>

class KVT_CORE_API KS_TempFile {
public:
    // Why the last CreateFor or Commit refused or failed.
    enum class Failure {
        None,
        System,     // the system refused a step; SystemError() tells which error
        ReadOnly,   // the target exists and may not be written
        NotRegular, // the target exists and is a folder, a FIFO, a device or a socket
        LinkLoop,   // the target's symbolic links lead round in a circle, or too far
    };

    // The permissions of a file that replaces a target which does not exist yet. A target that
    // exists keeps its own unless the file is private.
    enum class Permissions {
        LikeAnEditor, // 0666 less the umask, as any editor creates a file
        Private,      // 0600 always, also over an existing target
        // 0644 less the umask; an existing target keeps its mode, but for the right of group
        // and others to write: a file others could change is refused by those who read it
        OwnerWrites,
    };

    KS_TempFile();
    // Removes a file that was neither committed nor discarded.
    ~KS_TempFile();
    KS_TempFile(const KS_TempFile&) = delete;
    KS_TempFile& operator=(const KS_TempFile&) = delete;

    // Creates an empty file with a short name of its own in the folder of the file the target
    // names, to be committed over that file. The target's symbolic links are followed, so the
    // file a link points to is replaced and the link stays a link. Refused when that file exists
    // and is read-only (the user may not write it, or every write bit is clear, which locks it
    // for root too) or is not a regular file; false also when no file can be created there.
    bool CreateFor(const std::string& targetPath,
                   Permissions permissions = Permissions::LikeAnEditor);

    // Creates an empty scratch file in the folder, named from the prefix, and unlinks it at once,
    // so its content is gone when it is closed or the process ends. False when it cannot be
    // created.
    bool CreateScratchIn(const std::string& folder, const std::string& prefix);

    bool IsOpen() const;

    // The open file for binary reading and writing; only valid while IsOpen().
    std::iostream& Stream();

    // The temporary file's path while a file to be committed is open; empty otherwise.
    const std::string& Path() const { return m_path; }

    // Flushes and syncs the file, gives it its permissions, closes it and renames it over the
    // file the target names, after checking once more that this file may be replaced. Any
    // failure removes the temporary file, leaves the target as it was and answers false.
    bool Commit();

    // Closes the file and removes it.
    void Discard();

    Failure LastFailure() const { return m_failure; }
    // The errno of a Failure::System.
    int SystemError() const { return m_systemError; }
    // What went wrong, for a message to the user: "the target is read-only", ...
    std::string FailureText() const;

private:
    struct Open;
    bool Fail(Failure failure, int systemError = 0);
    bool CreateIn(const std::string& folder, const std::string& prefix, unsigned mode);
    bool CheckReplaceable(unsigned& keptMode);

    std::unique_ptr<Open> m_open;
    std::string m_path;
    std::string m_target; // the file the target path names, its links followed
    Permissions m_permissions = Permissions::LikeAnEditor;
    Failure m_failure = Failure::None;
    int m_systemError = 0;
    std::string m_notRegularKind;
};
