#include "shell/MessageBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

int ShowMessageBox(const wxString& text, long style, wxWindow* parent) {
    // A box on another thread would run a second event loop beside the GUI thread's.
    wxCHECK_MSG(wxIsMainThread(), wxID_CANCEL, "a message box asked for off the GUI thread");
    wxMessageDialog box(parent, text, wxTheApp->GetAppDisplayName(), style);
    return box.ShowModal();
}
