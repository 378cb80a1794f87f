#include "dialogs/WebProgressDlg.h"

#include "ui/InterfaceText.h"

#include <wx/gauge.h>
#include <wx/sizer.h>

namespace {

constexpr std::uint32_t kTextGettingInformation = 154;
// The bar's size and the window's margin, in dialog units.
constexpr int kBarWidth = 181;
constexpr int kBarHeight = 15;
constexpr int kMargin = 7;

} // namespace

WebProgressDlg::WebProgressDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    SetTitle(InterfaceText(kTextGettingInformation));
    m_bar = new wxGauge(this, wxID_ANY, kSteps);
    m_bar->SetMinSize(ConvertDialogToPixels(wxSize(kBarWidth, kBarHeight)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_bar, wxSizerFlags(1).Expand().Border(wxALL, ConvertDialogToPixels(wxSize(kMargin, 0)).x));
    SetSizerAndFit(sizer);
    Bind(wxEVT_CHAR_HOOK, &WebProgressDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &WebProgressDlg::OnClose, this);
    CentreOnParent();
    Show();
}

void WebProgressDlg::Step() { m_bar->SetValue(std::min(m_bar->GetValue() + 1, kSteps)); }

int WebProgressDlg::Position() const { return m_bar->GetValue(); }

// Escape closes the window for good; a modeless wx dialog would only hide.
void WebProgressDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        Close();
        return;
    }
    event.Skip();
}

void WebProgressDlg::OnClose(wxCloseEvent&) { Destroy(); }
