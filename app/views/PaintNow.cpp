#include "views/PaintNow.h"

#include <gtk/gtk.h>
#include <wx/window.h>

void PaintNow(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) {
        return;
    }
    // A moved child is placed when its top-level window is next laid out; that runs now, as the
    // frame clock would run it, so the paint below shows the windows where they now are.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_CONTAINER(top)) {
        gtk_container_check_resize(GTK_CONTAINER(top));
    }
    window.Update();
}
