// Asks for the name of a parameter to find in the program view, completing the name from the
// first cell of every row of the view's tables.
#pragma once

#include "dialogs/HeldKeys.h"

#include <wx/dialog.h>
#include <wx/event.h>

#include <cstddef>
#include <string>
#include <utility>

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

    // The keys that reached the dialog after the Enter that ended it, in order, as they were
    // typed. A technician who knows the name types the value straight after; those keys are
    // the found cell's, and none goes into the name.
    HeldKeys TakeKeysAfterEnter() { return std::move(m_keysAfterEnter); }
    std::size_t KeysAfterEnterCount() const { return m_keysAfterEnter.Count(); }

private:
    void FillNames(TableLayout& layout);
    // Enter in the name box takes the name at once (the toolkit's default button would press
    // itself a quarter of a second later, the keys typed meanwhile going into the name) and
    // closes the dialog once every key typed after it has arrived here or goes to the owner.
    void OnNameEntered(wxCommandEvent& event);
    void OnKeysMoved(wxActivateEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CAutoComboBox* m_names = nullptr;
    std::string m_chosen;
    bool m_entered = false;
    HeldKeys m_keysAfterEnter;
};
