// Asks for the name of a parameter to find in the program view, completing the name from the
// first cell of every row of the view's tables.
#pragma once

#include <wx/dialog.h>

#include <string>

class CAutoComboBox;
class TableLayout;

class FindParamDlg : public wxDialog {
public:
    // Without a layout the list is empty.
    explicit FindParamDlg(TableLayout* layout, wxWindow* parent = nullptr);

    // What OK takes: the combo box's text.
    bool TransferDataFromWindow() override;
    // The name typed or picked; valid after OK.
    const std::string& ChosenName() const { return m_chosen; }

    CAutoComboBox* NameBox() const { return m_names; }

private:
    void FillNames(TableLayout& layout);

    CAutoComboBox* m_names = nullptr;
    std::string m_chosen;
};
