#include "dialogs/FindParamDlg.h"

#include "dialogs/DialogControls.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DialogText.h"
#include "dialogs/HeldKeys.h"
#include "ui/CoreText.h"
#include "ui/InterfaceTextIds.h"
#include "views/TableLayout.h"
#include "views/ViewableElement.h"

#include <wx/button.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace {

// Sizes in dialog units.
constexpr int kNameWidth = 150;

} // namespace

FindParamDlg::FindParamDlg(TableLayout* layout, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, DialogCaption(text_ids::kFindParameterItem)) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* label = new wxStaticText(this, wxID_ANY, "&Parameter Name:");
    m_names = new CAutoComboBox(this, wxID_ANY, wxTE_PROCESS_ENTER);
    m_names->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(kNameWidth, 0)).x, -1));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_names, wxSizerFlags().Expand().Border(wxALL, gap));
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
               wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    if (layout != nullptr) {
        wxBusyCursor busy;
        FillNames(*layout);
    }
    CentreOnScreen();
    m_names->SetFocus();
    m_names->Bind(wxEVT_TEXT_ENTER, &FindParamDlg::OnNameEntered, this);
    Bind(wxEVT_CHAR_HOOK, &FindParamDlg::OnCharHook, this);
}

// The keys typed after the Enter are the found cell's. The window system is told to send the
// keys typed from now on to the owner at once; those it sent here before arrive ahead of this
// dialog's losing the focus, and are held until then. Without an owner to move the keys to, the
// dialog closes once the keys already read have arrived.
void FindParamDlg::OnNameEntered(wxCommandEvent& /*event*/) {
    if (m_entered || !Validate() || !TransferDataFromWindow()) {
        return;
    }
    m_entered = true;
    wxWindow* owner = GetParent() != nullptr ? wxGetTopLevelParent(GetParent()) : nullptr;
    if (owner != nullptr && MoveKeysNow(*this, *owner)) {
        Bind(wxEVT_ACTIVATE, &FindParamDlg::OnKeysMoved, this);
        return;
    }
    CallAfter([this] { dialog_support::Finish(*this, wxID_OK); });
}

// At once, before any key sent to the owner is handled: those are queued behind this.
void FindParamDlg::OnKeysMoved(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) {
        return;
    }
    Unbind(wxEVT_ACTIVATE, &FindParamDlg::OnKeysMoved, this);
    dialog_support::Finish(*this, wxID_OK);
}

void FindParamDlg::OnCharHook(wxKeyEvent& event) {
    if (!m_entered) {
        event.Skip();
        return;
    }
    m_keysAfterEnter.HoldKeyBeingPressed();
}

// The name of a row's parameter is its first cell; a table without columns has no rows to name.
void FindParamDlg::FillNames(TableLayout& layout) {
    for (const std::unique_ptr<Table>& table : layout.Tables()) {
        if (table->ColumnCount() == 0) {
            continue;
        }
        for (int row = 0; row < table->RowCount(); ++row) {
            if (ViewableElement* cell = table->CellAt(row, 0)) {
                m_names->Append(cell->GetText());
            }
        }
    }
}

bool FindParamDlg::TransferDataFromWindow() {
    const std::optional<std::string> name = ToCoreText(m_names->GetValue());
    m_chosen = name.value_or(std::string());
    return true;
}
