#include "support/OtherWindows.h"

// Xlib last: its macros (None, Status, Bool) would clash with any header after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace gui_test {

namespace {

using DisplayPointer = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPointer OpenDisplay() { return DisplayPointer(XOpenDisplay(nullptr), XCloseDisplay); }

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

} // namespace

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
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display.get(), window.id, False, NoEventMask, &event) != 0;
    XFlush(display.get());
    return sent;
}

} // namespace gui_test
