// The updater's entry point: a wx program without a main window. Its whole run happens in start-up,
// which then reports failure so the process ends.
#include "shell/base/UserPrefs.h"
#include "updater/HttpDownloadDlg.h"
#include "updater/Renewer.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <unistd.h>

namespace {

// The password and the process id arrive at once or not at all.
constexpr std::chrono::seconds kInputBound{5};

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
};

class RenewerApp : public wxApp {
public:
    bool OnInit() override {
        const RenewerInput input = ReadRenewerInput(STDIN_FILENO, kInputBound);
        std::vector<std::string> words;
        for (int i = 1; i < argc; ++i) {
            words.push_back(argv[i].utf8_string());
        }
        WxRenewerUi ui;
        RenewerOptions options;
        options.keyPath = UserPrefs::DefaultKeyPath();
        Renewer(ui, options).Run(words, input);
        return false;
    }
};

} // namespace

wxIMPLEMENT_APP(RenewerApp);
