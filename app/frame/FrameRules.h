// The main window's rules that need no window: how the splitter shares its height between the
// program view and the information pane, what a drag of the split bar does to that share, which
// tables a rebuilt view collapses again, and the window's title.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <vector>

namespace frame_rules {

// The upper row never gets less than this, so the program view stays visible.
inline constexpr int kMinimumUpperRow = 20;

struct SplitterRows {
    int upper = 0;       // the program view's row
    int lower = 0;       // the information pane's row
    int lowerHeight = 0; // the wanted lower height from now on
};

// The rows of a splitter whose client area is clientHeight high, for the wanted lower height:
// the upper row gets the rest, but at least 20 pixels; the lower height then shrinks to what is
// left when the splitter is 21 pixels or more high.
SplitterRows LayoutRows(int clientHeight, int lowerHeight);

// The wanted lower height after the split bar was pressed at pressY and released at releaseY:
// raising the bar enlarges the lower row by as much; never below 0.
int DraggedLowerHeight(int pressY, int releaseY, int lowerHeight);

// The positions of the new view's tables to collapse again: those whose table at the same
// position was collapsed before the rebuild. Tables beyond the remembered ones stay as built.
std::vector<std::size_t> TablesToCollapse(const std::vector<bool>& expandedBefore,
                                          std::size_t tablesNow);

// The window's title: the program's name, a blank and the GUI mode's name, then " - " and the
// document's title only while a program is loaded.
wxString MainWindowTitle(const wxString& programName, const wxString& modeName, bool programLoaded,
                         const wxString& documentTitle);

} // namespace frame_rules
