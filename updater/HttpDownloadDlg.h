// The modal dialog that downloads one file for the updater: an activity indicator while the
// transfer runs, the file and server, a status line, a progress bar, the time left and the rate.
// A worker thread runs the transfer (HttpDownload) and hands each change to the dialog as an
// event; Cancel or Escape stop it. Ends with wxID_OK when the whole file arrived and checked out,
// else wxID_CANCEL (after an error box, unless the user cancelled).
#pragma once

#include "updater/HttpDownload.h"

#include <wx/dialog.h>

#include <memory>
#include <thread>

class wxActivityIndicator;
class wxButton;
class wxGauge;
class wxStaticText;

class CHttpDownloadDlg : public wxDialog {
public:
    explicit CHttpDownloadDlg(DownloadRequest request, wxWindow* parent = nullptr);
    // Waits a bounded time for the worker; one that does not end by then is left to end alone,
    // cut off from the dialog.
    ~CHttpDownloadDlg() override;

    // Opens the file and starts the worker, then runs modally.
    int ShowModal() override;
    // Opens the file and starts the worker; false (after an error box when the file cannot be
    // made) when the transfer cannot begin. The dialog ends itself when the worker hands back.
    bool Start();

    // What ended the transfer, after ShowModal.
    const DownloadResult& Result() const { return m_result; }

    // For tests: the controls as a user sees them.
    wxString StatusText() const;
    wxString TimeLeftText() const;
    wxString RateText() const;
    int Percent() const;
    bool Finished() const { return m_finished; }
    // What a pressed Cancel (or Escape) does.
    void CancelTransfer();

    // How long the destructor waits for the worker.
    static constexpr std::chrono::seconds kWorkerBound{10};

private:
    struct Link;
    class Relay;

    void OnStatus(const std::string& text);
    void OnProgress(const ProgressTexts& texts);
    void OnDone(const DownloadResult& result);
    void End(int code);
    bool AskProxyCredentials(std::string& userName, std::string& password);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    std::shared_ptr<Link> m_link;
    DownloadResult m_result;
    bool m_finished = false;
    std::thread m_worker;
    wxActivityIndicator* m_animation = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_fileFromServer = nullptr;
    wxGauge* m_bar = nullptr;
    wxStaticText* m_timeLeft = nullptr;
    wxStaticText* m_rate = nullptr;
    wxButton* m_cancel = nullptr;
};
