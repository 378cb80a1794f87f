// The top-level windows another process shows on the X server, found and closed through the
// server itself, for tests that run the real program in a process of its own.
#pragma once

#include <wx/gdicmn.h>

#include <string>
#include <vector>

namespace gui_test {

struct OtherWindow {
    unsigned long id = 0;
    std::string title; // UTF-8
    wxRect screenRect;
};

// The top-level windows shown now that have a title. Without a window manager they are the
// root window's children.
std::vector<OtherWindow> ShownTopLevelWindows();

// Gives the window the X input focus, so that keys typed through the server reach it.
bool GiveFocus(const OtherWindow& window);

// Asks the window to close, as the close box of a window manager does (WM_DELETE_WINDOW).
bool AskToClose(const OtherWindow& window);

} // namespace gui_test
