/*
 * Works out row heights, collapsed tables and the title from plain values. No state is kept, so
 * the caller carries the lower height from one call to the next.
 */
#include "frame/FrameRules.h"

#include <algorithm>

namespace frame_rules {

SplitterRows LayoutRows(int clientHeight, int lowerHeight) {
    SplitterRows rows;
    rows.lowerHeight = lowerHeight;
    rows.upper = clientHeight - lowerHeight;
    // For a wanted 100, a height of 300 gives rows of 200 and 100; a height of 90 gives 20 and 70.
    if (rows.upper < kMinimumUpperRow) {
        rows.upper = kMinimumUpperRow;
        if (clientHeight > kMinimumUpperRow) {
            rows.lowerHeight = clientHeight - kMinimumUpperRow;
        }
    }
    rows.upper = std::max(rows.upper, 0);
    rows.lower = std::max(rows.lowerHeight, 0);
    return rows;
}

int DraggedLowerHeight(int pressY, int releaseY, int lowerHeight) {
    // Y grows downwards: pressed at 200 and released at 150, a height of 100 becomes 150.
    return std::max(0, pressY - releaseY + lowerHeight);
}

std::vector<std::size_t> TablesToCollapse(const std::vector<bool>& expandedBefore,
                                          std::size_t tablesNow) {
    std::vector<std::size_t> positions;
    // For {true, false, false} and two tables now, only position 1 is returned.
    const std::size_t common = std::min(expandedBefore.size(), tablesNow);
    for (std::size_t position = 0; position < common; ++position) {
        if (!expandedBefore[position]) {
            positions.push_back(position);
        }
    }
    return positions;
}

wxString MainWindowTitle(const wxString& programName, const wxString& modeName, bool programLoaded,
                         const wxString& documentTitle) {
    wxString title = programName + " " + modeName;
    if (programLoaded) {
        title += " - " + documentTitle;
    }
    return title;
}

} // namespace frame_rules
