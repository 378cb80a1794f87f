#include "shell/MessageBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

int ShowMessageBox(const wxString& text, long style, wxWindow* parent) {
    wxMessageDialog box(parent, text, wxTheApp->GetAppDisplayName(), style);
    return box.ShowModal();
}
