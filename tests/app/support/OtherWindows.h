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

// What a window manager whose frames have no decorations tells a window of its place: the frame
// extents (all 0), then a configure notice with the place given, which need not be the place the
// window is at (some window managers tell a place a few pixels off).
bool TellPlaceAsAWindowManager(const OtherWindow& window, const wxRect& told);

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
// Moves the pointer to the point of the screen and presses and releases the left button there
// the times given (2: a double click) in one burst, through the X server: the window under the
// point gets the clicks however busy its program is. The pointer stays there: a program handing
// over clicks it took while busy may look where the pointer is then, not where it clicked.
bool ClickInOneBurst(const wxPoint& at, int clicks = 1);
// Where the pointer is as the object is made; it is put back there, through the X server, as the
// object goes.
class PointerPutBack {
public:
    PointerPutBack();
    ~PointerPutBack();
    PointerPutBack(const PointerPutBack&) = delete;
    PointerPutBack& operator=(const PointerPutBack&) = delete;

private:
    bool m_known = false;
    int m_x = 0;
    int m_y = 0;
};
// Locks Num Lock on or off on the X server, as its key would.
bool LockNumLock(bool on);

} // namespace gui_test
