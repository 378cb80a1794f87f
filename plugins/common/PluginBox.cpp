/*
 * Shows the plug-ins' message boxes and returns the answer. Both box functions settle caption and
 * style, then meet in ShowBox, which asks the one stored handler first and builds a
 * wxMessageDialog only when none is set. Neither converts its text, so callers pass controller
 * text through BoxText beforehand.
 */
#include "common/PluginBox.h"

#include "common/NativeWindows.h"
#include "common/PluginDialog.h"

#include <wx/msgdlg.h>

#include <utility>

namespace {

// Built on first use, so a call during another file's static initialisation still finds it.
PluginBoxHandler& Handler() {
    static PluginBoxHandler s_handler;
    return s_handler;
}

wxString CaptionOf(const PluginRow& row, const wxString& caption) {
    return caption.empty() ? wxString::FromUTF8(row.displayName) : caption;
}

int ShowBox(const wxString& text, const wxString& caption, long style,
            const std::function<void(wxMessageDialog&)>& label = {}) {
    // A handler is not told the button labels: for AskAbortRetryIgnore it answers wxID_YES for
    // Abort and wxID_NO for Retry.
    if (const PluginBoxHandler& handler = Handler()) {
        return handler(text, caption, style);
    }
    wxMessageDialog box(ParentWindow(), text, caption, style);
    if (label) {
        label(box);
    }
    return ShowBoxWideAsCaption(box);
}

} // namespace

int PluginBox(const PluginRow& row, const wxString& text, const wxString& caption, long style) {
    // wx puts an icon in a box that names none; the plug-ins' boxes have none unless asked.
    if ((style & wxICON_MASK) == 0) {
        style |= wxICON_NONE;
    }
    return ShowBox(text, CaptionOf(row, caption), style);
}

AbortRetryIgnore AskAbortRetryIgnore(const PluginRow& row, const wxString& text,
                                     const wxString& caption) {
    const int answer =
        ShowBox(text, CaptionOf(row, caption), wxYES_NO | wxCANCEL | wxICON_WARNING,
                [](wxMessageDialog& box) { box.SetYesNoCancelLabels("Abort", "Retry", "Ignore"); });
    switch (answer) {
    case wxID_YES:
        return AbortRetryIgnore::kAbort;
    case wxID_NO:
        return AbortRetryIgnore::kRetry;
    default:
        return AbortRetryIgnore::kIgnore;
    }
}

wxString BoxText(const char* text) {
    if (text == nullptr) {
        return {};
    }
    // A text from the controller or a module definition may be Latin-1 rather than UTF-8.
    wxString result = wxString::FromUTF8(text);
    // FromUTF8 gives an empty string for invalid UTF-8, so an empty result from non-empty input
    // means Latin-1: a lone byte E9 fails there and becomes "é" here.
    if (result.empty() && *text != '\0') {
        result = wxString(text, wxConvISO8859_1);
    }
    result.Replace("\r\n", "\n");
    return result;
}

void SetPluginBoxHandlerForTest(PluginBoxHandler handler) {
    Handler() = std::move(handler);
}
