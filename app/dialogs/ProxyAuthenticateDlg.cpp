/*
 * Builds a form of two labelled edits and a check box, and hands out what was typed as plain UTF-8
 * strings. The constructor lays everything out and ticks the box from the preferences; nothing is
 * read back until TransferDataFromWindow runs, so the getters give empty values before that. The
 * password goes no further than its member, while the user name and the tick are also passed to
 * the preferences.
 */
#include "dialogs/ProxyAuthenticateDlg.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/DialogSupport.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Sizes in dialog units.
constexpr int kExplanationWidth = 202;
constexpr int kLabelWidth = 39;
constexpr int kFieldWidth = 102;

// The converter is named because the default one follows the locale: é gives the two bytes C3 A9
// here on every system.
std::string Utf8(const wxString& text) {
    return text.ToStdString(wxConvUTF8);
}

} // namespace

ProxyAuthenticateDlg::ProxyAuthenticateDlg(VeskUserPrefs& prefs, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, InterfaceText(text_ids::kProxyCaption)), m_prefs(prefs) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* explanation =
        new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kProxyExplanation));
    // Has to come before SetSizerAndFit, which measures the height of the text as it is broken by
    // then.
    explanation->Wrap(ConvertDialogToPixels(wxSize(kExplanationWidth, 0)).x);

    const wxSize labelSize = ConvertDialogToPixels(wxSize(kLabelWidth, 0));
    const wxSize editSize = ConvertDialogToPixels(wxSize(kFieldWidth, 0));
    auto* fields = new wxFlexGridSizer(2, gap, gap);
    auto* userLabel = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kProxyUserName),
                                       wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    // -1 leaves the height to the control, so only the width is fixed.
    userLabel->SetMinSize(wxSize(labelSize.x, -1));
    m_userEdit = new wxTextCtrl(this, wxID_ANY);
    m_userEdit->SetMinSize(wxSize(editSize.x, -1));
    auto* passwordLabel = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kProxyPassword),
                                           wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    passwordLabel->SetMinSize(wxSize(labelSize.x, -1));
    m_passwordEdit =
        new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    m_passwordEdit->SetMinSize(wxSize(editSize.x, -1));
    m_rememberBox = new wxCheckBox(this, wxID_ANY, "&remember me?");
    const wxSizerFlags label = wxSizerFlags().Align(wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
    fields->Add(userLabel, label);
    fields->Add(m_userEdit, wxSizerFlags().Expand());
    fields->Add(passwordLabel, label);
    fields->Add(m_passwordEdit, wxSizerFlags().Expand());
    // The grid fills row by row, so this empty cell takes the label column and puts the check box
    // under the edits.
    fields->AddSpacer(0);
    fields->Add(m_rememberBox);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(explanation, wxSizerFlags().Border(wxALL, gap));
    sizer->Add(fields, wxSizerFlags().Centre().Border(wxLEFT | wxRIGHT, gap));
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
               wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    m_rememberBox->SetValue(m_prefs.RememberUser());
    CentreOnScreen();
    m_userEdit->SetFocus();
}

// wx's OK button (and Enter in an edit, which presses the default button) comes here before the
// dialog ends; Cancel does not.
bool ProxyAuthenticateDlg::TransferDataFromWindow() {
    m_userName = Utf8(m_userEdit->GetValue());
    m_password = Utf8(m_passwordEdit->GetValue());
    m_remember = m_rememberBox->GetValue();
    m_prefs.RememberProxyUser(m_remember, m_userName);
    // False would keep the dialog open.
    return true;
}
