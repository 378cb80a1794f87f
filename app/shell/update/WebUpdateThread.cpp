/*
 * Runs one update check on a detached thread, with an atomic flag keeping a second one from
 * starting meanwhile. StartWebUpdateCheck raises the flag and passes the setup to WebUpdateThread,
 * which builds the request, the survey of local versions and the steps object, then lets
 * RunUpdateCheck drive them. The steps forward network work to the request and window work to the
 * GUI object.
 */
#include "shell/update/WebUpdateThread.h"

#include "shell/base/VeskUserPrefs.h"
#include "shell/update/UpdateCheck.h"
#include "shell/update/UpdateCheckGui.h"

#include "facade/KI_Shell.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> s_checkRunning{false};

// The check's sequence over this check's request and the GUI thread's windows.
class WebUpdateSteps : public UpdateCheckSteps {
public:
    WebUpdateSteps(VeskUpdater& request, UpdateCheckGui& gui) : m_request(request), m_gui(gui) {}

    void SetURL(const std::string& url) override { m_request.SetURL(url); }
    bool FetchAnswer(std::string& body) override { return m_request.GetServerFile(body); }
    void Step() override { m_gui.Step(); }
    void Close() override { m_gui.Close(); }
    void ShowMessage(UpdateMessage message) override { m_gui.ShowMessage(message); }
    bool AskContinueWithoutVersion(const std::string& fileName) override {
        return m_gui.AskContinueWithoutVersion(fileName);
    }
    void ShowResults(const UpdateLists& updates) override { m_gui.ShowResults(updates, m_request); }
    void Log(const std::string& line) override { KI_Shell::LogGUI("WebUpdate", line); }

private:
    VeskUpdater& m_request;
    UpdateCheckGui& m_gui;
};

} // namespace

namespace web_update {

bool CheckRunning() { return s_checkRunning.load(); }

bool StartWebUpdateCheck(CheckSetup setup) {
    bool expected = false;
    // Test and set are one operation: of two callers at the same moment, one gets false.
    if (!s_checkRunning.compare_exchange_strong(expected, true)) {
        return false;
    }
    try {
        std::thread(WebUpdateThread, std::move(setup)).detach();
    } catch (const std::system_error&) {
        // No thread exists to clear the flag, so without this no later check could start.
        s_checkRunning = false;
        return false;
    }
    return true;
}

void WebUpdateThread(CheckSetup setup) {
    {
        CoreDataFileSources coreSources;
        DataFileSources& sources = setup.sources ? *setup.sources : coreSources;
        VeskUpdater request(*setup.gui, setup.options);
        request.SetURL(setup.url);
        WebUpdateSteps steps(request, *setup.gui);
        LocalVersionSurvey survey(setup.folders, sources);
        RunUpdateCheck(steps, survey,
                       setup.prefs != nullptr ? *setup.prefs : *VeskUserPrefs::Instance());
        // However the sequence ended, the window does not outlive the check.
        setup.gui->Close();
        // setup lives until the function returns, which is after the flag falls; released by hand,
        // these objects are let go before another check can begin.
        setup.gui.reset();
        setup.sources.reset();
    }
    s_checkRunning = false;
}

} // namespace web_update
