#include "shell/BareFrame.h"

#include <wx/panel.h>
#include <wx/sizer.h>

BareFrame::BareFrame() : wxFrame(nullptr, wxID_ANY, wxString()) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxPanel(this), wxSizerFlags(1).Expand());
    SetSizer(sizer);
    // A frame's usual opening size, given in dialog units so it follows the font.
    SetClientSize(ConvertDialogToPixels(wxSize(320, 200)));
}
