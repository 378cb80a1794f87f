// The controls of the program tools' dialogs: a combo box that completes typed text from its
// list, a drop-down list whose entries carry a number, and a multi-line edit in which Tab types
// a tab.
#pragma once

#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <cstdint>

// Typing completes the text to the first list entry it begins (letter case aside), with the
// completed tail selected so that further typing replaces it; Delete and Backspace never
// complete.
class CAutoComboBox : public wxComboBox {
public:
    CAutoComboBox(wxWindow* parent, wxWindowID id, long style = 0);

    // Runs the completion on the text as it stands now, as a change of the text does.
    void Complete();

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);

    bool m_completionEnabled = true;
    bool m_completing = false;
    // The text the last completion made, until the next key.
    wxString m_completed;
};

// A drop-down list (no typing) in insertion order whose entries each carry a number.
class FinderComboBox : public wxComboBox {
public:
    FinderComboBox(wxWindow* parent, wxWindowID id);

    // The index of the new entry; -1 when the control refused it.
    int AddWithData(const wxString& text, std::uint32_t data);
    // Selects the first entry carrying the number; false when none does.
    bool SelectByData(std::uint32_t data);
    // The number of the entry at the index.
    std::uint32_t DataAt(int index) const;
};

// A multi-line edit in which the Tab key types a tab character at the caret, replacing the
// selection; Ctrl+Tab still moves the focus on.
class TabEdit : public wxTextCtrl {
public:
    TabEdit(wxWindow* parent, wxWindowID id);

private:
    void OnKeyDown(wxKeyEvent& event);
};
