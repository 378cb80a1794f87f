/*
 * Builds a small form of labelled text fields and keeps what was typed when it is accepted. The
 * constructor lays out one or two fields above the OK and Cancel buttons; TransferDataFromWindow
 * copies the edits' contents into strings, unparsed and unchecked. The two derived dialogs differ
 * just in caption and in whether the DFVN field exists.
 */
#include "dialogs/ToolsModuleDialogs.h"

#include "dialogs/DialogSupport.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Sizes in dialog units.
constexpr int kEntryWidth = 60;

wxTextCtrl* AddField(wxWindow& dialog, wxFlexGridSizer& fields, const wxString& label) {
    fields.Add(new wxStaticText(&dialog, wxID_ANY, label),
               wxSizerFlags().Align(wxALIGN_CENTRE_VERTICAL));
    auto* edit = new wxTextCtrl(&dialog, wxID_ANY);
    // The width scales with the dialog's font through dialog units; -1 leaves the height to the
    // control.
    edit->SetMinSize(wxSize(dialog.ConvertDialogToPixels(wxSize(kEntryWidth, 0)).x, -1));
    fields.Add(edit, wxSizerFlags().Expand());
    return edit;
}

} // namespace

ModuleToolDialog::ModuleToolDialog(wxWindow* parent, const wxString& caption, bool withDfvn)
    : wxDialog(parent, wxID_ANY, caption) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* fields = new wxFlexGridSizer(2, gap, gap);
    fields->AddGrowableCol(1);
    // The labels' texts are the commands' own; only the mnemonics are added.
    m_moduleIdEdit = AddField(*this, *fields, "&Module ID (hex e.g. 0100)");
    if (withDfvn) {
        m_dfvnEdit = AddField(*this, *fields, "&DFVN (decimal)");
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(fields, wxSizerFlags().Expand().Border(wxALL, gap));
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
               wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, gap));
    // Fitting sets the dialog's size from its contents, so centring has to come after it.
    SetSizerAndFit(sizer);
    CentreOnScreen();
    m_moduleIdEdit->SetFocus();
}

// OK (and Enter in an edit, which presses the default button) comes here; Cancel does not.
bool ModuleToolDialog::TransferDataFromWindow() {
    m_moduleIdText = m_moduleIdEdit->GetValue();
    // Without a DFVN field the edit is null and the text stays empty.
    m_dfvnText = m_dfvnEdit != nullptr ? m_dfvnEdit->GetValue() : wxString();
    return true;
}

ToolsAddModule::ToolsAddModule(wxWindow* parent) : ModuleToolDialog(parent, "Add Module", true) {}

ToolsRemoveModule::ToolsRemoveModule(wxWindow* parent)
    : ModuleToolDialog(parent, "Remove Module", false) {}
