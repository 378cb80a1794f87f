#include "common/NativeWindows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <string>

namespace {

// The room beside the caption, in lines of the caption's height. A window manager centres the
// caption over the whole frame, so the side with the buttons (minimise, maximise, close: about
// four lines with their gaps) is kept free on both sides; a line more for the label's margins.
constexpr int kFrameButtonLines = 9;

struct WidthForTitle {
    const char* title;
    int width;
    bool sized = false;
};

// Sizes the message dialog with the title as it is realized: the window is given its size after
// that and before it is mapped, so it opens at that width.
gboolean WidenTitledBox(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_MESSAGE_DIALOG(object)) {
        return TRUE;
    }
    auto& wanted = *static_cast<WidthForTitle*>(data);
    const gchar* title = gtk_window_get_title(GTK_WINDOW(object));
    if (title == nullptr || g_strcmp0(title, wanted.title) != 0) {
        return TRUE;
    }
    gtk_widget_set_size_request(GTK_WIDGET(object), wanted.width, -1);
    wanted.sized = true;
    return FALSE; // done: the hook goes
}

// Where a top-level window keeps the server's time up to which its keys and clicks are dropped.
constexpr const char* kInputDroppedUntil = "orvane-input-dropped-until";

// The server's times count milliseconds in 32 bits and wrap round: one is before another when
// the difference, taken as signed, says so.
bool MadeNoLaterThan(guint32 made, guint32 until) {
    return static_cast<gint32>(made - until) <= 0;
}

bool IsKeyOrClick(GdkEventType type) {
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return true;
    default:
        return false;
    }
}

// Sees each event of a widget of the window before the widget itself does. The first key or
// click made later ends the dropping: the server hands them over in the order they were made,
// so none made earlier can follow it.
gboolean DropStaleInput(GtkWidget* widget, GdkEvent* event, gpointer) {
    if (!IsKeyOrClick(gdk_event_get_event_type(event))) {
        return FALSE;
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    const auto* until =
        static_cast<const guint32*>(g_object_get_data(G_OBJECT(top), kInputDroppedUntil));
    if (until == nullptr) {
        return FALSE;
    }
    if (MadeNoLaterThan(gdk_event_get_time(event), *until)) {
        return TRUE;
    }
    g_object_set_data(G_OBJECT(top), kInputDroppedUntil, nullptr);
    return FALSE;
}

// A key goes to the top-level window first, which passes it to the control with the focus; a
// click goes to the widget under the pointer first, then up to the top-level window. "event" on
// every widget of the window, its inner ones (a list's view) too, sees both before any handler
// of the widget that takes them.
void DropStaleInputOf(GtkWidget* widget, gpointer) {
    const auto filter = reinterpret_cast<gpointer>(&DropStaleInput);
    if (g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, filter, nullptr) == 0) {
        g_signal_connect(widget, "event", G_CALLBACK(DropStaleInput), nullptr);
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), DropStaleInputOf, nullptr);
    }
}

bool OnScreen(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    return widget != nullptr && gtk_widget_get_mapped(widget);
}

} // namespace

int CaptionRoom(const wxString& caption) {
    wxFont face = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    face.MakeBold();
    wxScreenDC screen;
    screen.SetFont(face);
    const wxSize text = screen.GetTextExtent(caption);
    return text.x + kFrameButtonLines * text.y;
}

int ShowBoxWideAsCaption(wxMessageDialog& box) {
    const std::string title = box.GetTitle().utf8_string();
    WidthForTitle wanted{title.c_str(), CaptionRoom(box.GetTitle())};
    const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realize, 0, WidenTitledBox, &wanted, nullptr);
    const int answer = box.ShowModal();
    // Still there when no dialog was made (a test's hook answered the box).
    if (!wanted.sized) {
        g_signal_remove_emission_hook(realize, hook);
    }
    return answer;
}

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

void LayOutAndPaintNow(wxWindow& window) {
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

bool HandlingAKeyPress() {
    GdkEvent* event = gtk_get_current_event();
    if (event == nullptr) {
        return false;
    }
    const bool keyPress = gdk_event_get_event_type(event) == GDK_KEY_PRESS;
    gdk_event_free(event);
    return keyPress;
}

void DropKeysAndClicksUntilNow(wxWindow& window) {
    wxWindow* top = wxGetTopLevelParent(&window);
    GtkWidget* widget = top != nullptr ? top->GetHandle() : nullptr;
    GdkWindow* native = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (native == nullptr || !GDK_IS_X11_WINDOW(native)) {
        return;
    }
    // Asked of the server itself: a key or click it stamped before this was made before now,
    // whether or not it has reached the program yet.
    auto* until = g_new(guint32, 1);
    *until = gdk_x11_get_server_time(native);
    g_object_set_data_full(G_OBJECT(widget), kInputDroppedUntil, until, g_free);
    DropStaleInputOf(widget, nullptr);
}

void HideCaret(wxTextCtrl& box) {
    if (GtkWidget* text = box.GetConnectWidget(); GTK_IS_TEXT_VIEW(text)) {
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    }
}
