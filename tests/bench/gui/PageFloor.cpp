/*
 * Turns what the program view shows on one screen into a flat list of drawing steps, and replays
 * such a list in a plain window to time the least that drawing it could cost. TakeDownPage walks
 * the layout's tables and has a PageWriter record each part in sight, placed in the view's client
 * coordinates; fonts and bitmaps go to side lists that the steps index. Texts are measured and
 * placed at that stage, so FloorFrame::Paint times little beyond the drawing itself. Its canvas
 * runs the steps in recorded order, so a later step covers an earlier one. A page holds no
 * windows, and can be replayed after the view has scrolled on.
 */
#include "PageFloor.h"

#include "views/Surface.h"
#include "views/Table.h"
#include "views/TableLayout.h"
#include "views/TableTitleBar.h"
#include "views/TableWindow.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/graphics.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>

namespace gui_bench {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on a screen DC because no paint is under way while a page is taken down.
wxSize TextExtent(const wxString& text, const wxFont& font) {
    wxScreenDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent(text);
}

bool ShownWithSize(const wxWindow* window) {
    return window != nullptr && window->IsShown() && !wxRect(window->GetSize()).IsEmpty();
}

// Collects the steps of one page: each window's part first tested against the client area.
class PageWriter {
public:
    // The page is filled in place and must outlive the writer. Its size is set first, since the
    // later tests for what is in sight compare against it.
    PageWriter(const Surface& view, PageSteps& page) : m_view(view), m_page(page) {
        m_page.size = view.GetClientSize();
        m_page.ground = *wxWHITE;
    }

    // The title is centred in the bar, or in what the state image leaves of it. Without an image,
    // a bar at x 10 and 300 wide with a title 100 wide puts the text at 10 + (300 - 100) / 2 =
    // 110.
    void TitleBar(const TableTitleBar& bar) {
        const wxRect place = PlaceOf(bar);
        if (!Visible(bar, place)) {
            return;
        }
        Rectangle(place, bar.BackgroundColour());
        wxRect titlePlace = place;
        if (bar.ShowsStateImage()) {
            const int picture =
                Bitmap(TableTitleBar::StateBitmap(bar.GetStateImage(), bar.TextColour()));
            const int size = TableTitleBar::kImageSize;
            Step(DrawStep::Kind::Bitmap,
                 wxRect(place.x + (TableTitleBar::kStateWidth - size) / 2,
                        place.y + (place.height - size) / 2, size, size),
                 {}, {}, static_cast<std::size_t>(picture));
            // The image's strip is taken off the left, so the title is centred in the remainder
            // and not in the whole bar.
            titlePlace.x += TableTitleBar::kStateWidth;
            titlePlace.width -= TableTitleBar::kStateWidth;
        }
        const wxSize extent = TextExtent(bar.Title(), bar.GetFont());
        Text(bar.Title(), bar.GetFont(), bar.TextColour(),
             wxPoint(titlePlace.x + (titlePlace.width - extent.x) / 2,
                     titlePlace.y + (titlePlace.height - extent.y) / 2));
    }

    // The header row at the grid's top.
    void HeaderRow(const TableWindowHeader& header, const TableWindow& grid,
                   const TableColumns& columns) {
        // The row takes its origin from the grid and its size from the header. Visible() below
        // walks up from the grid, so the header's own shown state and size are tested separately.
        const wxRect place(m_view.PlaceInView(grid), header.GetSize());
        if (!header.IsShown() || wxRect(header.GetSize()).IsEmpty() || !Visible(grid, place)) {
            return;
        }
        Rectangle(place, header.BackgroundColour());
        int left = place.x;
        for (int column = 0; column < columns.Count(); ++column) {
            const wxString title = columns.Title(column);
            const int height = TextExtent(title, header.GetFont()).y;
            Text(title, header.GetFont(), header.TextColour(),
                 wxPoint(left + TableWindow::kTextIndent, place.y + (place.height - height) / 2));
            // The edge moves on before the line is drawn, which puts the line on the column's last
            // pixel: from left 100, a width of 80 gives left 180 and a line at x 179. The step's
            // rectangle carries the line's two end points as its corners.
            left += header.ColumnWidth(column);
            Step(DrawStep::Kind::Line,
                 wxRect(wxPoint(left - 1, place.y + 2),
                        wxPoint(left - 1, place.y + place.height - 2)),
                 header.TextColour().ChangeLightness(60));
        }
    }

    // Records whole rows, even those partly in sight, and every column of them; what reaches past
    // the client area is left to the window's clipping.
    void Grid(const TableWindow& grid, const Table& table) {
        const wxRect place = PlaceOf(grid);
        if (!Visible(grid, place)) {
            return;
        }
        const TableGeometry& geometry = grid.Geometry();
        const wxRect visible = place.Intersect(wxRect(m_page.size));
        // The span is asked for in the grid's own coordinates. GetBottom() is the last pixel
        // inside, hence the + 1 for an exclusive end: a grid 500 high at y -100 in a view 300 high
        // is asked for 100 to 400.
        const TableGeometry::RowSpan rows =
            geometry.RowsCrossing(visible.y - place.y, visible.GetBottom() + 1 - place.y);
        if (rows.first == rows.end) {
            return;
        }
        for (int row = rows.first; row < rows.end; ++row) {
            for (int column = 0; column < geometry.Columns(); ++column) {
                const wxRect cell(place.x + geometry.ColumnLeft(column),
                                  place.y + geometry.RowTop(row), geometry.Width(column),
                                  geometry.RowHeight());
                const CellColours colours = table.ColoursOf(row, column);
                Rectangle(cell, colours.background);
                const wxString text = grid.CellText(row, column);
                if (!text.empty()) {
                    const int height = TextExtent(text, grid.GetFont()).y;
                    // Doubling before the division rounds once, on the final position. For a cell
                    // at y -5, 20 high, with text 15 high, this gives (-10 + 5) / 2 = -2, where -5
                    // + 5 / 2 would give -3.
                    Text(text, grid.GetFont(), colours.text,
                         wxPoint(cell.x + TableWindow::kTextIndent,
                                 (2 * cell.y + cell.height - height) / 2));
                }
            }
        }
        // The lines come after the cells, whose backgrounds would otherwise paint over them.
        GridLines(grid, place, rows);
    }

private:
    // One line per column edge over the rows in view, one per row: the least a grid's lines take.
    void GridLines(const TableWindow& grid, const wxRect& place, TableGeometry::RowSpan rows) {
        const TableGeometry& geometry = grid.Geometry();
        const int top = place.y + geometry.RowTop(rows.first);
        // rows.end is one past the last row in view, so its top is where the column lines stop.
        const int height = geometry.RowTop(rows.end) - geometry.RowTop(rows.first);
        if (grid.VerticalLines()) {
            // Lines are rectangles one pixel thick: they need no pen, and as they share a colour
            // the replay sets the brush once for a run of them.
            Rectangle(wxRect(place.x, top, 1, height), grid.GridColour());
            for (int column = 0; column < geometry.Columns(); ++column) {
                Rectangle(wxRect(place.x + geometry.LineRightOf(column), top, 1, height),
                          grid.GridColour());
            }
        }
        if (grid.HorizontalLines()) {
            for (int row = rows.first; row < rows.end; ++row) {
                Rectangle(
                    wxRect(place.x, place.y + geometry.LineBelow(row), geometry.TotalWidth(), 1),
                    grid.GridColour());
            }
        }
    }

    wxRect PlaceOf(const wxWindow& window) const { return PlaceInView(m_view, window); }
    // A window counts as in sight when it and each parent below the view are shown with some size,
    // and the given place meets the client area. The place is passed in because a header row's
    // differs from that of the window tested.
    bool Visible(const wxWindow& window, const wxRect& place) const {
        for (const wxWindow* inner = &window; inner != &m_view && inner != nullptr;
             inner = inner->GetParent()) {
            if (!ShownWithSize(inner)) {
                return false;
            }
        }
        return place.Intersects(wxRect(m_page.size));
    }

    // The index points into the page's fonts for a text and into its bitmaps for a bitmap; the
    // other kinds leave it at 0.
    void Step(DrawStep::Kind kind, const wxRect& place, const wxColour& colour,
              const wxString& text = {}, std::size_t index = 0) {
        m_page.steps.push_back(DrawStep{kind, place, colour, text, index});
    }
    void Rectangle(const wxRect& place, const wxColour& colour) {
        Step(DrawStep::Kind::Rectangle, place, colour);
    }
    void Text(const wxString& text, const wxFont& font, const wxColour& colour, const wxPoint& at) {
        Step(DrawStep::Kind::Text, wxRect(at, wxSize()), colour, text, Font(font));
    }
    // Equal fonts share one entry, which lets the replay compare indexes to skip setting a font
    // again.
    std::size_t Font(const wxFont& font) {
        const auto found = std::find(m_page.fonts.begin(), m_page.fonts.end(), font);
        if (found != m_page.fonts.end()) {
            return static_cast<std::size_t>(found - m_page.fonts.begin());
        }
        m_page.fonts.push_back(font);
        return m_page.fonts.size() - 1;
    }
    int Bitmap(const wxBitmap& bitmap) {
        m_page.bitmaps.push_back(bitmap);
        return static_cast<int>(m_page.bitmaps.size() - 1);
    }

    const Surface& m_view;
    PageSteps& m_page;
};

} // namespace

// Without an active event loop just the application's queued events are handled. Handlers run
// inside this call, so a caller's state may have changed when it returns.
void RunPendingEvents() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    }
    wxTheApp->ProcessPendingEvents();
}

// Counts the calling thread alone, so two readings are comparable only when taken on the same
// thread. 2 s and 500000 ns make 2000.5.
double ThreadCpuMilliseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

wxRect PlaceInView(const Surface& view, const wxWindow& window) {
    return {view.PlaceInView(window), window.GetSize()};
}

PageSteps TakeDownPage(const Surface& view, const TableLayout& layout) {
    PageSteps page;
    PageWriter writer(view, page);
    for (const std::unique_ptr<Table>& table : layout.Tables()) {
        if (const TableTitleBar* bar = table->TitleBar()) {
            writer.TitleBar(*bar);
        }
        if (const TableWindow* grid = table->Grid()) {
            // The grid goes before its header row, which lies over the grid's top and must be
            // painted last.
            writer.Grid(*grid, *table);
            if (const TableWindowHeader* header = table->Columns().Header()) {
                writer.HeaderRow(*header, *grid, table->Columns());
            }
        }
    }
    return page;
}

// The window the floor draws in: every step with the fewest calls the device context needs.
class FloorFrame::Canvas : public wxWindow {
public:
    explicit Canvas(wxWindow& parent) : wxWindow(&parent, wxID_ANY) {
        // With this style the toolkit does not erase the background before a paint, so Draw()
        // clears the canvas itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
    }

    // Keeps the pointer without copying, so the page must stay alive for as long as the canvas may
    // be painted with it, including repaints nobody here asked for. Clearing the flag makes
    // Painted() speak of this page and not the one before.
    void SetPage(const PageSteps* page) {
        m_page = page;
        m_painted = false;
    }
    bool Painted() const { return m_painted; }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (m_page != nullptr) {
            Draw(dc, *m_page);
        }
        m_painted = true;
    }

    static void Draw(wxDC& dc, const PageSteps& page) {
        dc.SetBackground(wxBrush(page.ground));
        dc.Clear();
        // Rectangles are filled without an outline. A line step sets a pen of its own and must put
        // this one back, or the rectangles after it would get borders.
        dc.SetPen(*wxTRANSPARENT_PEN);
        // The texts go to the DC's graphics context, as the grid's do: the DC's own DrawText
        // would measure each text again for a bounding box.
        wxGraphicsContext* context = dc.GetGraphicsContext();
        wxColour brush;
        wxColour text;
        // One past the last font matches no step, so the first text sets its font: with two fonts
        // the start is 2, and the steps hold 0 or 1.
        std::size_t font = page.fonts.size();
        for (const DrawStep& step : page.steps) {
            switch (step.kind) {
            case DrawStep::Kind::Rectangle:
                if (step.colour != brush) {
                    brush = step.colour;
                    dc.SetBrush(wxBrush(brush));
                }
                dc.DrawRectangle(step.place);
                break;
            case DrawStep::Kind::Text:
                if (step.index != font) {
                    font = step.index;
                    dc.SetFont(page.fonts[font]);
                }
                if (step.colour != text) {
                    text = step.colour;
                    dc.SetTextForeground(text);
                }
                if (context != nullptr) {
                    context->DrawText(step.text, step.place.x, step.place.y);
                } else {
                    dc.DrawText(step.text, step.place.GetPosition());
                }
                break;
            case DrawStep::Kind::Line:
                dc.SetPen(wxPen(step.colour));
                dc.DrawLine(step.place.GetTopLeft(), step.place.GetBottomRight());
                dc.SetPen(*wxTRANSPARENT_PEN);
                break;
            case DrawStep::Kind::Bitmap:
                dc.DrawBitmap(page.bitmaps[step.index], step.place.GetPosition(), true);
                break;
            }
        }
    }

    const PageSteps* m_page = nullptr;
    bool m_painted = false;
};

FloorFrame::FloorFrame(const wxRect& screenRect)
    : wxFrame(nullptr, wxID_ANY, "kvt-bench-gui floor", screenRect.GetPosition(),
              screenRect.GetSize(), wxBORDER_NONE | wxFRAME_NO_TASKBAR) {
    // The frame's only child, which wxFrame keeps at the size of its client area, so no sizer is
    // needed. The frame owns it and destroys it with itself.
    m_canvas = new Canvas(*this);
}

// Returns the time from handing over the page until its paint was seen done, or a default
// PaintTime when the limit passed first, which callers tell apart with Painted(). The limit is
// checked between runs of events, so one long run can overshoot it.
PaintTime FloorFrame::Paint(const PageSteps& page, std::chrono::seconds limit) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    m_canvas->SetPage(&page);
    m_canvas->Refresh();
    // Asks for the paint at once. Where it does not come within this call, as may happen with a
    // window only just shown, the loop below runs events until it does.
    m_canvas->Update();
    const Clock::time_point until = start + limit;
    while (!m_canvas->Painted()) {
        if (Clock::now() > until) {
            return {};
        }
        RunPendingEvents();
    }
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
            ThreadCpuMilliseconds() - cpuStart};
}

} // namespace gui_bench
