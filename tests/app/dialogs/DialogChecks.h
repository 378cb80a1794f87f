// What the tools' dialog tests check alike: the controls Tab reaches, through the real keyboard,
// and a message box's text, caption and icon.
#pragma once

#include "support/GuiTest.h"

#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <vector>

namespace dialog_checks {

// The windows Tab gives the focus to, from the first, until the focus comes back to it (or
// after a bounded number of presses); the first is included.
inline std::vector<wxWindow*> TabCycle(wxWindow& first) {
    std::vector<wxWindow*> reached;
    if (!gui_test::WaitForFocus(first)) {
        return reached;
    }
    reached.push_back(&first);
    wxUIActionSimulator keyboard;
    for (int press = 0; press < 20; ++press) {
        wxWindow* before = wxWindow::FindFocus();
        keyboard.Char(WXK_TAB);
        gui_test::WaitFor([before] { return wxWindow::FindFocus() != before; },
                          std::chrono::milliseconds(2000));
        wxWindow* now = wxWindow::FindFocus();
        if (now == &first || now == nullptr) {
            break;
        }
        reached.push_back(now);
    }
    return reached;
}

// Whether the window is in the list, or a child of one in it (a tree's focus may sit on its
// inner window).
inline bool Reached(const std::vector<wxWindow*>& reached, const wxWindow* window) {
    for (wxWindow* each : reached) {
        for (wxWindow* up = each; up != nullptr; up = up->GetParent()) {
            if (up == window) {
                return true;
            }
        }
    }
    return false;
}

// One message box with its text, caption and icon, answered with OK; ownerless: no window may
// own it.
class ExpectCaptionedBox : public wxExpectModalBase<wxMessageDialog, ExpectCaptionedBox> {
public:
    ExpectCaptionedBox(const wxString& text, const wxString& caption, long icon,
                       bool ownerless = false)
        : m_text(text), m_caption(caption), m_icon(icon), m_ownerless(ownerless) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage(), m_text);
        EXPECT_EQ(box->GetCaption(), m_caption);
        EXPECT_EQ(box->GetMessageDialogStyle() & wxICON_MASK, m_icon) << m_text;
        if (m_ownerless) {
            EXPECT_EQ(box->GetParent(), nullptr) << "no window owns the box";
        }
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "box \"" + m_text + "\""; }

private:
    wxString m_text;
    wxString m_caption;
    long m_icon;
    bool m_ownerless;
};

} // namespace dialog_checks
