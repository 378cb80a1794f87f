#include "frame/DialogsInFront.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <algorithm>

namespace {

// Later, once the dialog is up: an activation asked for before the window exists is lost. A
// dialog closed meanwhile is not shown again.
void BringToFront(wxDialog& dialog) {
    wxWeakRef<wxDialog> later(&dialog);
    dialog.CallAfter([later] {
        if (later && later->IsShown()) {
            later->Raise();
        }
    });
}

} // namespace

DialogsInFront::DialogsInFront() {
    Register();
}

DialogsInFront::~DialogsInFront() {
    for (const Shown& shown : m_shown) {
        if (shown.owner) {
            shown.owner->Unbind(wxEVT_ACTIVATE, &DialogsInFront::OnOwnerActivated, this);
        }
    }
    Unregister();
}

wxWindow* DialogsInFront::OwnerOf(wxDialog& dialog) {
    wxWindow* parent = dialog.GetParent();
    wxWindow* owner = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
    if (owner == nullptr && wxTheApp != nullptr) {
        owner = wxTheApp->GetTopWindow();
    }
    return owner != &dialog ? owner : nullptr;
}

int DialogsInFront::Enter(wxDialog* dialog) {
    if (dialog == nullptr) {
        return wxID_NONE;
    }
    Shown shown{dialog, OwnerOf(*dialog)};
    if (shown.owner) {
        shown.owner->Bind(wxEVT_ACTIVATE, &DialogsInFront::OnOwnerActivated, this);
    }
    m_shown.push_back(shown);
    BringToFront(*dialog);
    return wxID_NONE;
}

void DialogsInFront::Exit(wxDialog* dialog) {
    const auto found = std::find_if(m_shown.rbegin(), m_shown.rend(), [dialog](const Shown& shown) {
        return shown.dialog == dialog;
    });
    if (found == m_shown.rend()) {
        return;
    }
    if (found->owner) {
        found->owner->Unbind(wxEVT_ACTIVATE, &DialogsInFront::OnOwnerActivated, this);
    }
    m_shown.erase(std::next(found).base());
}

// The owner came to the front over its dialog: the latest dialog it owns goes in front again.
void DialogsInFront::OnOwnerActivated(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) {
        return;
    }
    for (auto shown = m_shown.rbegin(); shown != m_shown.rend(); ++shown) {
        if (shown->owner == event.GetEventObject() && shown->dialog) {
            BringToFront(*shown->dialog);
            return;
        }
    }
}
