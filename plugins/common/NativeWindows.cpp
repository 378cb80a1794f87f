#include "common/NativeWindows.h"

#include <gtk/gtk.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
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

void HideCaret(wxTextCtrl& box) {
    if (GtkWidget* text = box.GetConnectWidget(); GTK_IS_TEXT_VIEW(text)) {
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    }
}
