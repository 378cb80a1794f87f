// The updater's entry point. As root it refuses on standard error before anything else: nothing
// of the toolkit starts, which would read the settings of the environment's folders (su and
// sudo -E keep a user's) and load the modules they name. With a display that opens it is a wx
// program without a main window: its whole run happens in start-up, in the download dialogs and
// boxes, and its result is the process's exit status. Without one (started from a console or a
// service session, or a display that cannot be opened) the same run goes without windows:
// progress and errors on standard error, no proxy dialog.
#include "base/UserPrefs.h"
#include "updater/ClosingProgramDlg.h"
#include "updater/ConsoleRenewerUi.h"
#include "updater/HttpDownloadDlg.h"
#include "updater/Renewer.h"
#include "updater/UsableDisplay.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The password and the process id arrive at once or not at all.
constexpr std::chrono::seconds kInputBound{5};

RenewerOptions Options() {
    RenewerOptions options;
    options.keyPath = UserPrefs::DefaultKeyPath();
    return options;
}

class WxRenewerUi : public RenewerUi {
public:
    void ShowUsage() override { wxMessageBox(Renewer::kUsage, "Renewer", wxOK); }
    DownloadResult Download(const DownloadRequest& request) override {
        CHttpDownloadDlg dialog(request);
        dialog.ShowModal();
        return dialog.Result();
    }
    void ShowError(const std::string& text) override {
        wxMessageBox(wxString::FromUTF8(text.c_str()), "Renewer", wxOK | wxICON_ERROR);
    }
    ClosingProgramWait::State AwaitClosingProgram(ClosingProgramWait& wait) override {
        ClosingProgramDlg dialog(wait);
        return dialog.Run();
    }
    bool AskWaitAgain(const std::string& text) override {
        return wxMessageBox(wxString::FromUTF8(text.c_str()) +
                                "\nClose Orvane 6 and choose Yes to wait for it again, or No to "
                                "update it now.",
                            "Renewer", wxYES_NO | wxICON_WARNING) == wxYES;
    }
};

class RenewerApp : public wxApp {
public:
    // started is set once the toolkit is up on the display; the app is gone when it is not.
    RenewerApp(const RenewerInput& input, bool& started) : m_input(input), m_started(started) {}

    bool Initialize(int& argc, wxChar** argv) override {
        m_started = wxApp::Initialize(argc, argv);
        return m_started;
    }

    bool OnInit() override {
        std::vector<std::string> words;
        for (int i = 1; i < argc; ++i) {
            words.push_back(argv[i].utf8_string());
        }
        WxRenewerUi ui;
        m_status = Renewer(ui, Options()).Run(words, m_input);
        return true;
    }
    // The run is over before the loop would start: its result is the exit status.
    int OnRun() override { return m_status; }

private:
    RenewerInput m_input;
    bool& m_started;
    int m_status = 1;
};

int RunWithoutWindows(int argc, char** argv, const RenewerInput& input) {
    ConsoleRenewerUi ui;
    return Renewer(ui, Options()).Run(std::vector<std::string>(argv + 1, argv + argc), input);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<std::string> refusal = RefusalToRunAs(::geteuid())) {
        std::fprintf(stderr, "Renewer: %s\n", refusal->c_str());
        return 1;
    }
    // Read before anything else may open a descriptor or wait.
    RenewerInput input = ReadRenewerInput(STDIN_FILENO, kInputBound);
    if (!UsableDisplay()) {
        return RunWithoutWindows(argc, argv, input);
    }
    // The display may still fail the toolkit (its server gone or restarting since the look):
    // the toolkit's reason goes to standard error, not into a box that cannot open, and the
    // run goes on without windows. Once the toolkit is up, its own log target takes over.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    bool started = false;
    wxApp::SetInstance(new RenewerApp(input, started));
    const int status = wxEntry(argc, argv);
    if (started) {
        return status;
    }
    std::fprintf(stderr, "Renewer: the display could not be used; going on without windows.\n");
    return RunWithoutWindows(argc, argv, input);
}
