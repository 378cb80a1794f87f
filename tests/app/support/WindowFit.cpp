/*
 * Walks the tree of windows under a top-level window and records a test failure for each checked
 * control that sticks out of the client area or is too narrow for its words.
 * ExpectFitsTheWindowAndItsWords drives this: it takes the flat list from ControlsOf, drops what
 * may rightly lie outside, then compares places and widths. The checks are EXPECTs, so one call
 * reports every misfit it finds.
 */
#include "support/WindowFit.h"

#include "views/Surface.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace gui_test {
namespace {

// Puts a parent ahead of its children. A top-level child, such as a dialog, is skipped with its
// whole subtree, as it has a client area of its own.
void CollectControls(wxWindow& parent, std::vector<wxWindow*>& controls) {
    for (wxWindow* child : parent.GetChildren()) {
        if (child->IsTopLevel()) {
            continue;
        }
        controls.push_back(child);
        CollectControls(*child, controls);
    }
}

// The width the words of a label need in the control's own font, its widest line.
int TextWidth(const wxWindow& control, const wxString& words) {
    int widest = 0;
    // The '\0' turns off wxSplit's escape character, so a backslash in a label is measured like
    // any other character.
    for (const wxString& line : wxSplit(words, '\n', '\0')) {
        widest = std::max(widest, control.GetTextExtent(line).GetWidth());
    }
    return widest;
}

// The frame's bars lie outside its client area by design.
bool IsFrameBar(const wxWindow& control) {
    return control.IsKindOf(wxCLASSINFO(wxStatusBar)) || control.IsKindOf(wxCLASSINFO(wxToolBar));
}

// The program's tables lie on a surface that scrolls them into sight.
bool IsScrolledContent(const wxWindow& control) {
    // The search starts at the parent, so being a Surface does not by itself exempt a control;
    // lying on one at any depth does.
    for (const wxWindow* up = control.GetParent(); up != nullptr; up = up->GetParent()) {
        if (dynamic_cast<const Surface*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// A table's column headers show their words whole, between the header's margins.
void ExpectHeadersFit(wxListCtrl& list, const std::string& name) {
    if (!list.InReportView()) {
        return;
    }
    // A header text 60 pixels wide with a margin of 8 on each side needs a column of at least 76.
    const int margins = 2 * wxRendererNative::Get().GetHeaderButtonMargin(&list);
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(column, header);
        EXPECT_GE(list.GetColumnWidth(column), TextWidth(list, header.GetText()) + margins)
            << name << ": the column \"" << header.GetText() << "\" is narrower than its header";
    }
}

} // namespace

std::vector<wxWindow*> ControlsOf(wxWindow& window) {
    std::vector<wxWindow*> controls;
    CollectControls(window, controls);
    return controls;
}

std::string NameOf(const wxWindow& control) {
    return wxString(control.GetClassInfo()->GetClassName()).utf8_string() + " \"" +
           control.GetLabel().utf8_string() + "\"";
}

bool IsWithin(const wxWindow* control, const wxWindow* outer) {
    // Starts at the control itself, so a window counts as within itself; a null control gives
    // false.
    for (const wxWindow* up = control; up != nullptr; up = up->GetParent()) {
        if (up == outer) {
            return true;
        }
    }
    return false;
}

void ExpectFitsTheWindowAndItsWords(wxTopLevelWindow& window, const std::string& name) {
    // Moved to screen coordinates, because GetScreenRect below gives those whatever the control's
    // parent.
    const wxRect client(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
    for (wxWindow* control : ControlsOf(window)) {
        // Of a bar's contents only the direct children are let off. A table on a Surface is
        // skipped whole, so its headers are not measured either.
        if (!control->IsShownOnScreen() || IsFrameBar(*control) || IsScrolledContent(*control) ||
            (control->GetParent() != nullptr && IsFrameBar(*control->GetParent()))) {
            continue;
        }
        const wxRect place = control->GetScreenRect();
        EXPECT_TRUE(client.Contains(place))
            << name << ": " << NameOf(*control) << " at " << place.x - client.x << ","
            << place.y - client.y << " size " << place.width << "x" << place.height
            << " outside the client area " << client.width << "x" << client.height;
        const bool labelled = control->IsKindOf(wxCLASSINFO(wxStaticText)) ||
                              control->IsKindOf(wxCLASSINFO(wxButton)) ||
                              control->IsKindOf(wxCLASSINFO(wxCheckBox)) ||
                              control->IsKindOf(wxCLASSINFO(wxRadioButton));
        if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            ExpectHeadersFit(*list, name);
        }
        if (labelled) {
            // Mnemonic marks are not drawn: "&Open" needs only the width of "Open".
            EXPECT_GE(control->GetSize().GetWidth(),
                      TextWidth(*control, wxControl::RemoveMnemonics(control->GetLabel())))
                << name << ": " << NameOf(*control) << " is narrower than its words";
        }
    }
}

} // namespace gui_test
