// The base of every plug-in window. It keeps the rules the plug-ins share: sizes in dialog
// units, the named face or the desktop's monospaced one, Escape as the window's own cancel
// button, a keyboard focus that stays in the window, and timers that never outlive the window.
// Derived windows Bind their handlers (no static event tables, no wxIMPLEMENT_*CLASS: two
// libraries registering one class name make wx assert) and are shown modally inside Execute,
// so everything ends before Execute returns.
#pragma once

#include "common/PluginRow.h"

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

class PluginDialog : public wxDialog {
public:
    // A dialog over the application's top window, titled as given (empty: the display name).
    PluginDialog(const PluginRow& row, const wxString& title, long style = wxDEFAULT_DIALOG_STYLE);
    ~PluginDialog() override;

    const PluginRow& Row() const { return m_row; }

protected:
    // A size given in dialog units, in this dialog's pixels.
    wxSize DialogUnits(int width, int height) const;
    // The face when the system has it, else the desktop's monospaced face; the size in points.
    static wxFont PartFont(const wxString& face, double points, bool bold);
    // A size in twips (a twentieth of a point) in points.
    static double PointsOfTwips(int twips) { return twips / 20.0; }
    // A timer of the dialog that sends its wxEVT_TIMER with the id to the dialog; stopped and
    // destroyed with the dialog.
    wxTimer& AddTimer(int id);
    // The button with the id (a Close button, 2 or 8) ends the dialog with its id, and so
    // does Escape.
    void SetCancelButton(int id);

    // Sees a button's event before the window's handlers, to give the button its focus back.
    bool TryBefore(wxEvent& event) override;

private:
    void RememberFocus();
    void RegainFocus(wxWindow* pressed);
    bool MoveFocusOnTab(const wxKeyEvent& event);
    void KeepFocusInside();

    const PluginRow& m_row;
    wxWeakRef<wxWindow> m_lastFocus;
    std::vector<std::unique_ptr<wxTimer>> m_timers;
};

// The application's top window, or null without one; the parent of every plug-in window and box.
wxWindow* ParentWindow();
