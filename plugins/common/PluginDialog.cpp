#include "common/PluginDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fontenum.h>

PluginDialog::PluginDialog(const PluginRow& row, const wxString& title, long style)
    : wxDialog(ParentWindow(), wxID_ANY,
               title.empty() ? wxString::FromUTF8(row.displayName) : title, wxDefaultPosition,
               wxDefaultSize, style),
      m_row(row) {}

PluginDialog::~PluginDialog() {
    // A timer firing into a half-destroyed window would call a derived class that is gone.
    for (const std::unique_ptr<wxTimer>& timer : m_timers) {
        timer->Stop();
    }
}

wxSize PluginDialog::DialogUnits(int width, int height) const {
    return ConvertDialogToPixels(wxSize(width, height));
}

wxFont PluginDialog::PartFont(const wxString& face, double points, bool bold) {
    // The teletype family is the desktop's monospaced face (fontconfig's "monospace").
    wxFont font(wxFontInfo(points).Family(wxFONTFAMILY_TELETYPE).Bold(bold));
    if (wxFontEnumerator::IsValidFacename(face)) {
        font.SetFaceName(face);
    }
    return font;
}

wxTimer& PluginDialog::AddTimer(int id) {
    m_timers.push_back(std::make_unique<wxTimer>(this, id));
    return *m_timers.back();
}

void PluginDialog::SetCancelButton(int id) {
    SetEscapeId(id);
    // A dialog run without a modal loop (a test, a driver) keeps the answer too.
    Bind(wxEVT_BUTTON,
         [this, id](wxCommandEvent&) {
             SetReturnCode(id);
             EndDialog(id);
         },
         id);
}

wxWindow* ParentWindow() { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; }
