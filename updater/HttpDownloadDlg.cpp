/*
 * Shows one download in a dialog while a worker thread runs it. Start opens the file and starts
 * the worker, whose Relay turns callbacks into calls queued on the dialog through Link, so the
 * controls are touched on the GUI thread alone. The worker's last queued call, OnDone, stores the
 * result and ends the dialog. Cancel, Escape and a close that can be vetoed only abort the
 * transfer and leave the ending to OnDone. Both sides hold the Link, so it outlives whichever goes
 * first.
 */
#include "updater/HttpDownloadDlg.h"

#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <future>
#include <mutex>

namespace {

// Sizes in dialog units, as the dialog was drawn.
constexpr int kWidth = 214;
constexpr int kAnimationWidth = 192;
constexpr int kAnimationHeight = 32;
constexpr int kMargin = 7;

// c_str() ends the text at its first zero byte, and wxString gives an empty string for bytes that
// are not valid UTF-8.
wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

} // namespace

// What the worker shares with the dialog: the transfer, and the dialog while it lives. The worker
// reaches the dialog only through its queue, under the lock, so a dialog that is gone is never
// touched.
struct CHttpDownloadDlg::Link {
    explicit Link(DownloadRequest request) : download(std::move(request)) {}

    HttpDownload download;
    std::mutex lock;
    // Set by the constructor and cleared by the destructor. Queued calls run on the GUI thread as
    // those two do, so they use it without taking the lock.
    CHttpDownloadDlg* dialog = nullptr;
    // Fulfilled as the worker's last act; it gives the destructor a wait with a time limit, which
    // std::thread::join does not have.
    std::promise<void> ended;

    // Holds the lock across CallAfter, so the destructor cannot clear the pointer between the test
    // and the queueing. Once the pointer is cleared, the call is dropped and the caller is not
    // told.
    template <typename Call> void Post(Call call) {
        std::lock_guard<std::mutex> guard(lock);
        if (dialog != nullptr) {
            dialog->CallAfter(std::move(call));
        }
    }
};

class CHttpDownloadDlg::Relay : public DownloadObserver {
public:
    explicit Relay(std::shared_ptr<Link> link) : m_link(std::move(link)) {}

    void OnStatus(const std::string& text) override {
        m_link->Post([text, link = m_link] { link->dialog->OnStatus(text); });
    }
    void OnProgress(const ProgressTexts& texts) override {
        if (!texts.percent && !texts.rate && !texts.timeLeft) {
            return;
        }
        m_link->Post([texts, link = m_link] { link->dialog->OnProgress(texts); });
    }
    // Asked on the GUI thread; the worker waits, and gives up when the dialog goes.
    bool AskProxyCredentials(std::string& userName, std::string& password) override {
        // The answer and both strings are shared, not captured by reference: the worker may give
        // up and leave this method while the question is still open on the GUI thread, which then
        // writes to them.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> answered = answer->get_future();
        auto name = std::make_shared<std::string>();
        auto secret = std::make_shared<std::string>();
        m_link->Post([answer, name, secret, link = m_link] {
            answer->set_value(link->dialog->AskProxyCredentials(*name, *secret));
        });
        // If the dialog goes before the call has run, nobody answers, so the wait wakes every 100
        // ms to look for an abort.
        while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (m_link->download.Aborted()) {
                return false;
            }
        }
        if (!answered.get()) {
            return false;
        }
        userName = *name;
        password = *secret;
        return true;
    }

private:
    std::shared_ptr<Link> m_link;
};

CHttpDownloadDlg::CHttpDownloadDlg(DownloadRequest request, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "File Download"),
      m_link(std::make_shared<Link>(std::move(request))) {
    m_link->dialog = this;
    const int margin = ConvertDialogToPixels(wxSize(kMargin, 0)).x;
    // The dialog owns its child controls and, from SetSizerAndFit on, the sizers; none of them is
    // deleted by hand.
    m_animation = new wxActivityIndicator(this, wxID_ANY);
    m_animation->SetMinSize(ConvertDialogToPixels(wxSize(kAnimationWidth, kAnimationHeight)));
    m_status = new wxStaticText(this, wxID_ANY, wxString());
    m_fileFromServer = new wxStaticText(this, wxID_ANY, wxString());
    m_bar = new wxGauge(this, wxID_ANY, 100);
    m_bar->SetMinSize(ConvertDialogToPixels(wxSize(kWidth, 10)));
    m_timeLeft = new wxStaticText(this, wxID_ANY, wxString());
    m_rate = new wxStaticText(this, wxID_ANY, wxString());
    m_cancel = new wxButton(this, wxID_CANCEL, "&Cancel");

    auto* figures = new wxFlexGridSizer(2, wxSize(margin, margin / 2));
    figures->AddGrowableCol(1);
    figures->Add(new wxStaticText(this, wxID_ANY, "Estimated time left:"));
    figures->Add(m_timeLeft, wxSizerFlags().Expand());
    figures->Add(new wxStaticText(this, wxID_ANY, "Transfer rate:"));
    figures->Add(m_rate, wxSizerFlags().Expand());

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_animation, wxSizerFlags().Left());
    column->AddSpacer(margin);
    column->Add(m_status, wxSizerFlags().Expand());
    column->AddSpacer(margin / 2);
    column->Add(m_fileFromServer, wxSizerFlags().Expand());
    column->AddSpacer(margin / 2);
    column->Add(m_bar, wxSizerFlags().Expand());
    column->AddSpacer(margin);
    column->Add(figures, wxSizerFlags().Expand());
    column->AddSpacer(margin / 2);
    column->Add(m_cancel, wxSizerFlags().Right());
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, wxSizerFlags(1).Expand().Border(wxALL, margin));
    SetSizerAndFit(outer);
    // Keeps wxWidgets from turning Escape into a press of Cancel; OnCharHook takes the key
    // instead.
    SetEscapeId(wxID_NONE);

    // The event is not skipped, so the default handling of wxID_CANCEL, which would end the dialog
    // at once, does not run.
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelTransfer(); });
    Bind(wxEVT_CHAR_HOOK, &CHttpDownloadDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CHttpDownloadDlg::OnClose, this);
    CentreOnScreen();
}

CHttpDownloadDlg::~CHttpDownloadDlg() {
    // Abort comes before the pointer is cleared, so a worker whose question is dropped from then
    // on finds the abort and leaves its loop in Relay::AskProxyCredentials.
    m_link->download.Abort();
    {
        std::lock_guard<std::mutex> guard(m_link->lock);
        m_link->dialog = nullptr;
    }
    if (m_worker.joinable()) {
        std::future<void> ended = m_link->ended.get_future();
        if (ended.wait_for(kWorkerBound) == std::future_status::ready) {
            m_worker.join();
        } else {
            m_worker.detach(); // it holds the link, not the dialog
        }
    }
}

int CHttpDownloadDlg::ShowModal() {
    return Start() ? wxDialog::ShowModal() : wxID_CANCEL;
}

bool CHttpDownloadDlg::Start() {
    HttpDownload& download = m_link->download;
    if (!download.SplitUrl()) {
        // The error text stays empty and no box is shown; Renewer::Fetch shows its own message for
        // a failure without a text.
        m_result = {DownloadResult::Outcome::kFailed, {}};
        return false;
    }
    std::string error;
    if (!download.OpenFile(error)) {
        m_result = {DownloadResult::Outcome::kFailed, error};
        wxMessageBox(FromUtf8(error), GetTitle(), wxOK | wxICON_ERROR, GetParent());
        return false;
    }
    m_fileFromServer->SetLabel(FromUtf8(download.FileFromServerText()));
    m_animation->Start();
    // The thread captures the link and not this, so it can run on after the dialog is gone. OnDone
    // is queued before the promise is fulfilled.
    m_worker = std::thread([link = m_link] {
        Relay relay(link);
        const DownloadResult result = link->download.Run(relay);
        link->Post([result, link] { link->dialog->OnDone(result); });
        link->ended.set_value();
    });
    return true;
}

wxString CHttpDownloadDlg::StatusText() const {
    return m_status->GetLabel();
}
wxString CHttpDownloadDlg::TimeLeftText() const {
    return m_timeLeft->GetLabel();
}
wxString CHttpDownloadDlg::RateText() const {
    return m_rate->GetLabel();
}
int CHttpDownloadDlg::Percent() const {
    return m_bar->GetValue();
}

void CHttpDownloadDlg::OnStatus(const std::string& text) {
    // Statuses queued before a cancel can still arrive after it; without this test they would
    // overwrite the aborting text set by CancelTransfer.
    if (!m_link->download.Aborted()) {
        m_status->SetLabel(FromUtf8(text));
    }
}

void CHttpDownloadDlg::OnProgress(const ProgressTexts& texts) {
    if (texts.percent) {
        m_bar->SetValue(*texts.percent);
    }
    if (texts.caption) {
        SetTitle(FromUtf8(*texts.caption));
    }
    if (texts.rate) {
        m_rate->SetLabel(FromUtf8(*texts.rate));
    }
    if (texts.timeLeft) {
        m_timeLeft->SetLabel(FromUtf8(*texts.timeLeft));
    }
}

void CHttpDownloadDlg::OnDone(const DownloadResult& result) {
    m_finished = true;
    m_result = result;
    m_animation->Stop();
    // An abort wins over the worker's outcome: if the last byte arrived just as the user pressed
    // Cancel, the result is still kCancelled and not kFinished.
    if (m_link->download.Aborted() || result.outcome == DownloadResult::Outcome::kCancelled) {
        m_result.outcome = DownloadResult::Outcome::kCancelled;
        End(wxID_CANCEL);
        return;
    }
    if (result.outcome == DownloadResult::Outcome::kFinished) {
        End(wxID_OK);
        return;
    }
    if (!result.errorText.empty()) {
        wxMessageBox(FromUtf8(result.errorText), GetTitle(), wxOK | wxICON_ERROR, this);
    }
    End(wxID_CANCEL);
}

// Modal or shown alone, the dialog ends with the code kept.
void CHttpDownloadDlg::End(int code) {
    SetReturnCode(code);
    EndDialog(code);
}

bool CHttpDownloadDlg::AskProxyCredentials(std::string& userName, std::string& password) {
    wxTextEntryDialog nameDialog(
        this, "The proxy asks for a user name and password.\nUser name:", "Proxy Authentication");
    if (nameDialog.ShowModal() != wxID_OK) {
        return false;
    }
    wxPasswordEntryDialog passwordDialog(this, "Password:", "Proxy Authentication");
    if (passwordDialog.ShowModal() != wxID_OK) {
        return false;
    }
    // Written only after both boxes were confirmed, so a refusal at either leaves the caller's
    // strings as they were.
    userName = nameDialog.GetValue().utf8_string();
    password = passwordDialog.GetValue().utf8_string();
    return true;
}

void CHttpDownloadDlg::CancelTransfer() {
    if (m_finished) {
        return;
    }
    m_link->download.Abort();
    m_cancel->Disable();
    m_status->SetLabel(FromUtf8(std::string(DownloadText::Text(DownloadText::kAbortingTransfer))));
}

void CHttpDownloadDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        CancelTransfer();
        return;
    }
    event.Skip();
}

// Closing the window before the worker handed back is a cancel; the dialog ends when it does.
void CHttpDownloadDlg::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed goes on to the default handling even while the transfer runs.
    if (!m_finished && event.CanVeto()) {
        CancelTransfer();
        event.Veto();
        return;
    }
    event.Skip();
}
