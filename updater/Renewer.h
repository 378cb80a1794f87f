// The updater's run, without windows: the command line, the machine values (read, never
// written), the download list confined to the installation's folders, each download, the
// replacement that never loses an installed file, and the restart of the program. The windows it
// shows go through RenewerUi.
#pragma once

#include "update/RenewerInput.h"
#include "update/UpdateList.h"
#include "updater/ClosingProgramWait.h"
#include "updater/HttpDownload.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The machine values the updater uses.
struct RenewerFolders {
    // None when the value is missing or not a text with its terminating zero: then no program
    // file is replaced and nothing is restarted.
    std::optional<std::string> orvaneDirectory;
    std::string sharedDataDirectory;
    std::string sharedFilesPath;
};

// Reads the machine file of the preferences folder without changing it (or making any folder).
// A missing data folder is the program's default, a missing shared files folder its "Programs".
// A file that anybody but the user and root could have written, or put into its folder, is not
// read: the values are then the defaults, and the refusal says why.
RenewerFolders ReadMachineValues(const std::filesystem::path& keyPath,
                                 std::optional<std::string>& refusal);

// Why the updater does not run for this effective user; none when it may. As root it would
// replace files and start a program that a user's preferences and list name (su and sudo -E keep
// the user's folders), and an installation that root owns is the package manager's to update.
std::optional<std::string> RefusalToRunAs(uid_t effectiveUser);

class RenewerUi {
public:
    virtual ~RenewerUi() = default;
    virtual void ShowUsage() = 0;
    // The download dialog for one file, modal; it shows its own errors.
    virtual DownloadResult Download(const DownloadRequest& request) = 0;
    virtual void ShowError(const std::string& text) = 0;
    // Waits for the closing program until the wait has ended (ClosingProgramWait::Poll), and
    // says how. Without a window it looks again every 50 ms.
    virtual ClosingProgramWait::State AwaitClosingProgram(ClosingProgramWait& wait);
    // The closing program still runs after the wait, as the text says: true to wait for it again,
    // false to go on and replace its files while it runs. The text asks nothing; what the user
    // may answer is the window's to say.
    virtual bool AskWaitAgain(const std::string& text) = 0;
};

struct RenewerOptions {
    std::filesystem::path keyPath;
    HttpsOptions https;
    // How long the run waits for the closing program before it goes on.
    std::chrono::milliseconds waitBound{std::chrono::seconds(30)};
    // How long the downloads of one run may take together; a download still under way then
    // fails (beside the stall rule of the options, which a dripping server never trips).
    std::chrono::milliseconds runLimit{std::chrono::minutes(30)};
    std::string programName = "Orvane6";
};

class Renewer {
public:
    static constexpr const char* kUsage =
        "invalid command line arguements\nUsage: Renewer user pass numfiles [URL File]\n"
        "\tThere should be a URL and a download location for each numfiles";

    Renewer(RenewerUi& ui, RenewerOptions options);
    ~Renewer();
    Renewer(const Renewer&) = delete;
    Renewer& operator=(const Renewer&) = delete;

    // The whole run over the command line's words (without the program's name) and what came on
    // standard input: the process's exit status. 0 when every file was replaced and the program
    // started again (or no program folder is known), 2 for a malformed command line, 1 for any
    // other failure, which leaves every installed file as it was and no ".new" file behind.
    int Run(const std::vector<std::string>& words, const RenewerInput& input);

private:
    struct Entry {
        UpdateListEntry listed;
        std::filesystem::path root;
        std::filesystem::path target;
        bool program = false;
        bool existed = false;
    };

    std::optional<std::vector<UpdateListEntry>> ReadList(const std::vector<std::string>& words,
                                                         bool& usage);
    std::optional<std::vector<Entry>> Confine(const std::vector<UpdateListEntry>& listed);
    bool RunEntries(std::vector<Entry>& entries);
    bool Fetch(Entry& entry);
    void RemoveDownloads(const std::vector<Entry>& entries);
    void AwaitClosingProgram(pid_t process);
    void OpenLog();
    bool ReplaceData(const Entry& entry);
    bool ReplaceProgram(const std::vector<Entry*>& entries);
    bool Restart();
    void Log(const std::string& line);
    void Fail(const std::string& text);

    RenewerUi& m_ui;
    RenewerOptions m_options;
    RenewerFolders m_folders;
    std::string m_userName;
    std::string m_password;
    int m_log = -1;
    std::chrono::steady_clock::time_point m_deadline;
};
