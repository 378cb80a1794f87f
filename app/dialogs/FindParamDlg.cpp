#include "dialogs/FindParamDlg.h"

#include "dialogs/DialogControls.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DialogText.h"
#include "ui/CoreText.h"
#include "views/TableLayout.h"
#include "views/ViewableElement.h"

#include <wx/button.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

constexpr std::uint32_t kFindTextCaption = 116;
// Sizes in dialog units.
constexpr int kNameWidth = 150;
constexpr int kFindGap = 7;

} // namespace

FindParamDlg::FindParamDlg(TableLayout* layout, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, DialogCaption(kFindTextCaption)) {
    const int gap = ConvertDialogToPixels(wxSize(kFindGap, 0)).x;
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

// The keys typed with the Enter are already queued for this window: they arrive before the
// closing below runs, while the window can still take them.
void FindParamDlg::OnNameEntered(wxCommandEvent& /*event*/) {
    if (m_entered || !Validate() || !TransferDataFromWindow()) {
        return;
    }
    m_entered = true;
    CallAfter([this] { dialog_support::Finish(*this, wxID_OK); });
}

void FindParamDlg::OnCharHook(wxKeyEvent& event) {
    if (!m_entered) {
        event.Skip();
        return;
    }
    m_keysAfterEnter.push_back(event);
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

void TypeKeyInto(wxWindow& window, const wxKeyEvent& key) {
    wxKeyEvent down(wxEVT_KEY_DOWN, key);
    down.SetEventObject(&window);
    down.SetId(window.GetId());
    if (window.GetEventHandler()->ProcessEvent(down)) {
        return;
    }
    wxKeyEvent character(wxEVT_CHAR, down);
    const int code = key.GetKeyCode();
    if (code >= 'A' && code <= 'Z' && !key.ShiftDown()) {
        character.m_keyCode = code - 'A' + 'a';
        character.m_uniChar = static_cast<wxChar>(character.m_keyCode);
    }
    window.GetEventHandler()->ProcessEvent(character);
}

bool FindParamDlg::TransferDataFromWindow() {
    const std::optional<std::string> name = ToCoreText(m_names->GetValue());
    m_chosen = name.value_or(std::string());
    return true;
}
