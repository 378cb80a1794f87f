#include "common/PluginDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fontenum.h>

#include <algorithm>

namespace {

// The controls Tab puts the focus on, in Tab's order: every shown and enabled one that takes it
// from the keyboard, those inside a group box in their place.
// The control given as well, in its place, whatever its state.
void CollectKeyboardStops(wxWindow& parent, std::vector<wxWindow*>& stops,
                          const wxWindow* also = nullptr) {
    for (wxWindow* child : parent.GetChildren()) {
        if (child == also) {
            stops.push_back(child);
            continue;
        }
        if (!child->IsShown() || !child->IsEnabled() || child->IsTopLevel()) {
            continue;
        }
        // A group box says it takes the focus, meaning its controls'.
        if (!child->GetChildren().empty()) {
            CollectKeyboardStops(*child, stops, also);
        } else if (child->CanAcceptFocusFromKeyboard()) {
            stops.push_back(child);
        }
    }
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
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!MoveFocusOnTab(event)) {
            event.Skip();
        }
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
    Bind(
        wxEVT_BUTTON,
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

bool PluginDialog::MoveFocusOnTab(const wxKeyEvent& event) {
    // GTK finds no next control for one inside a group box, so Tab would stay where it is.
    const int modifiers = event.GetModifiers();
    if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
        return false;
    }
    std::vector<wxWindow*> stops;
    CollectKeyboardStops(*this, stops);
    const auto focus = std::find(stops.begin(), stops.end(), FindFocus());
    if (focus == stops.end()) {
        return false;
    }
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(stops.size());
    const std::ptrdiff_t step = modifiers == wxMOD_SHIFT ? count - 1 : 1;
    stops[static_cast<std::size_t>((focus - stops.begin() + step) % count)]->SetFocus();
    return true;
}

bool PluginDialog::TryBefore(wxEvent& event) {
    // A button that disables itself while its action runs and is enabled again when the action
    // returns has lost GTK's focus for good, while wx still names it as the focus: no key would
    // reach the window. The focus is given back once the action has returned.
    if (event.GetEventType() == wxEVT_BUTTON) {
        const wxWeakRef<wxWindow> pressed(dynamic_cast<wxWindow*>(event.GetEventObject()));
        CallAfter([this, pressed] { RegainFocus(pressed); });
    }
    return wxDialog::TryBefore(event);
}

void PluginDialog::RegainFocus(wxWindow* pressed) {
    if (pressed != nullptr && pressed == FindFocus() && pressed->IsEnabled()) {
        pressed->SetFocus();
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
    // wx goes on naming the disabled control as the focus, though GTK gives it no key.
    wxWindow* focus = FindFocus();
    if (focus != nullptr && wxGetTopLevelParent(focus) == this && focus->IsEnabled()) {
        return;
    }
    wxWindow* last = m_lastFocus;
    if (last != nullptr && last->IsEnabled() && last->IsShownOnScreen()) {
        last->SetFocus();
        return;
    }
    std::vector<wxWindow*> stops;
    CollectKeyboardStops(*this, stops, last);
    auto next = std::find(stops.begin(), stops.end(), last);
    next = next == stops.end() || next + 1 == stops.end() ? stops.begin() : next + 1;
    if (next != stops.end() && *next != last) {
        (*next)->SetFocus();
    }
}

wxWindow* ParentWindow() {
    return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
}
