// Whether a window's controls fit it: each shown control inside the client area, each label,
// button, check box and radio button at least as wide as its words in its own font, and each
// column of a table at least as wide as its header's words. For the window tests that look at
// every window of the program and of its plug-ins.
#pragma once

#include <string>
#include <vector>

class wxTopLevelWindow;
class wxWindow;

namespace gui_test {

// Every window inside the top-level one, depth first, leaving out other top-level windows.
std::vector<wxWindow*> ControlsOf(wxWindow& window);
// The control's class and label, for a failure's message.
std::string NameOf(const wxWindow& control);
bool IsWithin(const wxWindow* control, const wxWindow* outer);

void ExpectFitsTheWindowAndItsWords(wxTopLevelWindow& window, const std::string& name);

} // namespace gui_test
