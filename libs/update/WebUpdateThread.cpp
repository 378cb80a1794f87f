/*
 * Runs at most one update check on a worker thread and lets the ending program cut it off. The
 * start claims the running flag under the lock, and the worker builds the request, the window
 * steps and the local survey, runs the sequence, then clears the flag under the same lock and
 * signals. The stop flag is read by the starter, by the steps before they show a message, question
 * or result, and by the request itself.
 */
#include "update/WebUpdateThread.h"

#include "base/VeskUserPrefs.h"
#include "update/UpdateCheck.h"
#include "update/UpdateCheckGui.h"

#include "facade/KI_AppServices.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> s_checkRunning{false};
std::atomic<bool> s_stop{false};
// The worker, kept to be joined; its end is told under the lock.
std::mutex s_workerLock;
std::condition_variable s_workerEnded;
std::thread s_worker;

// The check's sequence over this check's request and the GUI thread's windows.
class WebUpdateSteps : public UpdateCheckSteps {
public:
    WebUpdateSteps(VeskUpdater& request, UpdateCheckGui& gui) : m_request(request), m_gui(gui) {}

    // The result is dropped: a URL that does not split as https leaves the earlier parts in force,
    // and with none the fetch fails.
    void SetURL(const std::string& url) override { m_request.SetURL(url); }
    bool FetchAnswer(std::string& body) override { return m_request.GetServerFile(body); }
    void Step() override { m_gui.Step(); }
    void Close() override { m_gui.Close(); }
    // A program that is ending shows no more windows of the check.
    void ShowMessage(UpdateMessage message) override {
        if (!s_stop.load()) {
            m_gui.ShowMessage(message);
        }
    }
    bool AskContinueWithoutVersion(const std::string& fileName) override {
        // Once stopping, this answers no without opening the question.
        return !s_stop.load() && m_gui.AskContinueWithoutVersion(fileName);
    }
    void ShowResults(const UpdateLists& updates) override {
        if (!s_stop.load()) {
            m_gui.ShowResults(updates, m_request);
        }
    }
    void Log(const std::string& line) override { KI_AppServices::LogGUI("WebUpdate", line); }

private:
    VeskUpdater& m_request;
    UpdateCheckGui& m_gui;
};

} // namespace

namespace web_update {

bool CheckRunning() {
    return s_checkRunning.load();
}

bool StopRequested() {
    return s_stop.load();
}

bool StartWebUpdateCheck(CheckSetup setup) {
    std::lock_guard<std::mutex> guard(s_workerLock);
    // Tested under the lock: a start that got past here has set the running flag before the
    // stopper can take the lock, so the stopper waits for it.
    if (s_stop.load()) {
        return false;
    }
    bool expected = false;
    if (!s_checkRunning.compare_exchange_strong(expected, true)) {
        return false;
    }
    // The previous check has told its end; only its last steps may still run.
    if (s_worker.joinable()) {
        // Assigning to a std::thread that is still joinable would terminate the program.
        s_worker.join();
    }
    try {
        s_worker = std::thread(WebUpdateThread, std::move(setup));
    } catch (const std::system_error&) {
        // The flag was claimed before the thread existed; left set, it would block every later
        // check.
        s_checkRunning = false;
        return false;
    }
    return true;
}

bool StopWebUpdateCheck(std::chrono::milliseconds bound) {
    s_stop = true;
    std::unique_lock<std::mutex> guard(s_workerLock);
    // The wait releases the lock, which the worker needs to clear the flag. A timeout leaves the
    // thread unjoined, so a later call can wait again.
    if (!s_workerEnded.wait_for(guard, bound, [] { return !s_checkRunning.load(); })) {
        return false;
    }
    if (s_worker.joinable()) {
        s_worker.join();
    }
    return true;
}

void ResetAfterStop() {
    s_stop = false;
}

void WebUpdateThread(CheckSetup setup) {
    {
        // The inner block destroys the request, the survey and the sources before the flag is
        // cleared, so a finished wait means they are gone.
        CoreDataFileSources coreSources;
        DataFileSources& sources = setup.sources ? *setup.sources : coreSources;
        VeskUpdater request(*setup.gui, setup.options);
        request.SetStopFlag(&s_stop);
        request.SetURL(setup.url);
        WebUpdateSteps steps(request, *setup.gui);
        LocalVersionSurvey survey(setup.folders, sources);
        RunUpdateCheck(steps, survey,
                       setup.prefs != nullptr ? *setup.prefs : *VeskUserPrefs::Instance());
        // However the sequence ended, the window does not outlive the check.
        setup.gui->Close();
        setup.gui.reset();
        setup.sources.reset();
    }
    {
        std::lock_guard<std::mutex> guard(s_workerLock);
        // Cleared under the lock so that a waiter between testing the flag and falling asleep
        // cannot miss the signal.
        s_checkRunning = false;
    }
    s_workerEnded.notify_all();
}

} // namespace web_update
