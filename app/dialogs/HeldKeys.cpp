#include "dialogs/HeldKeys.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <utility>

namespace {

GdkWindow* TopLevelGdkWindow(wxWindow& window) {
    wxWindow* top = wxGetTopLevelParent(&window);
    GtkWidget* widget = top != nullptr ? top->GetHandle() : nullptr;
    return widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
}

// Whether the X window is `ancestor` or lies within it (GDK gives a top-level window's keys to
// a small window of its own inside it).
bool IsWithin(Display* display, Window window, Window ancestor) {
    while (window != None && window != PointerRoot) {
        if (window == ancestor) {
            return true;
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (window == root) {
            return false;
        }
        window = parent;
    }
    return false;
}

} // namespace

struct HeldKeys::Key {
    explicit Key(GdkEvent* copy) : event(copy) {}
    ~Key() { gdk_event_free(event); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    GdkEvent* event;
};

HeldKeys::HeldKeys() = default;
HeldKeys::~HeldKeys() = default;
HeldKeys::HeldKeys(HeldKeys&& other) noexcept = default;
HeldKeys& HeldKeys::operator=(HeldKeys&& other) noexcept = default;

bool HeldKeys::HoldKeyBeingPressed() {
    GdkEvent* current = gtk_get_current_event();
    if (current == nullptr) {
        return false;
    }
    if (current->type != GDK_KEY_PRESS) {
        gdk_event_free(current);
        return false;
    }
    m_keys.push_back(std::make_unique<Key>(current));
    return true;
}

void HeldKeys::DeliverTo(wxWindow& window) {
    std::vector<std::unique_ptr<Key>> keys = std::exchange(m_keys, {});
    GdkWindow* target = TopLevelGdkWindow(window);
    if (target == nullptr) {
        return;
    }
    // A key may close the window; it stays valid until the last key is given.
    g_object_ref(target);
    for (const std::unique_ptr<Key>& key : keys) {
        GdkEventKey& press = key->event->key;
        GdkWindow* was = press.window;
        press.window = GDK_WINDOW(g_object_ref(target));
        if (was != nullptr) {
            g_object_unref(was);
        }
        gtk_main_do_event(key->event);
    }
    g_object_unref(target);
}

bool MoveKeysNow(wxWindow& from, wxWindow& to) {
    GdkWindow* source = TopLevelGdkWindow(from);
    GdkWindow* target = TopLevelGdkWindow(to);
    if (source == nullptr || target == nullptr || source == target ||
        !gdk_window_is_viewable(target)) {
        return false;
    }
    GdkDisplay* gdkDisplay = gdk_window_get_display(target);
    if (!GDK_IS_X11_DISPLAY(gdkDisplay)) {
        return false;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const bool hadKeys = IsWithin(display, focus, GDK_WINDOW_XID(source));
    if (hadKeys) {
        // At once, not through the window manager (which would give the keys back to the
        // dialog while it is up): the server sends every key after this request to `to`.
        XSetInputFocus(display, GDK_WINDOW_XID(target), RevertToParent, CurrentTime);
    }
    const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
    return hadKeys && !failed;
}
