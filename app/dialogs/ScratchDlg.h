// A note of the session: a line the user types, for nothing but itself.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class ScratchDlg : public wxDialog {
public:
    explicit ScratchDlg(wxWindow* parent);

    // For tests: the note's edit.
    wxTextCtrl* Note() const { return m_note; }

private:
    wxTextCtrl* m_note = nullptr;
};
