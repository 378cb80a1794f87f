// The small modeless window that shows how far a web update check has got: a bar of five steps
// under the caption "Getting information from server". Escape closes it; the check goes on.
#pragma once

#include <wx/dialog.h>

class wxGauge;

class WebProgressDlg : public wxDialog {
public:
    static constexpr int kSteps = 5;

    // Builds and shows the window, modeless, centred on the parent.
    explicit WebProgressDlg(wxWindow* parent);

    // One step further; the bar stops at its end.
    void Step();
    int Position() const;

private:
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    wxGauge* m_bar = nullptr;
};
