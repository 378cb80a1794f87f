/*
 * Carries the update check's dialogs and progress steps from its worker thread to the GUI thread
 * and brings the answers back. Each window call goes through OnGuiThread, which runs it at once
 * when already on the GUI thread, and otherwise queues it and waits for the result. The windows
 * sit in one shared block that the calls needing it hold by shared pointer, so the block lasts as
 * long as such a call is queued. When the program is ending, the caller gets the fallback answer,
 * false throughout.
 */
#include "frame/WxUpdateCheckGui.h"

#include "dialogs/DBUpdateDlg.h"
#include "dialogs/ProxyAuthenticateDlg.h"
#include "dialogs/WebProgressDlg.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/TextFormat.h"
#include "update/WebUpdateThread.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include <functional>
#include <future>

namespace {

wxString FromUtf8(const std::string& text) {
    // The length is passed along, so a zero byte does not cut the text short; bytes that are not
    // valid UTF-8 give an empty string.
    return wxString::FromUTF8(text.data(), text.size());
}

// Runs the call on the GUI thread and waits for its result; whenGone when the GUI thread will not
// run it any more (the program is ending).
template <typename Result> Result OnGuiThread(std::function<Result()> call, Result whenGone) {
    // A call queued from the GUI thread could not run while that same thread waits here, so it is
    // made directly.
    if (wxIsMainThread()) {
        return call();
    }
    wxAppConsole* app = wxTheApp;
    if (app == nullptr) {
        return whenGone;
    }
    // CallAfter needs a callable it can copy, and a promise can only be moved, hence the shared
    // pointer. It also keeps the promise alive for a call that runs after the waiting has ended.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    // After a stop request nothing is queued at all, so the call never runs.
    if (web_update::StopRequested()) {
        return whenGone;
    }
    app->CallAfter([promise, call = std::move(call)] { promise->set_value(call()); });
    // The GUI thread stops handling calls once the program ends: then the check stops waiting.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A stop is noticed at the next 50 ms step. It ends the waiting only and does not withdraw
        // the queued call.
        if (web_update::StopRequested()) {
            return whenGone;
        }
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return whenGone;
    }
}

} // namespace

// The weak references turn null when their window is destroyed. The preferences are held by
// reference and must outlive every call that uses this block.
struct WxUpdateCheckGui::Windows {
    wxWeakRef<wxWindow> mainWindow;
    wxWeakRef<WebProgressDlg> progress;
    KI_OrvProg* facade = nullptr;
    VeskUserPrefs& prefs;
    std::string renewer;
};

// An empty renewer is replaced here, so ShowResults can use the field without testing it.
WxUpdateCheckGui::WxUpdateCheckGui(wxWindow* mainWindow, WebProgressDlg* progress,
                                   KI_OrvProg* facade, VeskUserPrefs& prefs, std::string renewer)
    : m_windows(std::make_shared<Windows>(
          Windows{mainWindow, progress, facade, prefs,
                  renewer.empty() ? DBUpdateDlg::DefaultRenewer() : std::move(renewer)})) {}

// A weak reference is unlinked from its window on the GUI thread only.
WxUpdateCheckGui::~WxUpdateCheckGui() {
    // The block moves into a call that does nothing and is released along with it. On the GUI
    // thread, or without an application object, the member is released here as usual.
    if (!wxIsMainThread() && wxTheApp != nullptr) {
        wxTheApp->CallAfter([windows = std::move(m_windows)] {});
    }
}

void WxUpdateCheckGui::Step() {
    OnGuiThread<bool>(
        [windows = m_windows] {
            if (windows->progress) {
                windows->progress->Step();
            }
            return true;
        },
        false);
}

void WxUpdateCheckGui::Close() {
    OnGuiThread<bool>(
        [windows = m_windows] {
            if (windows->progress) {
                windows->progress->Close();
            }
            // A closed wx window may be destroyed only later; dropping the reference now makes a
            // following Step or Close do nothing.
            windows->progress.Release();
            return true;
        },
        false);
}

void WxUpdateCheckGui::ShowMessage(UpdateMessage message) {
    OnGuiThread<bool>(
        [message] {
            // Every value other than kCannotConnect shows the all-current text, so a new message
            // needs a branch of its own.
            if (message == UpdateMessage::kCannotConnect) {
                ShowMessageBox(InterfaceText(text_ids::kUpdateCannotConnect),
                               wxOK | wxICON_EXCLAMATION);
            } else {
                ShowMessageBox(InterfaceText(text_ids::kUpdateAllCurrent),
                               wxOK | wxICON_INFORMATION);
            }
            return true;
        },
        false);
}

bool WxUpdateCheckGui::AskContinueWithoutVersion(const std::string& fileName) {
    return OnGuiThread<bool>(
        [fileName] {
            const wxString text =
                TextFormat::Texts(InterfaceText(text_ids::kUpdateNoVersion), {FromUtf8(fileName)});
            return ShowMessageBox(text, wxYES_NO | wxICON_QUESTION) == wxID_YES;
        },
        false);
}

// The dialog is modeless: the check ends while the user chooses, so the dialog keeps its own
// copies of the lists and the credentials.
void WxUpdateCheckGui::ShowResults(const UpdateLists& updates, const VeskUpdater& request) {
    OnGuiThread<bool>(
        [windows = m_windows, &updates, &request] {
            // Without its parent window the dialog is not made, and the lists are not shown.
            if (!windows->mainWindow) {
                return false;
            }
            RenewerLaunch launch;
            launch.program = windows->renewer;
            launch.proxyUserName = request.ProxyUserName();
            launch.proxyPassword = request.ProxyPassword();
            auto* dialog = new DBUpdateDlg(windows->mainWindow.get(), updates, std::move(launch),
                                           windows->facade, windows->prefs);
            dialog->Show();
            return true;
        },
        false);
}

bool WxUpdateCheckGui::AskProxyCredentials(std::string& userName, std::string& password) {
    return OnGuiThread<bool>(
        [windows = m_windows, &userName, &password] {
            // A modal dialog is finished when ShowModal returns, so it can live on the stack,
            // unlike the results dialog. The caller's strings change only after OK.
            ProxyAuthenticateDlg dialog(windows->prefs);
            if (dialog.ShowModal() != wxID_OK) {
                return false;
            }
            userName = dialog.UserName();
            password = dialog.Password();
            return true;
        },
        false);
}
