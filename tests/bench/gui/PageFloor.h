// The floor of a page of the program view: what is visible of the view (the title bars, the header
// rows, the cells' backgrounds and texts in their fonts and colours, the grid lines) taken down as
// plain drawing steps, and drawn again by bare device-context calls in one window of the view's
// size, with no model, tables or child windows behind it.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/window.h>

#include <chrono>
#include <vector>

class Surface;
class TableLayout;

namespace gui_bench {

// One drawing step, in the view's client coordinates.
struct DrawStep {
    enum class Kind { Rectangle, Text, Line, Bitmap };
    Kind kind = Kind::Rectangle;
    // Rectangle: the area; Line: from the top left to the bottom right corner; Text and
    // Bitmap: the top left corner.
    wxRect place;
    wxColour colour;
    wxString text;
    // Texts: an index into the page's fonts. Bitmaps: into its bitmaps.
    std::size_t index = 0;
};

struct PageSteps {
    wxSize size;
    wxColour ground;
    std::vector<wxFont> fonts;
    std::vector<wxBitmap> bitmaps;
    std::vector<DrawStep> steps;
};

// Where the window (on the view, or in a group on it) lies in the view's client area, and its size.
wxRect PlaceInView(const Surface& view, const wxWindow& window);

// What the view shows now, from the tables' windows in its client area. Nothing of the view is
// moved or changed.
PageSteps TakeDownPage(const Surface& view, const TableLayout& layout);

// Runs what waits in the event loop: the toolkit's events, then wx's pending ones.
void RunPendingEvents();

// The processor time the calling thread has used so far, in milliseconds.
double ThreadCpuMilliseconds();

// How long a paint took: on the clock, and on the processor for the benchmark's own thread (what
// the display server did for it is not in it). wall is negative when no paint came in time.
struct PaintTime {
    double wall = -1;
    double cpu = 0;
    bool Painted() const { return wall >= 0; }
};

// A top-level window over the benchmark's frame, of the view's size, that draws the steps given.
class FloorFrame : public wxFrame {
public:
    explicit FloorFrame(const wxRect& screenRect);

    // Shows the steps, painting them now; the time from the call to the end of the paint.
    PaintTime Paint(const PageSteps& page, std::chrono::seconds limit);

private:
    class Canvas;
    Canvas* m_canvas;
};

} // namespace gui_bench
