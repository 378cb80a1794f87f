#include "dialogs/FindParamDlg.h"

#include "dialogs/DialogControls.h"
#include "dialogs/DialogText.h"
#include "ui/CoreText.h"
#include "views/TableLayout.h"
#include "views/ViewableElement.h"

#include <wx/button.h>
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
    m_names = new CAutoComboBox(this, wxID_ANY);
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
