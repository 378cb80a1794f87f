#include "support/OtherWindows.h"

#include "support/GuiTest.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Status, Bool) would clash with any header after it.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <memory>

extern char** environ;

namespace gui_test {

namespace {

using DisplayPointer = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPointer OpenDisplay() {
    return DisplayPointer(XOpenDisplay(nullptr), XCloseDisplay);
}

// The modifier keys a key of a burst is pressed with, in the order they go down.
std::vector<KeyCode> HeldModifiers(const BurstKey& key, KeyCode shift, KeyCode control) {
    std::vector<KeyCode> held;
    if (key.control) {
        held.push_back(control);
    }
    if (key.shift) {
        held.push_back(shift);
    }
    return held;
}

std::string TitleOf(Display* display, Window window) {
    XTextProperty property;
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) {
        return {};
    }
    std::string title;
    char** texts = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &texts, &count) == Success && count > 0) {
        title = texts[0];
    }
    if (texts != nullptr) {
        XFreeStringList(texts);
    }
    XFree(property.value);
    return title;
}

// The window list property of the root window (format 32, type WINDOW).
std::vector<Window> WindowsOfRoot(Display* display, const char* property) {
    std::vector<Window> windows;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return windows;
}

// GTK stamps the focus requests of its windows with the time of the last key or click it saw;
// the X server ignores a request older than its last focus change. A user coming back to the
// program after another took the keys clicks or types there first: the program's user time is
// brought up to the server's present as that would. (GTK is reached at run time, as its headers
// are no build dependency.)
void CatchUpUserTime() {
    using WidgetWindow = void* (*)(void*);
    using ServerTime = std::uint32_t (*)(void*);
    using SetUserTime = void (*)(void*, std::uint32_t);
    const auto widgetWindow =
        reinterpret_cast<WidgetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto serverTime =
        reinterpret_cast<ServerTime>(::dlsym(RTLD_DEFAULT, "gdk_x11_get_server_time"));
    const auto setUserTime =
        reinterpret_cast<SetUserTime>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_set_user_time"));
    if (widgetWindow == nullptr || serverTime == nullptr || setUserTime == nullptr) {
        return;
    }
    for (wxWindow* top : wxTopLevelWindows) {
        if (void* window = top->IsShown() ? widgetWindow(top->GetHandle()) : nullptr) {
            setUserTime(window, serverTime(window));
            return;
        }
    }
}

// Whether the window manager frames a window mapped now within a second: the window is made,
// mapped and destroyed again. One mapped while the manager was still setting up stays unmanaged
// for good; the next try is a new window.
bool FramesANewWindow() {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    const Window root = DefaultRootWindow(display.get());
    const Window probe = XCreateSimpleWindow(display.get(), root, 0, 0, 1, 1, 0, 0, 0);
    XMapWindow(display.get(), probe);
    XSync(display.get(), False);
    bool framed = false;
    for (int tries = 0; tries < 100 && !framed; ++tries) {
        Window rootOfProbe = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        framed = XQueryTree(display.get(), probe, &rootOfProbe, &parent, &children, &count) != 0 &&
                 parent != root;
        if (children != nullptr) {
            XFree(children);
        }
        if (!framed) {
            ::usleep(10000);
        }
    }
    XDestroyWindow(display.get(), probe);
    XSync(display.get(), False);
    return framed;
}

} // namespace

ForeignWindow::ForeignWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    m_display = display;
    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(display, m_window);
    XSync(display, False);
}

ForeignWindow::~ForeignWindow() {
    if (m_display != nullptr) {
        auto* display = static_cast<Display*>(m_display);
        // The program that took the keys goes: they go back where they were, as a window manager
        // would give them back. Left on the root window, no window of the next test gets the
        // keys the X server types, though the toolkit shows it focused.
        if (m_tookFocus) {
            int (*const previous)(Display*, XErrorEvent*) =
                XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // that window is gone
            XSetInputFocus(display, m_focusBefore, m_revertBefore, CurrentTime);
            XSync(display, False);
            XSetErrorHandler(previous);
        }
        XDestroyWindow(display, m_window);
        XCloseDisplay(display);
        if (m_tookFocus) {
            CatchUpUserTime();
        }
    }
}

bool ForeignWindow::TakeFocus() {
    if (m_display == nullptr) {
        return false;
    }
    auto* display = static_cast<Display*>(m_display);
    // Mapped asynchronously: focus can only go to a viewable window.
    const bool viewable = WaitFor([&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, m_window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    });
    if (!m_tookFocus) {
        Window focus = 0;
        XGetInputFocus(display, &focus, &m_revertBefore);
        m_focusBefore = focus;
        m_tookFocus = true;
    }
    XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
    XSync(display, False);
    return viewable;
}

WindowManager::WindowManager() {
    std::string program = "openbox";
    std::string noSession = "--sm-disable";
    char* argv[] = {program.data(), noSession.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = 0;
        return;
    }
    // A window manager announces itself with a window named on the root window, then sets itself
    // up: openbox never manages a window mapped meanwhile (never shows it, never gives it the
    // keys), and a loaded machine makes that span longer. It runs once it frames a new window.
    m_running =
        WaitFor([] {
            const DisplayPointer display = OpenDisplay();
            return display && !WindowsOfRoot(display.get(), "_NET_SUPPORTING_WM_CHECK").empty();
        }) &&
        WaitFor(FramesANewWindow);
}

WindowManager::~WindowManager() {
    if (m_pid != 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::vector<OtherWindow> StackedWindows() {
    std::vector<OtherWindow> stacked;
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return stacked;
    }
    for (const Window id : WindowsOfRoot(display.get(), "_NET_CLIENT_LIST_STACKING")) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.get(), id, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display.get(), id, DefaultRootWindow(display.get()), 0, 0, &x, &y,
                              &child);
        stacked.push_back(OtherWindow{id, TitleOf(display.get(), id),
                                      wxRect(x, y, attributes.width, attributes.height)});
    }
    return stacked;
}

unsigned long ActiveWindow() {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return 0;
    }
    const std::vector<Window> active = WindowsOfRoot(display.get(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

std::vector<OtherWindow> ShownTopLevelWindows() {
    std::vector<OtherWindow> shown;
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return shown;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                   &count) == 0) {
        return shown;
    }
    for (unsigned int index = 0; index < count; ++index) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.get(), children[index], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        OtherWindow window;
        window.id = children[index];
        window.title = TitleOf(display.get(), children[index]);
        window.screenRect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
        if (!window.title.empty()) {
            shown.push_back(window);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return shown;
}

bool GiveFocus(const OtherWindow& window) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    XSetInputFocus(display.get(), window.id, RevertToParent, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool AskToClose(const OtherWindow& window) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display.get(), window.id, False, NoEventMask, &event) != 0;
    XFlush(display.get());
    return sent;
}

bool TellPlaceAsAWindowManager(const OtherWindow& window, const wxRect& told) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    const long noDecorations[4] = {0, 0, 0, 0};
    XChangeProperty(display.get(), window.id,
                    XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(noDecorations), 4);
    // A window manager's configure notice is sent, and gives the place on the root window.
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = window.id;
    event.xconfigure.window = window.id;
    event.xconfigure.x = told.x;
    event.xconfigure.y = told.y;
    event.xconfigure.width = told.width;
    event.xconfigure.height = told.height;
    event.xconfigure.above = None;
    const bool sent = XSendEvent(display.get(), window.id, False, StructureNotifyMask, &event) != 0;
    XFlush(display.get());
    return sent;
}

bool TypeInOneBurst(const std::string& keys) {
    std::vector<BurstKey> burst;
    for (const char key : keys) {
        burst.push_back({key == '\r' ? std::string("Return") : std::string(1, key), false});
    }
    return TypeInOneBurst(burst);
}

bool TypeInOneBurst(const std::vector<BurstKey>& keys) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(display.get(), XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(display.get(), XK_Control_L);
    for (const BurstKey& key : keys) {
        const KeySym symbol = XStringToKeysym(key.symbol.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display.get(), symbol);
        if (code == 0 || (key.shift && shift == 0) || (key.control && control == 0)) {
            return false;
        }
        const std::vector<KeyCode> held = HeldModifiers(key, shift, control);
        for (const KeyCode modifier : held) {
            XTestFakeKeyEvent(display.get(), modifier, True, CurrentTime);
        }
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
        XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
        for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
            XTestFakeKeyEvent(display.get(), *modifier, False, CurrentTime);
        }
    }
    XSync(display.get(), False);
    return true;
}

int CaptionTextWidth(const wxString& caption) {
    wxFont face = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    face.MakeBold();
    wxScreenDC screen;
    screen.SetFont(face);
    return screen.GetTextExtent(caption).x;
}

int TitleBarHeight(const OtherWindow& window) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return 0;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int height = 0;
    // Left, right, top and bottom, as CARDINALs.
    if (XGetWindowProperty(display.get(), window.id,
                           XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 4) {
        height = static_cast<int>(reinterpret_cast<const unsigned long*>(data)[2]);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return height;
}

bool ClickInOneBurst(const wxPoint& at, int clicks) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    XTestFakeMotionEvent(display.get(), DefaultScreen(display.get()), at.x, at.y, CurrentTime);
    for (int click = 0; click < clicks; ++click) {
        XTestFakeButtonEvent(display.get(), Button1, True, CurrentTime);
        XTestFakeButtonEvent(display.get(), Button1, False, CurrentTime);
    }
    XSync(display.get(), False);
    return true;
}

PointerPutBack::PointerPutBack() {
    const DisplayPointer display = OpenDisplay();
    Window root = 0;
    Window child = 0;
    int inChildX = 0;
    int inChildY = 0;
    unsigned int buttons = 0;
    m_known = display && XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root,
                                       &child, &m_x, &m_y, &inChildX, &inChildY, &buttons) != 0;
}

PointerPutBack::~PointerPutBack() {
    const DisplayPointer display = OpenDisplay();
    if (m_known && display) {
        XTestFakeMotionEvent(display.get(), DefaultScreen(display.get()), m_x, m_y, CurrentTime);
        XSync(display.get(), False);
    }
}

bool LockNumLock(bool on) {
    const DisplayPointer display = OpenDisplay();
    if (!display) {
        return false;
    }
    const unsigned int mask = XkbKeysymToModifiers(display.get(), XK_Num_Lock);
    const bool locked =
        mask != 0 && XkbLockModifiers(display.get(), XkbUseCoreKbd, mask, on ? mask : 0) == True;
    XSync(display.get(), False);
    return locked;
}

} // namespace gui_test
