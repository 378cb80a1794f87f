/*
 * Reaches GTK at run time through functions looked up by name in the running process, so that a
 * test can find a native dialog, read it, answer it and picture it. ShownNativeDialog supplies the
 * widget pointer that the other functions take; the pointer is borrowed and holds only while the
 * dialog exists. A lookup that finds nothing ends in null, false or an empty string, not in a call
 * through a null pointer. SaveNativeDialogScreen goes from the widget to its X window by title, as
 * the window list knows nothing of widgets.
 */
#include "support/NativeDialogs.h"

#include "shared/ScreenPixels.h"
#include "support/OtherWindows.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

namespace gui_test {

namespace {

// Mirrors GLib's list node, which is read here directly: the order and types of the fields must
// stay as GLib has them.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};

// The cast is unchecked, so the type given must match the C signature of the function named. Null
// when no loaded library exports the name.
template <typename Function> Function Toolkit(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

// Takes null as not visible, so a failed button lookup can be passed straight in.
bool Visible(void* widget) {
    const auto visible = Toolkit<int (*)(void*)>("gtk_widget_get_visible");
    return widget != nullptr && visible != nullptr && visible(widget) != 0;
}

} // namespace

void* ShownNativeDialog(const char* typeName) {
    const auto list = Toolkit<GList* (*)()>("gtk_window_list_toplevels");
    const auto free = Toolkit<void (*)(GList*)>("g_list_free");
    const auto typeOf = Toolkit<const char* (*)(void*)>("g_type_name_from_instance");
    if (list == nullptr || free == nullptr || typeOf == nullptr) {
        return nullptr;
    }
    void* found = nullptr;
    GList* windows = list();
    // Runs to the end of the list: with two matching dialogs shown, the later one in the list is
    // returned.
    for (GList* at = windows; at != nullptr; at = at->next) {
        const char* name = typeOf(at->data);
        if (name != nullptr && std::string(name) == typeName && Visible(at->data)) {
            found = at->data;
        }
    }
    // Frees the list nodes only; the windows stay the toolkit's, so the pointer found outlives the
    // list.
    free(windows);
    return found;
}

std::string NativeDialogTitle(void* dialog) {
    const auto title = Toolkit<const char* (*)(void*)>("gtk_window_get_title");
    const char* text = dialog != nullptr && title != nullptr ? title(dialog) : nullptr;
    return text != nullptr ? text : "";
}

bool NativeButtonShown(void* dialog, int response) {
    const auto forResponse = Toolkit<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
    return dialog != nullptr && forResponse != nullptr && Visible(forResponse(dialog, response));
}

bool NativeButtonEnabled(void* dialog, int response) {
    const auto forResponse = Toolkit<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
    const auto sensitive = Toolkit<int (*)(void*)>("gtk_widget_is_sensitive");
    void* button =
        dialog != nullptr && forResponse != nullptr ? forResponse(dialog, response) : nullptr;
    // Sensitivity counts the parents too: a button inside a greyed box is not enabled.
    return button != nullptr && sensitive != nullptr && sensitive(button) != 0;
}

void AnswerNativeDialog(void* dialog, int response) {
    const auto respond = Toolkit<void (*)(void*, int)>("gtk_dialog_response");
    if (dialog != nullptr && respond != nullptr) {
        // Emits the response without pressing a button, so a greyed button does not hold it back.
        respond(dialog, response);
    }
}

bool SaveNativeDialogScreen(void* dialog, const std::string& name) {
    const std::string title = NativeDialogTitle(dialog);
    for (const OtherWindow& window : ShownTopLevelWindows()) {
        // The first window with the same title decides the result. Untitled windows are not
        // listed, so a dialog without a title gives false.
        if (window.title != title) {
            continue;
        }
        const wxImage picture = ReadScreen(window.screenRect);
        if (!picture.IsOk() || picture.GetWidth() == 0 || picture.GetHeight() == 0) {
            return false;
        }
        const unsigned char* rgb = picture.GetData();
        const unsigned char* end = rgb + 3 * picture.GetWidth() * picture.GetHeight();
        // Compares each byte with the same colour channel of the first pixel: byte 7 is checked
        // against byte 7 % 3 = 1, the green one. The parameter must stay a reference, as its
        // address gives the offset.
        const bool drawn = std::any_of(rgb, end, [&](const unsigned char& channel) {
            return channel != rgb[(&channel - rgb) % 3];
        });
        if (!drawn) {
            return false;
        }
        const std::filesystem::path folder = KVT_TEST_SCREENS_DIR;
        std::filesystem::create_directories(folder);
        return picture.SaveFile((folder / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
    }
    return false;
}

namespace {

// The first widget of the toolkit type below the widget, depth first.
void* FindWidget(void* widget, const char* typeName) {
    const auto typeOf = Toolkit<const char* (*)(void*)>("g_type_name_from_instance");
    const auto children = Toolkit<GList* (*)(void*)>("gtk_container_get_children");
    const auto isContainer = Toolkit<unsigned long (*)()>("gtk_container_get_type");
    const auto isA = Toolkit<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    const auto free = Toolkit<void (*)(GList*)>("g_list_free");
    if (widget == nullptr || typeOf == nullptr || children == nullptr || isContainer == nullptr ||
        isA == nullptr || free == nullptr) {
        return nullptr;
    }
    if (std::string(typeOf(widget)) == typeName) {
        return widget;
    }
    // Only a container may be asked for its children; any other widget ends this branch of the
    // search.
    if (isA(widget, isContainer()) == 0) {
        return nullptr;
    }
    void* found = nullptr;
    GList* list = children(widget);
    for (GList* at = list; at != nullptr && found == nullptr; at = at->next) {
        found = FindWidget(at->data, typeName);
    }
    free(list);
    return found;
}

// Mirrors GtkTreeIter, which the toolkit fills in through a pointer: a smaller struct would be
// written past its end.
struct TreeIter {
    int stamp;
    void* userData[3];
};

} // namespace

bool ChooseFirstPrinter(void* dialog) {
    void* view = FindWidget(dialog, "GtkTreeView");
    const auto selectionOf = Toolkit<void* (*)(void*)>("gtk_tree_view_get_selection");
    const auto modelOf = Toolkit<void* (*)(void*)>("gtk_tree_view_get_model");
    const auto first = Toolkit<int (*)(void*, TreeIter*)>("gtk_tree_model_get_iter_first");
    const auto select = Toolkit<void (*)(void*, TreeIter*)>("gtk_tree_selection_select_iter");
    if (view == nullptr || selectionOf == nullptr || modelOf == nullptr || first == nullptr ||
        select == nullptr) {
        return false;
    }
    TreeIter row{};
    if (first(modelOf(view), &row) == 0) {
        return false;
    }
    select(selectionOf(view), &row);
    return true;
}

std::string PrintDialogOutputUri(void* dialog) {
    const auto settingsOf = Toolkit<void* (*)(void*)>("gtk_print_unix_dialog_get_settings");
    const auto get = Toolkit<const char* (*)(void*, const char*)>("gtk_print_settings_get");
    const auto unref = Toolkit<void (*)(void*)>("g_object_unref");
    if (dialog == nullptr || settingsOf == nullptr || get == nullptr || unref == nullptr) {
        return "";
    }
    std::string uri;
    if (void* settings = settingsOf(dialog)) {
        const char* text = get(settings, "output-uri");
        // The text belongs to the settings, so it is copied before the reference is given up; an
        // unset target gives an empty string.
        uri = text != nullptr ? text : "";
        unref(settings);
    }
    return uri;
}

} // namespace gui_test
