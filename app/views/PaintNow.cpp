#include "views/PaintNow.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {

bool OnScreen(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    return widget != nullptr && gtk_widget_get_mapped(widget);
}

} // namespace

void LayOutNow(wxWindow& window) {
    if (!OnScreen(window)) {
        return;
    }
    // A moved child is placed when its top-level window is next laid out; that runs now, as the
    // frame clock would run it.
    GtkWidget* top = gtk_widget_get_toplevel(window.GetHandle());
    if (GTK_IS_CONTAINER(top)) {
        gtk_container_check_resize(GTK_CONTAINER(top));
    }
}

void PaintNow(wxWindow& window) {
    if (!OnScreen(window)) {
        return;
    }
    // Laid out first, so the paint shows the windows where they now are.
    LayOutNow(window);
    window.Update();
}

void PutOffRealizing(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget != nullptr && !window.IsShown() && !gtk_widget_get_visible(widget)) {
        gtk_widget_unrealize(widget);
    }
}
