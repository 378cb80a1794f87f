#include "ui/MessageBox.h"

#include "common/NativeWindows.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

int ShowMessageBox(const wxString& text, long style, wxWindow* parent) {
    return ShowMessageBox(text, wxTheApp->GetAppDisplayName(), style, parent);
}

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    // A box on another thread would run a second event loop beside the GUI thread's.
    wxCHECK_MSG(wxIsMainThread(), wxID_CANCEL, "a message box asked for off the GUI thread");
    wxMessageDialog box(parent, text, caption, style);
    return ShowBoxWideAsCaption(box);
}
