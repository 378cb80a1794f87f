// The main window's place on the screen as GTK and the window manager hold it.
#pragma once

#include <wx/gdicmn.h>

#include <optional>

class wxTopLevelWindow;

// To be called just before the window is first shown. wx shows a top-level window the first time
// only once the window manager has answered with the size of its decorations, and realises it
// before that at a stand-in allocation of 2 by 1 pixels so that realising lays nothing out. GTK
// then lays the window out at that stand-in when wx finally shows it: the menu bar, tool bar,
// scrolled panes and status bar are handed a window 2 pixels wide and 1 high (each says so on
// standard error), and the window manager is handed the window without the place it was given,
// so it opens where the window manager chooses. Allocated its own size beforehand, the window is
// laid out and placed as it was made. Nothing is done to a window already realised.
void AllocateBeforeFirstShow(wxTopLevelWindow& window);

// The top left corner of the shown window's frame, its decorations included, on the screen: the
// point a window is moved to (GTK's and the window manager's north-west gravity). Read from the
// X server, its client area's place less the decorations the window manager declares, and not
// from the window's configure events, whose place some window managers give a few pixels off (so
// that a window restored at the place it was saved at would creep across the screen). Nothing
// while the window is not shown.
std::optional<wxPoint> FrameOrigin(const wxTopLevelWindow& window);
