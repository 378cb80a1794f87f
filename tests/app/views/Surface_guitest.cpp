/*
 * Drives a scrolling view in a real window and checks where its child tables stand, when it paints
 * and which pixels it shows. The fixture puts the surface and three panels in a frame and records
 * the panels' unscrolled places in `initial`; the scrolling tests compare later places with those
 * less the offset. A test calls ShowContent before it scrolls, as that gives the view its content
 * size. TablePositions places every table before reading, while WherePut only reads, so checks on
 * postponed moves must use WherePut. Pixel checks take screenshots and compare them with the
 * picture drawn and tinted afresh.
 */
#include "views/Surface.h"

#include "support/GuiTest.h"
#include "views/BackgroundTint.h"
#include "views/SurfacePictures.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Differs from Surface::kDefaultTint, so that setting it has to load the picture again; the tint
// test counts on that second load.
constexpr std::uint32_t kStandardModeTint = 0xE8B967;

// A turn of the mouse wheel over the window, a notch being 120.
void TurnTheWheel(wxWindow& window, int rotation) {
    // The event is made by hand and handled before ProcessWindowEvent returns, so a caller can
    // check its counters at once, wherever the real pointer is.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = rotation;
    wheel.m_wheelDelta = 120;
    wheel.SetEventObject(&window);
    window.ProcessWindowEvent(wheel);
}

// A surface filling a plain frame 400 by 300, carrying three narrow "tables" down its left side
// (clear of the picture in the bottom-right corner) over content 360 by 650.
class SurfaceWindow : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Surface", wxDefaultPosition, wxSize(400, 300));
        surface = new Surface(frame);
        const wxColour colours[] = {wxColour(0x40, 0x70, 0xC0), wxColour(0xC0, 0x60, 0x40),
                                    wxColour(0x50, 0xA0, 0x50)};
        // The tops fall at 10, 230 and 450, and the third table ends at 650, the default content
        // height of ShowContent. The tests' figures for what is in view follow from these places.
        for (int i = 0; i < 3; ++i) {
            auto* table =
                new wxPanel(surface, wxID_ANY, wxPoint(10, 10 + 220 * i), wxSize(100, 200));
            table->SetBackgroundColour(colours[i]);
            tables.push_back(table);
        }
        // Skip lets the surface's own paint handling run after the count; without it this handler
        // would end the event and nothing would be drawn.
        surface->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
        gui_test::ShowAndWait(*frame);
        // Taken before any content is set or scrolled, so these are the places at offset zero that
        // PositionsAt subtracts from.
        initial = TablePositions();
    }
    // Deleting the frame also deletes the surface and its tables, which are its descendants; the
    // fixture's raw pointers own nothing.
    void TearDown() override { gui_test::DeleteTestWindow(frame); }

    // With the defaults the width fits the frame and the height does not, so the view scrolls
    // vertically only. A test that wants no bars passes a smaller size, such as 200 by 200.
    void ShowContent(int width = 360, int height = 650) {
        surface->SetContentRect(wxRect(0, 0, width, height));
        Settle();
    }
    // Lets GTK place the bars and paint what changed.
    void Settle() {
        // Counted before the Refresh, so that only a paint made after this point ends the wait.
        const int before = paints;
        surface->Refresh();
        EXPECT_TRUE(gui_test::WaitFor([&] { return paints > before; }))
            << "the surface was never painted";
        // The condition never holds, so the events run for the whole 50 ms; the false result is
        // expected and ignored.
        gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(50));
    }

    // Where the tables are, each placed first as the program's readers place them.
    std::vector<wxPoint> TablePositions() const {
        // This settles the moves that tables out of view still owe, so it changes what AwaitsPlace
        // and WherePut report afterwards. The method can be const because only the pointer is
        // const here, not the surface.
        surface->PlaceAll();
        return WherePut();
    }
    // Where the tables are without placing any.
    std::vector<wxPoint> WherePut() const {
        std::vector<wxPoint> positions;
        for (const wxWindow* table : tables) {
            positions.push_back(table->GetPosition());
        }
        return positions;
    }
    // Where the tables are when the view has scrolled to (x, y).
    std::vector<wxPoint> PositionsAt(int x, int y) const {
        // An offset moves the tables the opposite way: scrolled to (0, 34), the third table goes
        // from (10, 450) to (10, 416).
        std::vector<wxPoint> positions;
        for (const wxPoint& start : initial) {
            positions.push_back(start - wxPoint(x, y));
        }
        return positions;
    }
    wxPoint Offsets() const {
        wxPoint offsets;
        surface->GetScrollPosition(offsets.x, offsets.y);
        return offsets;
    }
    // What the surface shows on the screen, saved as a screenshot.
    wxImage Screenshot(const std::string& name) const {
        // The picture goes through the saved PNG file and back, so the pixels compared are the
        // same ones a person sees when opening the screenshot.
        wxImage shown;
        EXPECT_TRUE(
            shown.LoadFile(gui_test::SaveScreenshot(*surface, name).string(), wxBITMAP_TYPE_PNG));
        return shown;
    }
    // The screenshot once the screen shows what the condition waits for: GTK shows and hides
    // the bars a little later than they are set.
    wxImage ScreenshotWhen(const std::string& name,
                           const std::function<bool(const wxImage&)>& shows) const {
        wxImage shown;
        // Each try saves under the same name, so the file left is the last one looked at. The
        // wait's result is dropped and the last image is returned even when the condition never
        // held, so the caller has to test the image again.
        gui_test::WaitFor([&] {
            shown = Screenshot(name);
            return shows(shown);
        });
        return shown;
    }

    // The frame owns the surface, and the surface owns the tables; all of them are valid from
    // SetUp until TearDown.
    wxFrame* frame = nullptr;
    Surface* surface = nullptr;
    std::vector<wxWindow*> tables;
    std::vector<wxPoint> initial;
    int paints = 0;
};

TEST_F(SurfaceWindow, TwoLinesDownMoveEveryTable34PixelsUp) {
    ShowContent();
    ASSERT_TRUE(surface->Scrolling().VerticalBarShown());
    surface->LineDown();
    surface->LineDown();
    // A line is 17 pixels, so two make 34. The bar's own position is checked apart from the view's
    // offset because the two can differ, as they do while the thumb is dragged.
    EXPECT_EQ(Offsets(), wxPoint(0, 34));
    EXPECT_EQ(surface->GetScrollPos(wxVERTICAL), 34);
    EXPECT_EQ(TablePositions(), PositionsAt(0, 34));
    // Checked a second time after events have run, since the toolkit lays out its children later
    // and could put them back at the places it remembers.
    Settle();
    EXPECT_EQ(TablePositions(), PositionsAt(0, 34))
        << "GTK kept the moved tables where they were put";
    Screenshot("Surface-TwoLinesDown");
}

// A scroll moves the tables that are or come into view; one out of view before and after stays
// where it was, owing the scrolls, until it comes into view or is placed.
TEST_F(SurfaceWindow, AScrollMovesWhatIsOrComesIntoViewAndTheRestWhenItComesIntoView) {
    ShowContent();
    const int client = surface->GetClientSize().y;
    // The third table's top is at 450, and two lines down it belongs at 450 - 34 = 416. A client
    // area lower than that keeps it out of view both before and after the scroll, which is the
    // case in which its move is postponed.
    ASSERT_LT(client, 416) << "the third table must stay out of view two lines down";
    // The greatest offset is the rounded content height less the visible height. The first table
    // ends at 210, so an offset above 230 takes it wholly out of view.
    const int end = ScrollModel::RoundedExtent(650) - client;
    ASSERT_GT(end, 230) << "the first table must leave the view at the end";
    // The steps run in sequence on one surface, each from the offset the last one left, so they
    // can't be reordered or removed singly without working out the flags again.
    struct Step {
        const char* name;
        std::function<void()> scroll;
        std::vector<bool> awaiting; // for each table
    } const steps[] = {
        {"two lines down",
         [&] {
             surface->LineDown();
             surface->LineDown();
         },
         {false, false, true}},
        {"to the end", [&] { surface->ScrollToEnd(); }, {false, false, false}},
        {"to the top", [&] { surface->ScrollToTop(); }, {false, false, false}},
        {"two lines down",
         [&] {
             surface->LineDown();
             surface->LineDown();
         },
         {false, false, true}},
        {"two lines up",
         [&] {
             surface->LineUp();
             surface->LineUp();
         },
         {false, false, true}},
        {"a page down", [&] { surface->PageDown(); }, {false, false, false}},
    };
    // Holds where each table was last really put. A table that awaits its place keeps its old
    // entry: after the first step the third one still stands at 450 although 416 is due, and the
    // jump to the end brings the entry up to date.
    std::vector<wxPoint> leftAt = initial;
    for (const Step& step : steps) {
        step.scroll();
        const std::vector<wxPoint> due = PositionsAt(Offsets().x, Offsets().y);
        const std::vector<wxPoint> put = WherePut();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            // After the two lines up the third table's due place is once more where it stands, at
            // 450, yet it is still expected to count as awaiting.
            EXPECT_EQ(surface->AwaitsPlace(*tables[i]), step.awaiting[i])
                << "table " << i << " after " << step.name;
            if (!step.awaiting[i]) {
                leftAt[i] = due[i];
            }
            EXPECT_EQ(put[i], leftAt[i]) << "table " << i << " after " << step.name;
        }
    }
    // Going to the top first puts the third table out of view at 450, so the two lines that follow
    // leave it owing 34 pixels again.
    surface->ScrollToTop();
    surface->LineDown();
    surface->LineDown();
    ASSERT_TRUE(surface->AwaitsPlace(*tables[2]));
    surface->Place(*tables[2]);
    EXPECT_FALSE(surface->AwaitsPlace(*tables[2]));
    // WherePut is needed here: TablePositions would place all the tables itself and hide a Place
    // that did nothing.
    EXPECT_EQ(WherePut(), PositionsAt(0, 34)) << "placed where the scrolls put it";
    Settle();
    Screenshot("Surface-AfterPagesBackAndForth");
}

TEST_F(SurfaceWindow, AHiddenTableIsMovedEvenOutOfView) {
    ShowContent();
    // The third table is as far out of view as in the test before, where it was left waiting;
    // being hidden is the only difference. The positions are read with WherePut, so that reading
    // them can't do the move.
    tables[2]->Hide();
    surface->LineDown();
    surface->LineDown();
    EXPECT_FALSE(surface->AwaitsPlace(*tables[2]));
    EXPECT_EQ(WherePut(), PositionsAt(0, 34)) << "shown again, it is where it belongs";
}

// The page is on the screen when the scroll returns, not a frame of the toolkit's clock later:
// the surface and every table in view have painted, without the event loop having run. Nor is it
// painted a second time once the loop runs: the toolkit's sizes passed while it laid the view
// out again ask for nothing to follow.
TEST_F(SurfaceWindow, APageIsPaintedBeforeTheScrollReturnsAndOnlyOnce) {
    ShowContent();
    std::vector<int> tablePaints(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // The index is captured by value so that each handler keeps its own; the counter vector is
        // shared by reference, and is sized beforehand so that every index exists.
        tables[i]->Bind(wxEVT_PAINT, [&tablePaints, i](wxPaintEvent& event) {
            ++tablePaints[i];
            event.Skip();
        });
    }
    // Lets the paints still pending from the setup finish, or they would be counted as the page's.
    Settle();
    const int surfacePaints = paints;
    const std::vector<int> before = tablePaints;
    // No events are run between this call and the checks below, so a count that has risen can only
    // come from painting done inside PageDown.
    surface->PageDown();
    EXPECT_GT(paints, surfacePaints) << "the surface";
    const wxRect client(wxPoint(0, 0), surface->GetClientSize());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // The tables' rectangles are already at their scrolled places and in the surface's client
        // coordinates, so meeting the client rectangle means being in view after the page.
        if (tables[i]->GetRect().Intersects(client)) {
            EXPECT_EQ(tablePaints[i], before[i] + 1) << "table " << i << " in view, once";
        }
    }
    const int paintedByThePage = paints;
    const std::vector<int> tablesByThePage = tablePaints;
    // Runs the events for 200 ms, time enough for a second paint to show up in the counts.
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(paints, paintedByThePage) << "the surface painted again after the page";
    EXPECT_EQ(tablePaints, tablesByThePage) << "a table painted again after the page";
}

TEST_F(SurfaceWindow, TheScrollBarsNotificationsScrollButADraggedThumbOnlyWhenReleased) {
    ShowContent();
    const int page = static_cast<int>(surface->Scrolling().VerticalPage());
    struct Case {
        wxEventType type;
        int position;
        int offset;
    } const cases[] = {
        {wxEVT_SCROLLWIN_LINEDOWN, 0, 17},
        {wxEVT_SCROLLWIN_PAGEDOWN, 0, 17 + page},
        {wxEVT_SCROLLWIN_LINEUP, 0, page},
        {wxEVT_SCROLLWIN_THUMBTRACK, 200, page},
        {wxEVT_SCROLLWIN_THUMBRELEASE, 200, 200},
        {wxEVT_SCROLLWIN_BOTTOM, 0, 200}, // not one the view acts on
        {wxEVT_SCROLLWIN_LINEUP, 0, 183},
        {wxEVT_SCROLLWIN_PAGEUP, 0, std::max(0, 183 - page)},
    };
    // The offset carries over from case to case: 17 after a line, 17 + page after a page, then
    // page after a line back. Tracking the thumb to 200 leaves it at page, and only the release
    // takes it to 200; a line up then gives 183, and the last page up stops at zero.
    for (const Case& c : cases) {
        wxScrollWinEvent notification(c.type, c.position, wxVERTICAL);
        notification.SetEventObject(surface);
        surface->ProcessWindowEvent(notification);
        EXPECT_EQ(Offsets(), wxPoint(0, c.offset)) << "after notification " << c.type;
        EXPECT_EQ(TablePositions(), PositionsAt(0, c.offset));
    }
}

// The mouse button held down, released when the test ends however it ends: a button left down
// would hold the next test's windows.
class HeldButton {
public:
    explicit HeldButton(wxUIActionSimulator& mouse) : m_mouse(mouse) { m_mouse.MouseDown(); }
    ~HeldButton() { Release(); }
    // Can be called more than once: the flag lets a single button-up through, so the destructor
    // does nothing after an explicit release.
    void Release() {
        if (m_down) {
            m_mouse.MouseUp();
            m_down = false;
        }
    }
    // A copy would send a button-up of its own, so copying is ruled out.
    HeldButton(const HeldButton&) = delete;
    HeldButton& operator=(const HeldButton&) = delete;

private:
    // Only referred to, so the simulator must outlive this object; the test declares it first, and
    // it is therefore destroyed last.
    wxUIActionSimulator& m_mouse;
    bool m_down = true;
};

TEST_F(SurfaceWindow, DraggingTheThumbMovesNothingUntilItIsReleased) {
    ShowContent();
    // What the window's width has beyond its client width is the vertical bar. The point aimed at
    // is the middle of that strip, 50 pixels below the window's top.
    const wxRect shown = surface->GetScreenRect();
    const wxSize client = surface->GetClientSize();
    // Well inside the thumb, which takes the top 45 % of the bar.
    const wxPoint thumb(shown.x + client.x + (shown.width - client.x) / 2, shown.y + 50);

    wxUIActionSimulator mouse;
    mouse.MouseMove(thumb);
    gui_test::RunPendingEvents();
    HeldButton button(mouse);
    // Moves in eight steps of 10 with events run between them, so the toolkit sees a drag and not
    // one jump. On a bar about 300 high for content about 650 high, 80 pixels come to some 170 of
    // content, well past the 100 waited for.
    for (int step = 1; step <= 8; ++step) {
        mouse.MouseMove(thumb + wxPoint(0, 10 * step));
        gui_test::RunPendingEvents();
    }
    ASSERT_TRUE(gui_test::WaitFor([&] { return surface->GetScrollPos(wxVERTICAL) > 100; }))
        << "the thumb was never dragged";
    // During the drag the bar's position is past 100 while the view's offset is still zero; events
    // are run first so that a late move of the tables would be caught.
    Settle();
    EXPECT_EQ(Offsets(), wxPoint(0, 0));
    EXPECT_EQ(TablePositions(), initial);
    Screenshot("Surface-ThumbDragged");

    button.Release();
    // The release reaches the view through the event loop, hence the wait. The exact offset
    // depends on the bar's size on the screen, so it is compared with the bar's position and not
    // with a fixed number.
    ASSERT_TRUE(gui_test::WaitFor([&] { return Offsets().y > 0; })) << "the release moved nothing";
    EXPECT_EQ(Offsets().y, surface->GetScrollPos(wxVERTICAL));
    EXPECT_EQ(TablePositions(), PositionsAt(0, Offsets().y));
    Settle();
    Screenshot("Surface-ThumbReleased");
}

TEST_F(SurfaceWindow, EnlargingTheWindowBringsTheTablesBack) {
    ShowContent();
    surface->ScrollToEnd();
    const int end = ScrollModel::RoundedExtent(650) - surface->GetClientSize().y;
    EXPECT_EQ(Offsets(), wxPoint(0, end));
    EXPECT_EQ(TablePositions(), PositionsAt(0, end));
    Settle();
    Screenshot("Surface-AtTheEnd");

    // At this height the whole 650 of content fits, so no offset is left to scroll to and the view
    // must return to zero by itself.
    frame->SetSize(400, 700);
    ASSERT_TRUE(gui_test::WaitFor([&] { return surface->GetClientSize().y >= 650; }));
    Settle();
    EXPECT_EQ(Offsets(), wxPoint(0, 0));
    EXPECT_EQ(TablePositions(), initial);
    EXPECT_FALSE(surface->Scrolling().VerticalBarShown());
    Screenshot("Surface-Enlarged");
}

TEST_F(SurfaceWindow, ShrinkingTheContentPullsTheTablesBackWithTheOffset) {
    ShowContent();
    surface->ScrollToEnd();
    // 400 high: the range 408, the last offset 108.
    surface->SetContentRect(wxRect(0, 0, 360, 400));
    const int end = ScrollModel::RoundedExtent(400) - surface->GetClientSize().y;
    // Checked before any events run: the offset and the tables must already be right when
    // SetContentRect returns.
    EXPECT_EQ(Offsets(), wxPoint(0, end));
    EXPECT_EQ(TablePositions(), PositionsAt(0, end));
    Settle();
    Screenshot("Surface-ContentShrunk");
}

TEST_F(SurfaceWindow, KeysPageAndJumpButLeaveOtherKeysToTheFrame) {
    ShowContent();
    const int page = static_cast<int>(surface->Scrolling().VerticalPage());
    const int end = surface->Scrolling().ContentHeight() - page;
    struct Case {
        int key;
        int offset;
        bool handled;
    } const cases[] = {
        {WXK_PAGEDOWN, page, true}, {WXK_END, end, true}, {WXK_PAGEUP, end - page, true},
        {WXK_HOME, 0, true},        {WXK_DOWN, 0, false}, {'A', 0, false},
    };
    for (const Case& c : cases) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.SetEventObject(surface);
        EXPECT_EQ(surface->GetEventHandler()->ProcessEvent(key), c.handled) << "key " << c.key;
        EXPECT_EQ(Offsets(), wxPoint(0, c.offset)) << "key " << c.key;
    }
}

TEST_F(SurfaceWindow, TheWheelGoesToTheParentAndScrollsNothingHere) {
    ShowContent();
    int wheels = 0;
    // This handler does not skip the event, so the count tells how many times the turn reached the
    // frame.
    frame->Bind(wxEVT_MOUSEWHEEL, [&wheels](wxMouseEvent&) { ++wheels; });
    TurnTheWheel(*surface, -360);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(Offsets(), wxPoint(0, 0));
}

TEST_F(SurfaceWindow, ResetAndRestoreAfterARebuild) {
    ShowContent();
    surface->SetScrollPosition(0, 100);
    int x = 0;
    int y = 0;
    surface->GetScrollPosition(x, y);
    // The old tables now stand 100 above their initial places while the view believes it is at
    // zero.
    surface->ResetScrolling();
    EXPECT_EQ(Offsets(), wxPoint(0, 0));
    EXPECT_EQ(surface->Scrolling().ContentHeight(), 0);
    EXPECT_FALSE(surface->Scrolling().VerticalBarShown());
    EXPECT_GE(surface->GetScrollThumb(wxVERTICAL), surface->GetScrollRange(wxVERTICAL))
        << "the bar is hidden";
    EXPECT_EQ(TablePositions(), PositionsAt(0, 100)) << "a reset leaves the old tables alone";

    surface->SetContentRect(wxRect(0, 0, 360, 650));
    surface->SetScrollPosition(x, y);
    EXPECT_EQ(Offsets(), wxPoint(0, 100));
    // A scroll moves tables by the change in offset, not to absolute places: they stood at -100
    // after the reset, and going from 0 to 100 moves them 100 more. Tables have to be rebuilt
    // after a reset to end up where the offset says.
    EXPECT_EQ(TablePositions(), PositionsAt(0, 200));
}

// The picture as the surface was given it: ours, tinted.
wxImage TintedPicture(std::uint32_t tint) {
    wxImage picture = surface_pictures::Draw(Surface::kBackgroundPicture);
    // Tints the image's own data in place; the second argument counts pixels, not bytes, of which
    // a wxImage has three to a pixel.
    background_tint::TintRgbPixels(
        picture.GetData(), std::size_t(picture.GetWidth()) * std::size_t(picture.GetHeight()),
        tint);
    return picture;
}

// Whether the picture's pixels from (px, py) on, width by height, are what the screenshot shows
// from (sx, sy) on.
bool SameArea(const wxImage& shown, int sx, int sy, const wxImage& picture, int px, int py,
              int width, int height) {
    // The colours must match exactly, with no tolerance. Both areas must lie inside their images,
    // as the coordinates are not checked here.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (shown.GetRed(sx + x, sy + y) != picture.GetRed(px + x, py + y) ||
                shown.GetGreen(sx + x, sy + y) != picture.GetGreen(px + x, py + y) ||
                shown.GetBlue(sx + x, sy + y) != picture.GetBlue(px + x, py + y)) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(SurfaceWindow, ThePictureSitsInTheCornerAndAShownBarHidesItsEdge) {
    const wxImage picture = TintedPicture(Surface::kDefaultTint);
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();

    ShowContent(200, 200);
    ASSERT_FALSE(surface->Scrolling().VerticalBarShown());
    wxSize client = surface->GetClientSize();
    // Captures `client` by reference, so after the bar appears and `client` is read again, this
    // looks for the whole picture beside the bar. The last check of the test depends on that.
    const auto whole = [&](const wxImage& shown) {
        return SameArea(shown, client.x - width, client.y - height, picture, 0, 0, width, height);
    };
    EXPECT_TRUE(whole(ScreenshotWhen("Surface-NoBars", whole)))
        << "the whole picture in the bottom-right corner";

    ShowContent();
    ASSERT_TRUE(surface->Scrolling().VerticalBarShown());
    ASSERT_FALSE(surface->Scrolling().HorizontalBarShown());
    client = surface->GetClientSize();
    const int bar = surface->GetSize().x - client.x;
    EXPECT_EQ(bar, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, surface))
        << "the bar's width as painting takes it";
    // The left edge, client.x - (width - bar), is the window's full width less the picture's: the
    // picture keeps its place, and only its last `bar` columns are covered.
    const auto cut = [&](const wxImage& shown) {
        return SameArea(shown, client.x - (width - bar), client.y - height, picture, 0, 0,
                        width - bar, height);
    };
    const wxImage shown = ScreenshotWhen("Surface-VerticalBar", cut);
    EXPECT_TRUE(cut(shown)) << "the picture's right edge is under the bar";
    EXPECT_FALSE(whole(shown)) << "the picture moved left beside the bar";
}

// A group of tables shows the view's ground where its tables leave it, the picture's part there
// included, as if it were not there.
TEST_F(SurfaceWindow, AGroupShowsTheViewsGroundAroundItsTables) {
    const wxImage picture = TintedPicture(Surface::kDefaultTint);
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    ShowContent(200, 200);
    const wxSize client = surface->GetClientSize();
    // Over the picture's corner and beyond it, a table in its top-left corner clear of the picture.
    auto* group = new SurfaceGroup(
        *surface, wxRect(client.x - width - 60, client.y - height - 60, width + 60, height + 60));
    auto* table = new wxPanel(group, wxID_ANY, wxPoint(0, 0), wxSize(40, 40));
    table->SetBackgroundColour(wxColour(0x40, 0x70, 0xC0));
    Settle();
    const auto shows = [&](const wxImage& shown) {
        // A point 50 right and 10 down in the group is beyond the 40-pixel table and still 10 left
        // of and 50 above the picture, so only the plain fill can show there.
        const wxPoint ground = group->GetPosition() + wxPoint(50, 10);
        return SameArea(shown, client.x - width, client.y - height, picture, 0, 0, width, height) &&
               wxColour(shown.GetRed(ground.x, ground.y), shown.GetGreen(ground.x, ground.y),
                        shown.GetBlue(ground.x, ground.y)) == surface->FillColour();
    };
    EXPECT_TRUE(shows(ScreenshotWhen("Surface-Group", shows)))
        << "the whole picture and the fill beside the group's table";
}

// A group is one of the view's windows: a scroll moves it with its tables, and placing a table
// in it places the group. Its ground passes the wheel on and gives the view the focus.
TEST_F(SurfaceWindow, AGroupScrollsAsOneWindowAndItsGroundActsAsTheViews) {
    ShowContent();
    const int client = surface->GetClientSize().y;
    // The group starts 100 below the visible area, and after 34 pixels of scrolling it is still 66
    // below it, so its move is postponed.
    auto* group = new SurfaceGroup(*surface, wxRect(120, client + 100, 100, 200));
    auto* table = new wxPanel(group, wxID_ANY, wxPoint(0, 10), wxSize(100, 50));
    surface->LineDown();
    surface->LineDown();
    EXPECT_TRUE(surface->AwaitsPlace(*group)) << "out of view before and after";
    EXPECT_EQ(group->GetPosition(), wxPoint(120, client + 100));
    // The table is the group's child and not the view's, so the view has to find the group that
    // holds it and move that by the 34 owed.
    surface->Place(*table);
    EXPECT_FALSE(surface->AwaitsPlace(*group));
    EXPECT_EQ(group->GetPosition(), wxPoint(120, client + 100 - 34));
    EXPECT_EQ(table->GetPosition(), wxPoint(0, 10)) << "a table keeps its place in its group";

    int wheels = 0;
    frame->Bind(wxEVT_MOUSEWHEEL, [&wheels](wxMouseEvent&) { ++wheels; });
    TurnTheWheel(*group, -120);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(Offsets(), wxPoint(0, 34));

    EXPECT_FALSE(group->AcceptsFocus());
    // Gives the focus to the table first, so that finding it on the surface later proves that the
    // click moved it.
    table->SetFocus();
    gui_test::RunPendingEvents();
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    // In the group's coordinates the table covers heights 10 to 59, so 100 is bare ground.
    press.SetPosition(wxPoint(50, 100));
    press.SetEventObject(group);
    group->ProcessWindowEvent(press);
    EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == surface; }))
        << "a click on the ground between tables";
}

TEST_F(SurfaceWindow, TheFillIsThePicturesTintedCornerAndTheSameTintLoadsNothing) {
    EXPECT_EQ(surface->Tint(), Surface::kDefaultTint);
    // The one load counted so far is the surface's own, made before any call to SetBackground.
    EXPECT_EQ(surface->BackgroundLoads(), 1);
    EXPECT_EQ(surface->FillColour(), wxColour(0xD1, 0xE1, 0xD8));

    surface->SetBackground(205, Surface::kDefaultTint);
    EXPECT_EQ(surface->BackgroundLoads(), 1) << "the same tint with another id reloads nothing";

    surface->SetBackground(Surface::kBackgroundPicture, kStandardModeTint);
    EXPECT_EQ(surface->BackgroundLoads(), 2);
    const wxImage expected = TintedPicture(kStandardModeTint);
    // The fill is the tinted picture's top-left pixel, so the picture runs into the ground around
    // it without a visible edge.
    EXPECT_EQ(surface->FillColour(),
              wxColour(expected.GetRed(0, 0), expected.GetGreen(0, 0), expected.GetBlue(0, 0)));
    const wxImage loaded = surface->BackgroundBitmap().ConvertToImage();
    ASSERT_EQ(loaded.GetSize(), expected.GetSize());
    EXPECT_TRUE(SameArea(loaded, 0, 0, expected, 0, 0, expected.GetWidth(), expected.GetHeight()));
    Settle();
    Screenshot("Surface-StandardModeTint");
}

} // namespace

namespace {

TEST(SurfacePreRelease, APreReleaseBuildShowsTheBetaMarkTopRight) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Surface", wxDefaultPosition, wxSize(400, 300));
    // The third argument is what sets this surface apart from the one in the next test, which
    // leaves it out. Both tests do without the fixture, as its surface is built with the default,
    // and so they delete their frames themselves.
    auto* surface = new Surface(frame, wxID_ANY, KVT_TEST_BETA_BINARY);
    gui_test::ShowAndWait(*frame);
    ASSERT_TRUE(surface->PreReleaseMark().IsOk());

    // Drawn without a tint, unlike the background picture: the mark must appear in its own
    // colours.
    const wxImage mark = surface_pictures::Draw(Surface::kPreReleasePicture);
    const int left = surface->GetClientSize().x - mark.GetWidth() - 8;
    wxImage shown;
    EXPECT_TRUE(gui_test::WaitFor([&] {
        shown.LoadFile(gui_test::SaveScreenshot(*surface, "Surface-PreRelease").string(),
                       wxBITMAP_TYPE_PNG);
        return SameArea(shown, left, 8, mark, 0, 0, mark.GetWidth(), mark.GetHeight());
    })) << "the mark 8 pixels from the top and right edges";
    gui_test::DeleteTestWindow(frame);
}

TEST(SurfacePreRelease, AReleaseBuildShowsNoMark) {
    // The test program's own record, like the program's, carries no "SpecialBuild".
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Surface");
    auto* surface = new Surface(frame);
    // The frame is never shown, so whether there is a mark must be settled by the time the surface
    // is constructed.
    EXPECT_FALSE(surface->PreReleaseMark().IsOk());
    gui_test::DeleteTestWindow(frame);
}

} // namespace
