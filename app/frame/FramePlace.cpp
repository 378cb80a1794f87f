/*
 * Reads and prepares the main window's geometry below the level of wx. AllocateBeforeFirstShow
 * works on the GTK widget before it is realised, FrameOrigin on the GDK window once it is visible,
 * and FrameExtents asks the X server for the decorations FrameOrigin subtracts.
 */
#include "frame/FramePlace.h"

#include <wx/toplevel.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Only the two sides that shift the top left corner are kept.
struct Extents {
    int left = 0;
    int top = 0;
};

// The decorations the window manager put around the window (_NET_FRAME_EXTENTS: left, right,
// top, bottom); none without a window manager.
Extents FrameExtents(GdkWindow* window) {
    Extents extents;
    GdkDisplay* display = gdk_window_get_display(window);
    // On another GDK backend, such as Wayland, the extents stay 0 and FrameOrigin gives the client
    // area's corner.
    if (!GDK_IS_X11_DISPLAY(display)) {
        return extents;
    }
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    const Atom property = XInternAtom(xDisplay, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(xDisplay, GDK_WINDOW_XID(window), property, 0, 4, False,
                                          XA_CARDINAL, &type, &format, &count, &remaining, &data);
    if (status == Success && data != nullptr && format == 32 && count == 4) {
        // Xlib hands 32-bit items as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        extents.left = static_cast<int>(values[0]);
        extents.top = static_cast<int>(values[2]);
    }
    // Xlib allocated the data, so it is freed even when its format or count was refused.
    if (data != nullptr) {
        XFree(data);
    }
    return extents;
}

} // namespace

void AllocateBeforeFirstShow(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr || !GTK_IS_WINDOW(widget) || gtk_widget_get_realized(widget)) {
        return;
    }
    // The size wx asked of GTK for the window without its decorations.
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width <= 0 || height <= 0) {
        return;
    }
    GtkAllocation allocation{0, 0, width, height};
    // Only records the allocation; unlike gtk_widget_size_allocate it lays nothing out.
    gtk_widget_set_allocation(widget, &allocation);
}

std::optional<wxPoint> FrameOrigin(const wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdkWindow == nullptr || !gdk_window_is_visible(gdkWindow)) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    const Extents extents = FrameExtents(gdkWindow);
    // With a client area at (105, 230) and decorations of 5 left and 30 above, the frame's corner
    // is (100, 200).
    return wxPoint(x - extents.left, y - extents.top);
}
