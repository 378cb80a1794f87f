// The one seam every message box of every plug-in goes through: a wxMessageDialog over the
// application's top window, so that a wxModalDialogHook (a window test, the plug-in driver)
// sees and answers it; windowless logic tests put a handler in its place.
#pragma once

#include "common/PluginRow.h"

#include <wx/defs.h>
#include <wx/string.h>

#include <functional>

// style: wxOK, wxYES_NO or wxYES_NO | wxCANCEL, with wx's icon flags (none: no icon). An empty
// caption is the row's display name. The answer as wx gives it (wxID_OK, wxID_YES, ...).
int PluginBox(const PluginRow& row, const wxString& text, const wxString& caption = {},
              long style = wxOK);

enum class AbortRetryIgnore { kAbort, kRetry, kIgnore };
// A Yes/No/Cancel box labelled "Abort", "Retry", "Ignore", with a warning icon: Abort on Yes,
// Retry on No, Ignore on Cancel, so that Escape continues.
AbortRetryIgnore AskAbortRetryIgnore(const PluginRow& row, const wxString& text,
                                     const wxString& caption = {});

// A text written for the line breaks of another system: "\r\n" becomes one "\n".
wxString BoxText(const char* text);

// Takes every box's place while set (windowless tests): gets the text after BoxText, the caption
// after the display name's default, and the style; its answer is the box's. Null puts the
// wxMessageDialog back.
using PluginBoxHandler =
    std::function<int(const wxString& text, const wxString& caption, long style)>;
void SetPluginBoxHandlerForTest(PluginBoxHandler handler);
