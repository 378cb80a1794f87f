// The top-level windows another process shows on the X server, found and closed through the
// server itself, for tests that run the real program in a process of its own.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <sys/types.h>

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

// A window of another program on the test's X server (a bare X window of a connection of its
// own), for as long as the object lives: taking the input focus, it takes it from the program;
// gone, it gives the focus back to where it was.
class ForeignWindow {
public:
    ForeignWindow();
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool TakeFocus();

private:
    void* m_display = nullptr;
    unsigned long m_window = 0;
    // Where the keys were before it took them, and where they went should that window go.
    bool m_tookFocus = false;
    unsigned long m_focusBefore = 0;
    int m_revertBefore = 0;
};

// ---- Under a real window manager ---------------------------------------------------------
// openbox, the small window manager Debian packages, run on the test's X server for as long as
// the object lives: windows are then placed, stacked and focused as on a technician's desktop.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it started and announced itself on the root window.
    bool Running() const { return m_running; }

private:
    pid_t m_pid = 0;
    bool m_running = false;
};

// The windows the window manager manages, from the bottom of the stack to its top
// (_NET_CLIENT_LIST_STACKING), each with its title and its place on the screen.
std::vector<OtherWindow> StackedWindows();
// The window the window manager made active (_NET_ACTIVE_WINDOW); 0 for none.
unsigned long ActiveWindow();
// The caption's text alone, in the desktop's bold face, as a title bar shows it at most.
int CaptionTextWidth(const wxString& caption);
// The height of the title bar the window manager gives the window (the top of
// _NET_FRAME_EXTENTS); 0 when it gives none.
int TitleBarHeight(const OtherWindow& window);

// Presses and releases each key in one burst through the X server, with no wait between them:
// the server hands them all to the window that has the input focus before any program has
// answered the first. Characters without Shift only: digits, lower-case letters, '\r' for
// Enter.
bool TypeInOneBurst(const std::string& keys);
// A key of a burst: the key of the server's keyboard layout that bears the X key symbol named
// (as XStringToKeysym names it: "5", "KP_5", "KP_Enter", "Return"), with Shift held or not, and
// Ctrl held or not.
struct BurstKey {
    std::string symbol;
    bool shift = false;
    bool control = false;
};
bool TypeInOneBurst(const std::vector<BurstKey>& keys);
// Moves the pointer to the point of the screen and clicks the left button there, through the X
// server, as a hand on the mouse does; nothing waits for the click to be handled.
bool ClickAt(const wxPoint& screenPoint);
// Locks Num Lock on or off on the X server, as its key would.
bool LockNumLock(bool on);

} // namespace gui_test
