// The one way the program shows a message box: every box carries the application's caption, and a
// test answers it through wx's modal dialog hook (wxTEST_DIALOG) instead of a person.
#pragma once

#include <wx/string.h>

class wxWindow;

// Shows a modal box with the text and the wx style bits (wxOK, wxYES_NO, wxICON_QUESTION ...);
// returns wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL. Call it on the GUI thread only.
int ShowMessageBox(const wxString& text, long style = wxOK, wxWindow* parent = nullptr);

// The same with a caption of its own in place of the application's.
int ShowMessageBox(const wxString& text, const wxString& caption, long style,
                   wxWindow* parent = nullptr);
