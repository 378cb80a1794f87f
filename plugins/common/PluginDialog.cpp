#include "common/PluginDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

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
    wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    if (wxFontEnumerator::IsValidFacename(face)) {
        font.SetFaceName(face);
    }
    font.SetFractionalPointSize(points);
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    return font;
}

wxTimer& PluginDialog::AddTimer(int id) {
    m_timers.push_back(std::make_unique<wxTimer>(this, id));
    return *m_timers.back();
}

void PluginDialog::SetCancelButton(int id) {
    SetEscapeId(id);
    Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
}

wxWindow* ParentWindow() { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; }
