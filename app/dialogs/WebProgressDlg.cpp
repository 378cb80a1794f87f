/*
 * Shows a gauge in a modeless window that deletes itself when closed. The constructor lays out the
 * bar and shows the window at once; Step and Position then work on the gauge itself, which holds
 * the count. Escape goes through Close to OnClose, which calls Destroy.
 */
#include "dialogs/WebProgressDlg.h"

#include "dialogs/DialogSupport.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"

#include <wx/gauge.h>
#include <wx/sizer.h>

namespace {

// The bar's size, in dialog units.
constexpr int kBarWidth = 181;
constexpr int kBarHeight = 15;

} // namespace

WebProgressDlg::WebProgressDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    SetTitle(InterfaceText(text_ids::kUpdateGettingInformation));
    m_bar = new wxGauge(this, wxID_ANY, kSteps);
    m_bar->SetMinSize(ConvertDialogToPixels(wxSize(kBarWidth, kBarHeight)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_bar, wxSizerFlags(1).Expand().Border(
                          wxALL, ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x));
    SetSizerAndFit(sizer);
    Bind(wxEVT_CHAR_HOOK, &WebProgressDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &WebProgressDlg::OnClose, this);
    CentreOnParent();
    Show();
}

void WebProgressDlg::Step() {
    // With the bar full at 5 the sum is 6, and min holds it at 5.
    m_bar->SetValue(std::min(m_bar->GetValue() + 1, kSteps));
}

int WebProgressDlg::Position() const {
    return m_bar->GetValue();
}

// Escape closes the window for good; a modeless wx dialog would only hide.
void WebProgressDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        Close();
        return;
    }
    event.Skip();
}

void WebProgressDlg::OnClose(wxCloseEvent&) {
    // Destroy deletes the window, so it must be made with new, and plain pointers to it go stale
    // after closing.
    Destroy();
}
