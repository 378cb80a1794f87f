// The window the updater shows while it waits for the closing program: what it waits for, how
// long the wait has left (a bar and a line), and Update Now to go on at once while the program
// runs (Escape or closing the window does the same). It looks at the wait a few times a second
// and ends itself when the wait has ended, so the window stays drawn and answers throughout.
#pragma once

#include "updater/ClosingProgramWait.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxGauge;
class wxStaticText;

class ClosingProgramDlg : public wxDialog {
public:
    explicit ClosingProgramDlg(ClosingProgramWait& wait, wxWindow* parent = nullptr);

    // Starts looking at the wait, then runs modally until it has ended; how it ended.
    ClosingProgramWait::State Run();
    // Starts looking at the wait; the dialog ends itself when it has ended.
    void Start();

    bool Finished() const { return m_state != ClosingProgramWait::State::kWaiting; }
    ClosingProgramWait::State State() const { return m_state; }
    // What Update Now (or Escape, or closing the window) does.
    void UpdateNow();

    // For tests: the controls as a user sees them.
    wxString LeftText() const;
    int BarValue() const;
    int BarRange() const;

    // How often the wait is looked at.
    static constexpr int kLookMilliseconds = 100;

private:
    void Look();
    void ShowLeft();
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    ClosingProgramWait& m_wait;
    ClosingProgramWait::State m_state = ClosingProgramWait::State::kWaiting;
    wxTimer m_timer;
    wxGauge* m_bar = nullptr;
    wxStaticText* m_left = nullptr;
    wxButton* m_updateNow = nullptr;
};
