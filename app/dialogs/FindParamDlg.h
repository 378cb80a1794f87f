// Asks for the name of a parameter to find in the program view, completing the name from the
// first cell of every row of the view's tables.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class CAutoComboBox;
class TableLayout;
class wxKeyEvent;

class FindParamDlg : public wxDialog {
public:
    // Without a layout the list is empty.
    explicit FindParamDlg(TableLayout* layout, wxWindow* parent = nullptr);

    // What OK takes: the combo box's text.
    bool TransferDataFromWindow() override;
    // The name typed or picked; valid after OK.
    const std::string& ChosenName() const { return m_chosen; }

    CAutoComboBox* NameBox() const { return m_names; }

    // The window that the keys reaching the dialog after it closed go to. The window manager
    // gives the main window the keyboard back only after the dialog has gone, and the keys a
    // technician types meanwhile still arrive here: they belong to the window that takes the
    // keyboard next. Without a receiver (or when it gives none) they are dropped; they never go
    // into the name box of a dialog that has closed.
    void PassLateKeysTo(std::function<wxWindow*()> receiver) { m_lateKeys = std::move(receiver); }

private:
    void FillNames(TableLayout& layout);
    // Enter in the name box is OK at once: the toolkit's default button would press itself a
    // quarter of a second later, and the keys typed meanwhile would go into the name.
    void OnNameEntered(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CAutoComboBox* m_names = nullptr;
    std::string m_chosen;
    std::function<wxWindow*()> m_lateKeys;
};
