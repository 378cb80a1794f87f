#include "dialogs/DialogControls.h"

#include <cstdint>

namespace {

// The first entry that begins with the text, letter case aside; wxNOT_FOUND when none does.
int FirstBeginningWith(const wxArrayString& entries, const wxString& text) {
    const wxString prefix = text.Lower();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Lower().StartsWith(prefix)) {
            return static_cast<int>(i);
        }
    }
    return wxNOT_FOUND;
}

} // namespace

// ---- CAutoComboBox ----------------------------------------------------------------------------

CAutoComboBox::CAutoComboBox(wxWindow* parent, wxWindowID id, long style)
    : wxComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                 style | wxCB_DROPDOWN | wxCB_SORT) {
    Bind(wxEVT_KEY_DOWN, &CAutoComboBox::OnKeyDown, this);
    Bind(wxEVT_TEXT, &CAutoComboBox::OnText, this);
}

void CAutoComboBox::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    m_completionEnabled = key != WXK_DELETE && key != WXK_BACK && key != WXK_NUMPAD_DELETE;
    m_completed.clear();
    event.Skip();
}

// GTK puts the caret after the typed character once the change has been announced, which would
// undo a selection made now: the completion runs once the key has been handled.
void CAutoComboBox::OnText(wxCommandEvent& event) {
    event.Skip();
    // GTK announces the text the completion put in once more, after the completion: that is no
    // typing, and completing it again would collapse the selected tail.
    if (m_completionEnabled && !m_completing && GetValue() != m_completed) {
        CallAfter([this] { Complete(); });
    }
}

void CAutoComboBox::Complete() {
    if (!m_completionEnabled || m_completing) {
        return;
    }
    const wxString typed = GetValue();
    if (typed.empty() || typed == m_completed) {
        return;
    }
    const int entry = FirstBeginningWith(GetStrings(), typed);
    if (entry == wxNOT_FOUND) {
        return;
    }
    long from = 0;
    long to = 0;
    static_cast<wxTextEntry&>(*this).GetSelection(&from, &to);
    m_completing = true;
    wxComboBox::SetSelection(entry);
    m_completing = false;
    m_completed = GetValue();
    const long typedEnd = static_cast<long>(typed.length());
    if (to >= typedEnd || from == to) {
        wxComboBox::SetSelection(typedEnd, GetLastPosition());
    } else {
        wxComboBox::SetSelection(from, to);
    }
}

// ---- FinderComboBox ---------------------------------------------------------------------------

FinderComboBox::FinderComboBox(wxWindow* parent, wxWindowID id)
    : wxComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                 wxCB_DROPDOWN | wxCB_READONLY) {}

int FinderComboBox::AddWithData(const wxString& text, std::uint32_t data) {
    const int index = Append(text);
    if (index != wxNOT_FOUND) {
        SetClientData(static_cast<unsigned>(index),
                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)));
    }
    return index;
}

bool FinderComboBox::SelectByData(std::uint32_t data) {
    for (unsigned i = 0; i < GetCount(); ++i) {
        if (DataAt(static_cast<int>(i)) == data) {
            wxComboBox::SetSelection(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

std::uint32_t FinderComboBox::DataAt(int index) const {
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(GetClientData(static_cast<unsigned>(index))));
}

// ---- TabEdit ----------------------------------------------------------------------------------

TabEdit::TabEdit(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_PROCESS_TAB) {
    Bind(wxEVT_KEY_DOWN, &TabEdit::OnKeyDown, this);
}

void TabEdit::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // WriteText replaces the selection at the caret and keeps it undoable.
    WriteText("\t");
    ShowPosition(GetInsertionPoint());
}
