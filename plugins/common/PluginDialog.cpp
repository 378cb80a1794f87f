#include "common/PluginDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fontenum.h>

namespace {

// The first control, in Tab's order, that Tab can put the focus on.
wxWindow* FirstKeyboardStop(wxWindow& parent) {
    for (wxWindow* child : parent.GetChildren()) {
        if (!child->IsShown() || !child->IsEnabled()) {
            continue;
        }
        if (child->CanAcceptFocusFromKeyboard()) {
            return child;
        }
        if (wxWindow* inside = FirstKeyboardStop(*child)) {
            return inside;
        }
    }
    return nullptr;
}

} // namespace

PluginDialog::PluginDialog(const PluginRow& row, const wxString& title, long style)
    : wxDialog(ParentWindow(), wxID_ANY,
               title.empty() ? wxString::FromUTF8(row.displayName) : title, wxDefaultPosition,
               wxDefaultSize, style),
      m_row(row) {
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        RememberFocus();
        event.Skip();
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        KeepFocusInside();
        event.Skip();
    });
}

PluginDialog::~PluginDialog() {
    // A timer firing into a half-destroyed window would call a derived class that is gone.
    for (const std::unique_ptr<wxTimer>& timer : m_timers) {
        timer->Stop();
    }
}

wxSize PluginDialog::DialogUnits(int width, int height) const {
    return ConvertDialogToPixels(wxSize(width, height));
}

wxFont PluginDialog::PartFont(const wxString& face, double points, bool bold) {
    // The teletype family is the desktop's monospaced face (fontconfig's "monospace").
    wxFont font(wxFontInfo(points).Family(wxFONTFAMILY_TELETYPE).Bold(bold));
    if (wxFontEnumerator::IsValidFacename(face)) {
        font.SetFaceName(face);
    }
    return font;
}

wxTimer& PluginDialog::AddTimer(int id) {
    m_timers.push_back(std::make_unique<wxTimer>(this, id));
    return *m_timers.back();
}

void PluginDialog::SetCancelButton(int id) {
    SetEscapeId(id);
    // A dialog run without a modal loop (a test, a driver) keeps the answer too.
    Bind(wxEVT_BUTTON,
         [this, id](wxCommandEvent&) {
             SetReturnCode(id);
             EndDialog(id);
         },
         id);
}

void PluginDialog::RememberFocus() {
    wxWindow* focus = FindFocus();
    if (focus != nullptr && wxGetTopLevelParent(focus) == this) {
        m_lastFocus = focus;
    }
}

void PluginDialog::KeepFocusInside() {
    // GTK takes the focus away with a control that is disabled while it has it (a button that
    // disables itself when pressed by the keyboard), and the window then hears no key, not even
    // Escape. The focus goes back to that control once it is enabled again, else to the next.
    // A window whose first control sits in a group box may also open with the focus nowhere.
    if (!IsActive()) {
        return;
    }
    wxWindow* focus = FindFocus();
    if (focus != nullptr && wxGetTopLevelParent(focus) == this) {
        return;
    }
    wxWindow* last = m_lastFocus;
    if (last == nullptr) {
        if (wxWindow* first = FirstKeyboardStop(*this)) {
            first->SetFocus();
        }
    } else if (last->IsEnabled() && last->IsShownOnScreen()) {
        last->SetFocus();
    } else {
        last->Navigate(wxNavigationKeyEvent::IsForward);
    }
}

wxWindow* ParentWindow() { return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; }
