/*
 * Replaces installed files with downloaded ones and starts the program again. Run reads the
 * folders and the list of updates, and Confine turns the list into entries or refuses it as a
 * whole before any download. Each entry is downloaded to its target's name plus ".new", the
 * installed file is kept under ".old", and a rename puts the new one in place; data files go one
 * by one, program files as a group. All downloads share one deadline. The first failure stops the
 * run without a restart, and Run returns 0 for success, 1 for a stopped run and 2 for a wrong
 * command line.
 */
#include "updater/Renewer.h"

#include "base/OwnedFile.h"
#include "base/PrefsKey.h"
#include "base/UserFiles.h"
#include "base/UserPrefs.h"
#include "update/UpdateTargets.h"
#include "update/UpdateUrl.h"

#include "platform/StandardFolders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <thread>

// POSIX leaves this declaration to the program. Restart passes it on, so the started program gets
// the updater's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// More entries than any update offers: a larger count is a malformed command line.
constexpr std::uint32_t kMostFiles = 10000;

// A text value as the program reads it: sz or expand_sz with its terminating zero, up to it.
std::optional<std::string> TextValue(const PrefsKey& key, std::string_view name) {
    // The bytes "abc", zero, "def", zero give "abc"; "abc" without a zero at the end gives
    // nothing. A lone zero gives an empty string, not nothing, which is why users of
    // orvaneDirectory also test for empty.
    const PrefsValue* value = key.Find(name);
    if (value == nullptr || (value->type != PrefsType::Sz && value->type != PrefsType::ExpandSz) ||
        value->bytes.empty() || value->bytes.back() != '\0') {
        return std::nullopt;
    }
    return value->bytes.substr(0, value->bytes.find('\0'));
}

std::optional<std::uint32_t> ParseCount(const std::string& word) {
    std::uint32_t count = 0;
    // from_chars stops at the first character that is no digit and reports overflow as an error.
    // So "12" gives 12, while "12x" (end is not reached), "-1" and "10001" (over the bound) give
    // nothing.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
    if (word.empty() || error != std::errc() || end != word.data() + word.size() ||
        count > kMostFiles) {
        return std::nullopt;
    }
    return count;
}

// Appends to the whole file name and replaces no extension: "lib.so" with ".new" is "lib.so.new".
// The result lies in the same folder, so a rename between the two names stays within one folder.
fs::path WithSuffix(const fs::path& path, const char* suffix) {
    fs::path longer = path;
    longer += suffix;
    return longer;
}

std::string ErrorOf(const std::error_code& error) {
    return error.message();
}

// Keeps the installed file under ".old": a second name of the same file where the folder allows
// it, else a copy. The installed file itself is never moved, so there is no moment without it.
bool KeepPrevious(const fs::path& target, std::string& error) {
    const fs::path old = WithSuffix(target, ".old");
    std::error_code code;
    // An older ".old" must go first, since both link and copy_file fail when the name is taken.
    // Removing a file that is not there is no error.
    fs::remove(old, code);
    if (code) {
        error = "cannot delete " + old.string() + ": " + ErrorOf(code);
        return false;
    }
    // Both names now lead to the same file. When PutNewInPlace later renames the download over the
    // target, only that name changes, and ".old" still holds the previous content.
    if (::link(target.c_str(), old.c_str()) == 0) {
        return true;
    }
    fs::copy_file(target, old, code);
    if (code) {
        error = "cannot keep " + target.string() + " as " + old.string() + ": " + ErrorOf(code);
        return false;
    }
    return true;
}

// The downloaded file takes the installed one's permissions, writable by its owner alone as a
// new download is; a new program file may be run, a new data file read.
bool PutNewInPlace(const fs::path& target, bool existed, bool program, std::string& error) {
    const fs::path downloaded = WithSuffix(target, ".new");
    mode_t mode = program ? 0755 : user_files::kFileMode;
    struct stat installed {};
    if (existed && ::stat(target.c_str(), &installed) == 0) {
        // 07777 drops the file type bits that stat returns along with the permissions. An
        // installed 0555 gains the owner's write bit and becomes 0755.
        mode = ((installed.st_mode & 07777) | S_IWUSR) & ~user_files::kOthersWrite;
    }
    // The mode is set before the rename, so the target never appears under its name with the wrong
    // permissions. The rename swaps the file in one step; if either call fails, the installed file
    // is untouched and the download is left for RemoveDownloads.
    if (::chmod(downloaded.c_str(), mode) != 0 ||
        ::rename(downloaded.c_str(), target.c_str()) != 0) {
        error = "cannot put " + downloaded.string() + " in place of " + target.string() + ": " +
                std::strerror(errno);
        return false;
    }
    return true;
}

// Puts the kept previous file back (or removes a file that had none) after a later file of the
// same group failed.
bool RestorePrevious(const fs::path& target, bool existed) {
    if (!existed) {
        return ::unlink(target.c_str()) == 0;
    }
    const fs::path old = WithSuffix(target, ".old");
    // The rename replaces the new file and uses up the ".old" name, so a restored file has no kept
    // copy afterwards.
    return ::rename(old.c_str(), target.c_str()) == 0;
}

// Makes the folders between the root and the target's folder; none outside the root.
bool MakeFolders(const fs::path& root, const fs::path& target, std::string& error) {
    std::error_code code;
    const fs::path folder = target.parent_path();
    fs::path made = root;
    // With root /a and target /a/b/c/file the relative folder is b/c, so /a/b is made first and
    // then /a/b/c. A target directly in the root gives ".", which is skipped.
    for (const fs::path& element : folder.lexically_relative(root)) {
        if (element.empty() || element == ".") {
            continue;
        }
        made /= element;
        if (!fs::exists(made, code)) {
            user_files::MakeFolder(made, code);
            if (code) {
                error = "cannot make the folder " + made.string() + ": " + ErrorOf(code);
                return false;
            }
        }
    }
    return true;
}

// The box and the log line for a file the run does not trust, and what to do about it.
std::string UnreadText(const fs::path& file, const OwnedFileRead& read) {
    return "Renewer did not read " + file.string() + ": " + read.reason +
           ". Nothing was downloaded or replaced." +
           (read.advice.empty() ? std::string() : "\n" + read.advice);
}

} // namespace

// A missing or refused file is parsed as empty text, so the folders still get their defaults. Run
// needs that: it opens the log in the shared data folder first and can then record the refusal
// there.
RenewerFolders ReadMachineValues(const fs::path& keyPath, std::optional<std::string>& refusal) {
    const fs::path file = keyPath / UserPrefs::kMachineFileName;
    const OwnedFileRead read = ReadOwnedFile(file, ::geteuid());
    refusal.reset();
    if (read.outcome == OwnedFileRead::Outcome::kRefused) {
        refusal = UnreadText(file, read);
    }
    const PrefsKey key =
        PrefsKey::Parse(read.outcome == OwnedFileRead::Outcome::kRead ? read.text : std::string());
    RenewerFolders folders;
    // Has no default. Without it no entry counts as a program file and Restart starts nothing.
    folders.orvaneDirectory = TextValue(key, "OrvaneDirectory");
    folders.sharedDataDirectory =
        TextValue(key, "SharedDataDirectory")
            .value_or(StandardFolders::UserDataFolder() + "/Korvalt/Orvane 6");
    // The default builds on sharedDataDirectory, so that one must be settled first.
    folders.sharedFilesPath =
        TextValue(key, "SharedFilesPath").value_or(folders.sharedDataDirectory + "/Programs");
    return folders;
}

// Gives the text to show when the run must not begin, or nothing when it may.
std::optional<std::string> RefusalToRunAs(uid_t effectiveUser) {
    if (effectiveUser != 0) {
        return std::nullopt;
    }
    return "Renewer does not run as root. Updates of an installed package of Orvane 6 come from "
           "the system's package manager; Orvane 6 in a user's own folder is updated by that "
           "user. Nothing was downloaded or replaced.";
}

Renewer::Renewer(RenewerUi& ui, RenewerOptions options) : m_ui(ui), m_options(std::move(options)) {}

Renewer::~Renewer() {
    std::fill(m_password.begin(), m_password.end(), '\0');
    std::fill(m_userName.begin(), m_userName.end(), '\0');
    if (m_log >= 0) {
        ::close(m_log);
    }
}

// The log is the user's alone, also one an earlier version left readable by others; it never
// holds the proxy's credentials.
void Renewer::OpenLog() {
    std::error_code ignored;
    const fs::path logs = fs::path(m_folders.sharedDataDirectory) / "Logs";
    user_files::MakeFolders(logs, ignored);
    // O_NOFOLLOW makes the open fail when the log's name is a symbolic link, and O_APPEND adds to
    // earlier runs. The mode 0600 counts only for a newly created file, hence the fchmod for one
    // that was there before.
    m_log = ::open((logs / "Renewer.log").c_str(),
                   O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_log >= 0 && ::fchmod(m_log, 0600) != 0) {
        ::close(m_log);
        // A negative descriptor means no log: Log then does nothing and the run goes on without
        // one.
        m_log = -1;
    }
}

void Renewer::Log(const std::string& line) {
    if (m_log < 0) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    std::tm local{};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", ::localtime_r(&now, &local));
    const std::string text = std::string(stamp) + ' ' + line + '\n';
    std::size_t written = 0;
    // write may take only part of the text or be interrupted by a signal, so the loop goes on from
    // what was written. Any other failure drops the rest of the line without stopping the update.
    while (written < text.size()) {
        const ssize_t count = ::write(m_log, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void Renewer::Fail(const std::string& text) {
    Log(text);
    m_ui.ShowError(text);
}

ClosingProgramWait::State RenewerUi::AwaitClosingProgram(ClosingProgramWait& wait) {
    // Blocks the calling thread and polls every 50 ms until the state is something other than
    // kWaiting.
    ClosingProgramWait::State state = wait.Poll();
    while (state == ClosingProgramWait::State::kWaiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = wait.Poll();
    }
    return state;
}

// Files replaced under a running program can leave it broken, so its user decides whether to go
// on, while it is waited for or when the bound has passed; nobody to ask (no display) goes on.
void Renewer::AwaitClosingProgram(pid_t process) {
    const std::string named = "process " + std::to_string(process);
    Log("waiting for " + named + " to end");
    const std::string seconds = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(m_options.waitBound).count());
    ClosingProgramWait wait([process] { return ClosingProgramWait::ProcessRuns(process); },
                            m_options.waitBound);
    // Each round has three ends: the user went on while waiting, the process ended, or the bound
    // passed and the user is asked. Only a yes to that question starts another round, on the same
    // wait object.
    for (;;) {
        const ClosingProgramWait::State ended = m_ui.AwaitClosingProgram(wait);
        if (ended == ClosingProgramWait::State::kUserWentOn) {
            Log("going on while " + named + " runs, as the user chose while waiting");
            return;
        }
        if (ended != ClosingProgramWait::State::kBoundPassed) {
            return; // it has ended
        }
        Log(named + " is still running after " + seconds + " s");
        const bool again = m_ui.AskWaitAgain("Orvane 6 is still running after " + seconds +
                                             " seconds, and its files cannot be replaced safely "
                                             "while it runs.");
        if (!again) {
            Log("going on while " + named + " runs");
            return;
        }
        Log("waiting again for " + named);
        wait.WaitAgain();
    }
}

int Renewer::Run(const std::vector<std::string>& words, const RenewerInput& input) {
    // The first two words are the proxy's user name and password, and each is overridden by the
    // input when it holds one. This test protects the access to both words below.
    if (words.size() < 2) {
        m_ui.ShowUsage();
        return 2;
    }
    std::optional<std::string> refusal;
    m_folders = ReadMachineValues(m_options.keyPath, refusal);
    OpenLog();
    Log("run started");
    if (refusal) {
        Fail(*refusal);
        return 1;
    }
    m_userName = input.userName.value_or(words[0]);
    m_password = input.password.value_or(words[1]);

    bool usage = false;
    const std::optional<std::vector<UpdateListEntry>> listed = ReadList(words, usage);
    // Tested before the missing list, because a malformed count also returns no list. A list
    // missing for another reason has already been logged or shown by ReadList.
    if (usage) {
        Log("malformed command line");
        m_ui.ShowUsage();
        return 2;
    }
    if (!listed) {
        return 1;
    }
    // The whole list is checked before the wait and the first download, so one bad line ends the
    // run with nothing changed.
    std::optional<std::vector<Entry>> entries = Confine(*listed);
    if (!entries) {
        return 1;
    }
    if (input.waitFor) {
        AwaitClosingProgram(*input.waitFor);
    }
    // Set after the wait for the closing program, so the time the user takes there does not count
    // against the downloads.
    m_deadline = std::chrono::steady_clock::now() + m_options.runLimit;
    const bool replaced = RunEntries(*entries);
    // Whatever stopped the run, no partial, tampered or unused download stays behind.
    RemoveDownloads(*entries);
    if (!replaced) {
        Log("the run stopped; the files not replaced are as they were");
        return 1;
    }
    return Restart() ? 0 : 1;
}

bool Renewer::RunEntries(std::vector<Entry>& entries) {
    // The program's files go together, where the first of them stands in the list: a new
    // program beside an old library of its own cannot start.
    bool programDone = false;
    // With data A, program P1, data B and program P2 in the list, A is fetched and replaced, then
    // P1 and P2 are both fetched and replaced together, then B; P2 is skipped when its own turn
    // comes. If B fails, A, P1 and P2 stay replaced.
    for (Entry& entry : entries) {
        if (!entry.program) {
            if (!Fetch(entry) || !ReplaceData(entry)) {
                return false;
            }
            continue;
        }
        if (programDone) {
            continue;
        }
        programDone = true;
        std::vector<Entry*> group;
        for (Entry& member : entries) {
            if (member.program) {
                if (!Fetch(member)) {
                    return false;
                }
                // The pointers lead into entries, which must not grow or shrink while the group is
                // in use.
                group.push_back(&member);
            }
        }
        if (!ReplaceProgram(group)) {
            return false;
        }
    }
    return true;
}

void Renewer::RemoveDownloads(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const fs::path downloaded = WithSuffix(entry.target, ".new");
        std::error_code code;
        // Returns false without an error when the file is not there, the usual case after a
        // successful rename; only real failures reach the log line below.
        if (fs::remove(downloaded, code)) {
            Log("removed " + downloaded.string());
        } else if (code && code != std::errc::no_such_file_or_directory) {
            Log("cannot remove " + downloaded.string() + ": " + ErrorOf(code));
        }
    }
}

std::optional<std::vector<UpdateListEntry>> Renewer::ReadList(const std::vector<std::string>& words,
                                                              bool& usage) {
    // Two words mean that the list is in the file. Otherwise the third word is a count, followed
    // by two words for each entry.
    if (words.size() == 2) {
        const fs::path file = fs::path(m_folders.sharedDataDirectory) / "FileList.txt";
        const OwnedFileRead read = ReadOwnedFile(file, ::geteuid());
        // A missing list gets a log line but no error box, though Run still returns 1.
        if (read.outcome == OwnedFileRead::Outcome::kMissing) {
            Log("no list " + file.string() + "; nothing to do");
            return std::nullopt;
        }
        if (read.outcome == OwnedFileRead::Outcome::kRefused) {
            Fail(UnreadText(file, read));
            return std::nullopt;
        }
        std::optional<std::vector<UpdateListEntry>> listed = ReadUpdateList(read.text);
        if (!listed) {
            Fail("The list of updates " + file.string() +
                 " is damaged. Nothing was downloaded or replaced.");
        }
        return listed;
    }
    const std::optional<std::uint32_t> count = ParseCount(words[2]);
    if (!count) {
        usage = true;
        return std::nullopt;
    }
    std::vector<UpdateListEntry> listed;
    // The second test requires both words of a pair: six words with a count of 2 give one entry,
    // as the second would need index 6. Words beyond the count are ignored. These entries carry no
    // size or sha256 for the download.
    for (std::size_t i = 0; i < *count && 4 + 2 * i < words.size(); ++i) {
        listed.push_back({words[3 + 2 * i], words[4 + 2 * i], std::nullopt, std::nullopt});
    }
    return listed;
}

std::optional<std::vector<Renewer::Entry>>
Renewer::Confine(const std::vector<UpdateListEntry>& listed) {
    UpdateRoots roots{m_folders.sharedDataDirectory, m_folders.sharedFilesPath};
    std::optional<fs::path> programRoot;
    if (m_folders.orvaneDirectory && !m_folders.orvaneDirectory->empty()) {
        roots.push_back(*m_folders.orvaneDirectory);
        std::error_code ignored;
        // Brought into canonical form for the comparison with confined->root below;
        // weakly_canonical also works when the end of the path does not exist.
        programRoot = fs::weakly_canonical(*m_folders.orvaneDirectory, ignored).lexically_normal();
    }
    std::vector<Entry> entries;
    for (const UpdateListEntry& entry : listed) {
        const std::optional<ConfinedTarget> confined = ConfineTarget(entry.target, roots);
        if (!confined) {
            Fail("The list of updates names " + entry.target +
                 ", which lies outside the folders of Orvane 6. Nothing was downloaded or "
                 "replaced.");
            return std::nullopt;
        }
        // Only verified https: a line naming anything else is a damaged or altered list.
        if (!SplitHttpsUrl(HttpDownload::WithScheme(entry.url))) {
            Fail("The list of updates names the download " + entry.url +
                 ", which is no https URL. Nothing was downloaded or replaced.");
            return std::nullopt;
        }
        std::error_code ignored;
        // From here on the run works with the root and target that ConfineTarget gave back, not
        // with the path as listed.
        entries.push_back({entry, confined->root, confined->target,
                           programRoot && confined->root == *programRoot,
                           fs::exists(confined->target, ignored)});
    }
    return entries;
}

bool Renewer::Fetch(Entry& entry) {
    std::string error;
    if (!MakeFolders(entry.root, entry.target, error)) {
        Fail(error);
        return false;
    }
    std::error_code ignored;
    // Looked up again, since the answer from Confine may be out of date: a data file listed twice
    // is new the first time and exists the second time, so it then gets its ".old".
    entry.existed = fs::exists(entry.target, ignored);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond counts as no time left and a zero
    // limit is never handed to the download.
    if (left.count() <= 0) {
        Fail("The update took too long and was stopped. " + entry.target.string() +
             " and the files after it were not replaced.");
        return false;
    }
    // A download left by a run that was stopped is never taken for this one's.
    fs::remove(WithSuffix(entry.target, ".new"), ignored);
    HttpsOptions https = m_options.https;
    // Each download may use what is left of the whole run: with a limit of 10 minutes and 4
    // already spent, this one gets 6.
    https.totalTimeout = left;
    Log("downloading " + entry.listed.url + " to " + entry.target.string() + ".new");
    const DownloadResult result =
        m_ui.Download({entry.listed.url, WithSuffix(entry.target, ".new"), m_userName, m_password,
                       entry.listed.size, entry.listed.sha256, https});
    // The user stopped it, so there is only a log line and no error box.
    if (result.outcome == DownloadResult::Outcome::kCancelled) {
        Log("download cancelled; the run stops");
        return false;
    }
    if (result.outcome != DownloadResult::Outcome::kFinished) {
        // The dialog showed its own box when it had a text; a failure without one still says
        // what failed.
        const std::string why = result.errorText.empty()
                                    ? "the download of " + entry.listed.url + " failed"
                                    : result.errorText;
        Log("download failed (" + why + "); the run stops");
        if (result.errorText.empty()) {
            m_ui.ShowError(why + ". " + entry.target.string() + " was not replaced.");
        }
        return false;
    }
    return true;
}

bool Renewer::ReplaceData(const Entry& entry) {
    std::string error;
    // Keeping comes first, and if it fails nothing is put in place. If the second step fails, the
    // rename has not happened and the installed file still stands, so there is nothing to restore.
    if ((entry.existed && !KeepPrevious(entry.target, error)) ||
        !PutNewInPlace(entry.target, entry.existed, false, error)) {
        Fail("Orvane 6 could not replace a file and kept the installed one; it was not "
             "restarted.\n" +
             error);
        return false;
    }
    Log("replaced " + entry.target.string());
    return true;
}

bool Renewer::ReplaceProgram(const std::vector<Entry*>& entries) {
    std::string error;
    // All previous files are kept before the first one is replaced, so a failure here leaves every
    // installed program file in place.
    for (const Entry* entry : entries) {
        if (entry->existed && !KeepPrevious(entry->target, error)) {
            Fail("Orvane 6 could not replace its program files and kept the installed ones; it "
                 "was not restarted.\n" +
                 error);
            return false;
        }
    }
    for (std::size_t done = 0; done < entries.size(); ++done) {
        if (!PutNewInPlace(entries[done]->target, entries[done]->existed, true, error)) {
            // If the third file fails, done is 2 and the first two are put back; the third was
            // never replaced and needs nothing. A file that cannot be restored is logged, and the
            // others are still tried.
            for (std::size_t i = 0; i < done; ++i) {
                if (!RestorePrevious(entries[i]->target, entries[i]->existed)) {
                    Log("cannot restore " + entries[i]->target.string());
                }
            }
            Fail("Orvane 6 could not replace its program files and kept the installed ones; it "
                 "was not restarted.\n" +
                 error);
            return false;
        }
    }
    for (const Entry* entry : entries) {
        Log("replaced " + entry->target.string());
    }
    return true;
}

bool Renewer::Restart() {
    if (!m_folders.orvaneDirectory || m_folders.orvaneDirectory->empty()) {
        Log("no program folder; nothing restarted");
        return true;
    }
    const std::string program = *m_folders.orvaneDirectory + "/" + m_options.programName;
    // posix_spawn takes pointers to non-const characters but does not change them, and program
    // lives until the call is over.
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The program gets no descriptor of the updater's (its log, a download) but the standard ones.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t started = 0;
    // Returns the error number itself rather than setting errno, hence strerror(error) below. The
    // started program is not waited for and runs on by itself.
    const int error = ::posix_spawn(&started, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Fail("Orvane 6 was updated but could not be started: " + program + ": " +
             std::strerror(error));
        return false;
    }
    Log("started " + program);
    return true;
}
