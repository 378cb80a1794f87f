// The updater's entry point. With a display it is a wx program without a main window: its whole
// run happens in start-up, in the download dialogs and boxes, and its result is the process's exit
// status. Without one (started from a console or a service session) the same run goes without
// windows: progress and errors on standard error, no proxy dialog.
#include "base/UserPrefs.h"
#include "updater/HttpDownloadDlg.h"
#include "updater/Renewer.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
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
    bool AskWaitAgain(const std::string& text) override {
        return wxMessageBox(wxString::FromUTF8(text.c_str()), "Renewer",
                            wxYES_NO | wxICON_WARNING) == wxYES;
    }
};

class ConsoleRenewerUi : public RenewerUi, private DownloadObserver {
public:
    void ShowUsage() override { std::fprintf(stderr, "%s\n", Renewer::kUsage); }
    DownloadResult Download(const DownloadRequest& request) override {
        const DownloadResult result = Transfer(request);
        // As the dialog does: a failure with a text is shown here, the run only logs it.
        if (result.outcome == DownloadResult::Outcome::kFailed && !result.errorText.empty()) {
            ShowError(result.errorText);
        }
        return result;
    }
    void ShowError(const std::string& text) override {
        std::fprintf(stderr, "Renewer: %s\n", text.c_str());
    }
    // Nobody to ask: the run goes on.
    bool AskWaitAgain(const std::string& text) override {
        std::fprintf(stderr, "Renewer: %s\n", text.c_str());
        return false;
    }

private:
    DownloadResult Transfer(const DownloadRequest& request) {
        HttpDownload download(request);
        std::string error;
        if (!download.SplitUrl()) {
            return {DownloadResult::Outcome::kFailed, "no https URL: " + request.url};
        }
        if (!download.OpenFile(error)) {
            return {DownloadResult::Outcome::kFailed, error};
        }
        std::fprintf(stderr, "Renewer: %s\n", download.FileFromServerText().c_str());
        return download.Run(*this);
    }
    void OnStatus(const std::string& text) override {
        std::fprintf(stderr, "Renewer: %s\n", text.c_str());
    }
    void OnProgress(const ProgressTexts&) override {}
    // Nobody to ask: a proxy that wants other credentials than those handed over ends the run.
    bool AskProxyCredentials(std::string&, std::string&) override { return false; }
};

// The run, or only the refusal's box when the updater may not run.
int RunOrRefuse(RenewerUi& ui, const std::optional<std::string>& refusal,
                const std::vector<std::string>& words, const RenewerInput& input) {
    if (refusal) {
        ui.ShowError(*refusal);
        return 1;
    }
    return Renewer(ui, Options()).Run(words, input);
}

class RenewerApp : public wxApp {
public:
    RenewerApp(const RenewerInput& input, std::optional<std::string> refusal)
        : m_input(input), m_refusal(std::move(refusal)) {}

    bool OnInit() override {
        std::vector<std::string> words;
        for (int i = 1; i < argc; ++i) {
            words.push_back(argv[i].utf8_string());
        }
        WxRenewerUi ui;
        m_status = RunOrRefuse(ui, m_refusal, words, m_input);
        return true;
    }
    // The run is over before the loop would start: its result is the exit status.
    int OnRun() override { return m_status; }

private:
    RenewerInput m_input;
    std::optional<std::string> m_refusal;
    int m_status = 1;
};

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> refusal = RefusalToRunAs(::geteuid());
    // Read before anything else may open a descriptor or wait.
    RenewerInput input = ReadRenewerInput(STDIN_FILENO, kInputBound);
    if (!HasDisplay()) {
        std::vector<std::string> words(argv + 1, argv + argc);
        ConsoleRenewerUi ui;
        return RunOrRefuse(ui, refusal, words, input);
    }
    wxApp::SetInstance(new RenewerApp(input, std::move(refusal)));
    return wxEntry(argc, argv);
}
