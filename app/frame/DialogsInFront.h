// Keeps every modal dialog of the program in front of the window that owns it, with the keys.
// A window manager may stack a dialog below its owner: wx shows a frame only once the window
// manager has told it the frame's borders, so a dialog asked for right after the frame (the
// conditions of use) is mapped first and the frame, mapped after it, goes on top; and a window
// manager that refuses a new window the focus puts it below the active one. So a dialog asks to
// be activated once it is up, and again whenever its owner is activated while it is up. A dialog
// without an owner is kept in front of the main window.
#pragma once

#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <vector>

class wxActivateEvent;
class wxWindow;

class DialogsInFront : public wxModalDialogHook {
public:
    DialogsInFront();
    ~DialogsInFront() override;
    DialogsInFront(const DialogsInFront&) = delete;
    DialogsInFront& operator=(const DialogsInFront&) = delete;

    // The window a dialog is kept in front of: its own top-level parent, else the main window.
    static wxWindow* OwnerOf(wxDialog& dialog);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct Shown {
        wxWeakRef<wxDialog> dialog;
        wxWeakRef<wxWindow> owner;
    };
    void OnOwnerActivated(wxActivateEvent& event);

    // The dialogs up now, the latest last.
    std::vector<Shown> m_shown;
};
