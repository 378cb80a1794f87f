// One running Orvane6 per user: the first start holds an flock'ed lock file and listens on a
// Unix-domain socket beside it; a later start hands its command line over the socket and ends.
// A socket keeps every hand-over, where a signal that arrives while nobody waits would be lost.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Vesk {

class CSingleInstanceImpl;

class CSingleInstance {
public:
    // Lines this long or longer are not handed over; the running instance still comes forward.
    static constexpr std::size_t kMaxLineLength = 256;

    CSingleInstance();
    // Stops the watcher (it notices within 500 ms) and releases the lock and the socket.
    virtual ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True in the first instance, whose watcher then runs (again true when called once more);
    // false after handing the line over to a running instance, or when the lock or the socket
    // cannot be made.
    bool Create(const std::string& identifier, const std::string& commandLine);
    // Whether the last Create reached a running instance with the line: the one false of Create
    // that is no failure, for a start that then ends.
    bool HandedOver() const;
    // Why the last Create neither runs nor handed over, in plain words for the user: what failed
    // (with the path and the system's reason) and what to do. Empty otherwise.
    const std::string& Failure() const;

    // Stops the watcher now; the lock and the socket go with the object.
    void Stop();

    // Called on the watcher thread with another start's command line (empty when that start's
    // line was too long or unreadable).
    virtual void WakeUp(const std::string& commandLine);

    // The 0700 folder of the lock file and the socket: in $XDG_RUNTIME_DIR, else in $TMPDIR,
    // else in /tmp, named from the identifier and the user.
    static std::filesystem::path Folder(const std::string& identifier);
    static std::filesystem::path SocketPath(const std::string& identifier);

    // The line a start hands over: each word double-quoted, joined by blanks, the program first.
    static std::string QuotedLine(const std::vector<std::string>& words);
    // The file the handed-over line names: the text between the third and the fourth double
    // quote when the line holds exactly four, so the quoted program and one quoted file; empty
    // for anything else.
    static std::string FileOfLine(const std::string& commandLine);

private:
    std::unique_ptr<CSingleInstanceImpl> m_impl;
};

} // namespace Vesk
