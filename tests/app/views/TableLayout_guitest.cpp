#include "views/TableLayout.h"

#include "frame/GUIMode.h"
#include "ui/CoreText.h"
#include "ui/TableTheme.h"
#include "views/InfoPane.h"
#include "views/Surface.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "model/params/KM_ValueParam.h"
#include "services/CSingleton.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/SampleDatabaseWith.h"

#include <wx/frame.h>
#include <wx/sizer.h>

#include <functional>

namespace table_layout_test {

constexpr std::uint16_t kViewMaster = 0x0F40;
constexpr std::uint16_t kSingleTableMaster = 0x0F60;
constexpr int kProgramView = 0;
constexpr int kDiagnosticsView = 1;

// The view master's tables in the program view (tests/fixtures/views/mdb/MDF0f40.xmd).
enum ViewMasterTable : std::size_t {
    kModuleHeader,
    kDrive,  // Speed, Accel, Mode, Label: names beside values
    kLimits, // Limit 0..50, Reserve
    kTitled, // titles Setting, Low, High over two rows
    kMixed,  // a value among the would-be titles
    kHeaderOnly,
    kWide, // two rows of eight values
};

void SendKey(wxWindow& window, int keyCode, bool shift = false) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = keyCode;
    key.SetShiftDown(shift);
    key.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(key);
}

void ClickOn(wxWindow& window) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(3, 3));
    press.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(press);
}

// A frame with the program view above the information pane, as the main window lays them out,
// and the view fixture's modules in the module database.
class TableLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        m_database.Register();
        // Lower than the fixture's tables, so that the view scrolls.
        frame =
            new wxFrame(nullptr, wxID_ANY, "Table layout", wxDefaultPosition, wxSize(1000, 420));
        view = new Surface(frame);
        info = new InfoPane(frame);
        info->SetMinSize(wxSize(-1, 100));
        info->ShowBlank();
        auto* rows = new wxBoxSizer(wxVERTICAL);
        rows->Add(view, 1, wxEXPAND);
        rows->Add(info, 0, wxEXPAND);
        frame->SetSizer(rows);
        gui_test::ShowAndWait(*frame);
    }
    void TearDown() override {
        layout.reset();
        gui_test::DeleteTestWindow(frame);
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
        // The program gives its module definitions back before the fixture database goes.
        facade.ResetProgram();
    }

    void Load(std::uint16_t moduleId) {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(moduleId, 1));
    }
    TableLayout& Build(int viewKind = kProgramView) {
        layout.reset();
        layout = std::make_unique<TableLayout>(*view, *info);
        layout->Build(facade, viewKind);
        gui_test::RepaintAndWait(*frame);
        return *layout;
    }
    Table& TableAt(std::size_t index) const { return *layout->Tables().at(index); }
    wxPoint Offsets() const {
        wxPoint offsets;
        view->GetScrollPosition(offsets.x, offsets.y);
        return offsets;
    }
    // Where the table is drawn on the view now: its place in the window holding it, and that
    // window's on the view.
    wxPoint ShownAt(std::size_t index) const { return ShownAt(*TableAt(index).TitleBar()); }
    wxPoint ShownAt(const wxWindow& inView) const {
        wxPoint at;
        for (const wxWindow* window = &inView; window != nullptr && window != view;
             window = window->GetParent()) {
            at += window->GetPosition();
        }
        return at;
    }
    // Whether the information pane shows the display's page.
    bool PaneShows(KM_ParamDisplayABC* display) const {
        std::string name;
        return display != nullptr && display->GetName(name) &&
               info->Page().Contains(FromCoreText(name)) && info->Page() != "<HTML></HTML>";
    }
    // Whether the rectangle on the screen lies within the view's window.
    bool InView(const wxRect& screenRect) const {
        return view->GetScreenRect().Contains(screenRect);
    }

    SampleDatabaseWith m_database{std::string(KVT_TEST_FIXTURES_DIR "/views/mdb")};
    KI_OrvProg facade;
    wxFrame* frame = nullptr;
    Surface* view = nullptr;
    InfoPane* info = nullptr;
    std::unique_ptr<TableLayout> layout;
};

TEST_F(TableLayoutTest, ProgramViewStacksATablePerGroupAndSelectsTheSecondTablesFirstValue) {
    Load(kViewMaster);
    for (const eUIMODE mode : {UIMODE_ENGINEERING, UIMODE_LITE}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(CSingleton<KS_Security>::Instance()->SetUiMode(mode));
        Build();
        ASSERT_EQ(layout->Tables().size(), 7U);
        // Ten apart, ten from the top; the content ten below the last.
        int top = 10;
        for (std::size_t index = 0; index < layout->Tables().size(); ++index) {
            EXPECT_EQ(layout->ContentPosition(index), wxPoint(10, top)) << index;
            EXPECT_EQ(ShownAt(index), wxPoint(10, top)) << index;
            top += TableAt(index).GetHeight() + 10;
        }
        EXPECT_EQ(ShownAt(kDrive).y, 10 + TableAt(kModuleHeader).GetHeight() + 10);
        EXPECT_EQ(view->Scrolling().ContentHeight(), ScrollModel::RoundedExtent(top));
        EXPECT_EQ(view->Scrolling().ContentWidth(), ScrollModel::RoundedExtent(1080 + 20));

        EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));
        ASSERT_NE(TableAt(kDrive).Grid(), nullptr);
        EXPECT_EQ(TableAt(kDrive).Grid()->SelectedRow(), 0);
        EXPECT_EQ(TableAt(kDrive).Grid()->SelectedColumn(), 1);
        EXPECT_EQ(TableAt(kDrive).CurrentCell(), TableAt(kDrive).CellAt(0, 1));
        EXPECT_TRUE(PaneShows(TableAt(kDrive).CellAt(0, 1)->GetDisplay()));

        // Column titles: three texts of the group, or the built-in ones over every display.
        const auto titles = [&](std::size_t index) {
            std::vector<wxString> shown;
            for (int column = 0; column < TableAt(index).ColumnCount(); ++column) {
                shown.push_back(TableAt(index).Columns().Title(column));
            }
            return shown;
        };
        EXPECT_EQ(titles(kTitled), (std::vector<wxString>{"Setting", "Low", "High"}));
        EXPECT_EQ(TableAt(kTitled).CellAt(0, 0)->GetText(), "Ramp");
        EXPECT_EQ(TableAt(kTitled).RowCount(), 2);
        EXPECT_EQ(titles(kMixed), (std::vector<wxString>{"_Name", "_Value", "_Value"}));
        EXPECT_EQ(TableAt(kMixed).CellAt(0, 0)->GetText(), "Setting");
        EXPECT_EQ(titles(kDrive), (std::vector<wxString>{"_Name", "_Value"}));

        // A header row alone and a module: title bars only, 960 by 30.
        for (const std::size_t index : {kModuleHeader, kHeaderOnly}) {
            EXPECT_NE(dynamic_cast<ModuleHeaderTbl*>(&TableAt(index)), nullptr) << index;
            EXPECT_EQ(TableAt(index).GetRect().GetSize(), wxSize(960, 30)) << index;
        }
        EXPECT_EQ(TableAt(kDrive).GetRect().GetWidth(), 960);
        EXPECT_EQ(TableAt(kTitled).Columns().Widths(), (std::vector<int>{240, 360, 360}));
        EXPECT_EQ(TableAt(kWide).GetRect().GetWidth(), 1080);
        // The mode shows in the title bars.
        EXPECT_EQ(TableAt(kDrive).TitleBar()->BackgroundColour(),
                  ColourFromColorRef(TableTheme::TitleColourOfMode(mode)));
        gui_test::SaveScreenshot(*frame, "TableLayout-program-mode" + std::to_string(mode));
    }
}

// The view holds the tables in runs, a window each, so that it has few windows of its own: a
// run starts at each title bar alone, and its window reaches from its first table's top to its
// last's bottom. They go with the layout.
TEST_F(TableLayoutTest, TheTablesAreHeldInRunsStartingAtEachTitleBarAlone) {
    Load(kViewMaster);
    Build();
    ASSERT_EQ(layout->Tables().size(), 7U);
    ASSERT_EQ(layout->GroupCount(), 2U);
    EXPECT_EQ(view->GetChildren().size(), 2U);
    const std::size_t runs[] = {0, 0, 0, 0, 0, 1, 1};
    std::vector<const wxWindow*> holders(2);
    for (std::size_t index = 0; index < layout->Tables().size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(layout->GroupOf(index), runs[index]);
        const wxWindow* holder = TableAt(index).TitleBar()->GetParent();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->GetParent(), view);
        if (holders[runs[index]] == nullptr) {
            holders[runs[index]] = holder;
        }
        EXPECT_EQ(holder, holders[runs[index]]) << "one window per run";
        const wxRect within(holder->GetSize());
        EXPECT_TRUE(within.Contains(TableAt(index).TitleBar()->GetRect()));
        if (const TableWindow* grid = TableAt(index).Grid()) {
            EXPECT_EQ(grid->GetParent(), holder);
            EXPECT_TRUE(within.Contains(grid->GetRect()));
        }
    }
    EXPECT_NE(holders[0], holders[1]);
    const wxPoint first = layout->ContentPosition(kModuleHeader);
    EXPECT_EQ(holders[0]->GetRect(),
              wxRect(first, wxSize(960, layout->ContentPosition(kMixed).y +
                                            TableAt(kMixed).GetHeight() - first.y)));
    EXPECT_EQ(holders[1]->GetPosition(), layout->ContentPosition(kHeaderOnly));
    EXPECT_EQ(holders[1]->GetSize().GetWidth(), 1080) << "as wide as its widest table";

    layout.reset();
    EXPECT_TRUE(view->GetChildren().empty()) << "the runs' windows went with the layout";
}

// A run below the first screen is not shown (nor its windows realized) until something brings
// it into view or reaches into it; then it shows its tables where they belong.
TEST_F(TableLayoutTest, ARunOutOfViewIsShownOnceItComesIntoViewOrIsReachedInto) {
    const struct {
        const char* what;
        std::function<void()> bring;
    } cases[] = {
        {"a scroll to the end", [this] { view->ScrollToEnd(); }},
        {"a cell chosen in it", [this] { TableAt(kWide).SelectCell(0, 1); }},
        {"a taller window",
         [this] {
             frame->SetSize(wxSize(1000, 960));
             gui_test::RepaintAndWait(*frame);
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        frame->SetSize(wxSize(1000, 420));
        Load(kViewMaster);
        Build();
        wxWindow* run = TableAt(kWide).TitleBar()->GetParent();
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(layout->GroupOf(kWide), 1U);
        ASSERT_GE(run->GetPosition().y, view->GetClientSize().y) << "the run starts below the view";
        EXPECT_FALSE(run->IsShown());
        EXPECT_TRUE(view->AwaitsShow(*run));
        EXPECT_TRUE(TableAt(kModuleHeader).TitleBar()->GetParent()->IsShown());

        each.bring();
        gui_test::RepaintAndWait(*frame);
        EXPECT_TRUE(run->IsShown());
        EXPECT_FALSE(view->AwaitsShow(*run));
        EXPECT_TRUE(TableAt(kWide).Grid()->IsShownOnScreen());
        EXPECT_EQ(ShownAt(kWide), layout->ContentPosition(kWide) - Offsets());
    }
    gui_test::SaveScreenshot(*frame, "TableLayout-run-shown-in-taller-window");
}

// Paging down onto a run of tables: each page is painted by the scroll alone, the page that
// brings the run into view too, and nothing of the view paints again once the event loop runs
// (the toolkit tells windows shown for the first time of their style a frame later, and they are
// then painted again where they are).
TEST_F(TableLayoutTest, NothingPaintsAgainAfterAPageThatBringsARunIntoView) {
    frame->SetSize(wxSize(1000, 300));
    Load(kViewMaster);
    Build();
    const int page = view->GetClientSize().y;
    ASSERT_GT(layout->ContentPosition(kWide).y, 2 * page) << "the run starts two pages below";
    int paints = 0;
    std::function<void(wxWindow&)> count = [&](wxWindow& window) {
        window.Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
        for (wxWindow* child : window.GetChildren()) {
            count(*child);
        }
    };
    count(*view);
    while (layout->ContentPosition(kWide).y - Offsets().y >= page) {
        const int before = Offsets().y;
        view->PageDown();
        ASSERT_GT(Offsets().y, before) << "the view reached its end before the run";
        paints = 0;
        gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(paints, 0) << "painted again after the page to " << Offsets().y;
    }
    EXPECT_TRUE(TableAt(kWide).Grid()->IsShownOnScreen());
}

// A run shown, then scrolled out of view, keeps its old place until it is reached into: a find
// in it places it, and the view scrolls by where the found cell now is, not by where the toolkit
// last drew it.
TEST_F(TableLayoutTest, AFindInARunScrolledOutOfViewShowsTheFoundCell) {
    frame->SetSize(wxSize(1000, 300));
    Load(kViewMaster);
    Build();
    const int page = view->GetClientSize().y;
    while (layout->ContentPosition(kWide).y - Offsets().y >= page) {
        view->PageDown();
    }
    ASSERT_FALSE(view->AwaitsShow(*TableAt(kWide).TitleBar()->GetParent()));
    while (Offsets().y > 0) {
        view->PageUp();
    }
    ASSERT_TRUE(view->AwaitsPlace(*TableAt(kWide).TitleBar()->GetParent()));

    const wxString name = TableAt(kWide).CellAt(1, 0)->GetText();
    ASSERT_TRUE(layout->FindParameter(name.ToStdString()));
    ASSERT_EQ(layout->ActiveTable(), &TableAt(kWide));
    const TableWindow& grid = *TableAt(kWide).Grid();
    const wxPoint gridAt = ShownAt(grid);
    const wxRect cell = grid.CellRect(1, 1);
    EXPECT_GE(gridAt.y + cell.GetTop(), 0) << "the found cell is in view";
    EXPECT_LT(gridAt.y + cell.GetTop(), page) << "the found cell is in view";
    gui_test::RepaintAndWait(*frame);
    EXPECT_TRUE(InView(wxRect(grid.ClientToScreen(cell.GetTopLeft()), wxSize(1, 1))))
        << "where the toolkit draws the found cell";
}

TEST_F(TableLayoutTest, OneTableSelectsNothingAndNoTableRefusesTheWriteCheck) {
    Load(kSingleTableMaster);
    Build();
    ASSERT_EQ(layout->Tables().size(), 1U);
    EXPECT_EQ(layout->ActiveTable(), nullptr);
    EXPECT_EQ(TableAt(0).CurrentCell(), nullptr);
    EXPECT_EQ(info->Page(), "<HTML></HTML>");
    EXPECT_TRUE(layout->CheckValues()) << "a title bar holds no value outside its limits";

    facade.ResetProgram();
    Build();
    EXPECT_TRUE(layout->Tables().empty());
    EXPECT_FALSE(layout->CheckValues());
    EXPECT_FALSE(layout->FindParameter("Speed"));
}

TEST_F(TableLayoutTest, DiagnosticsViewHasColumnsOf240AndAModuleBarOf480) {
    Load(kViewMaster);
    Build(kDiagnosticsView);
    ASSERT_EQ(layout->Tables().size(), 2U);
    EXPECT_EQ(layout->ViewKind(), kDiagnosticsView);
    EXPECT_EQ(TableAt(0).GetRect().GetSize(), wxSize(480, 30));
    EXPECT_EQ(TableAt(1).Columns().Widths(), (std::vector<int>{240, 240}));
    EXPECT_EQ(TableAt(1).Columns().Title(0), "");
    EXPECT_EQ(TableAt(1).Columns().Title(1), "");
    EXPECT_EQ(layout->ActiveTable(), &TableAt(1));
    gui_test::SaveScreenshot(*frame, "TableLayout-diagnostics");
}

// Folding a table while the view is scrolled moves the tables below it to their places on the
// screen, and the content ends at the last table.
TEST_F(TableLayoutTest, CollapsingWhileScrolledKeepsTheTablesBelowInPlaceOnTheScreen) {
    Load(kViewMaster);
    Build();
    const int heightOfDrive = TableAt(kDrive).GetHeight();
    view->SetScrollPosition(0, 40);
    ASSERT_EQ(Offsets().y, 40);
    const wxPoint limitsBefore = ShownAt(kLimits);

    ClickOn(*TableAt(kDrive).TitleBar());
    EXPECT_FALSE(TableAt(kDrive).IsExpanded());
    EXPECT_EQ(TableAt(kDrive).TitleBar()->GetStateImage(), TableTitleBar::kCollapsed);
    const int folded = heightOfDrive - TableAt(kDrive).GetHeight();
    EXPECT_GT(folded, 0);
    EXPECT_EQ(ShownAt(kDrive), wxPoint(10, layout->ContentPosition(kDrive).y - Offsets().y));
    for (std::size_t index = kLimits; index < layout->Tables().size(); ++index) {
        EXPECT_EQ(ShownAt(index), layout->ContentPosition(index) - Offsets()) << index;
    }
    EXPECT_EQ(ShownAt(kLimits), limitsBefore - wxPoint(0, folded));
    const std::size_t last = layout->Tables().size() - 1;
    EXPECT_EQ(
        view->Scrolling().ContentHeight(),
        ScrollModel::RoundedExtent(layout->ContentPosition(last).y + TableAt(last).GetHeight()))
        << "no margin below the last table after a fold";
    EXPECT_EQ(layout->TableExpandedStates(),
              (std::vector<bool>{false, false, true, true, true, false, true}));
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "TableLayout-collapsed");

    ClickOn(*TableAt(kDrive).TitleBar());
    EXPECT_TRUE(TableAt(kDrive).IsExpanded());
    EXPECT_EQ(ShownAt(kLimits), limitsBefore);

    // A module's bar flips its picture and nothing else.
    const bool flag = ModuleHeaderTbl::ModuleHeaderFlag();
    const int image = TableAt(kModuleHeader).TitleBar()->GetStateImage();
    const std::vector<wxPoint> before{ShownAt(kDrive), ShownAt(kLimits), ShownAt(kWide)};
    ClickOn(*TableAt(kModuleHeader).TitleBar());
    EXPECT_NE(TableAt(kModuleHeader).TitleBar()->GetStateImage(), image);
    EXPECT_EQ((std::vector<wxPoint>{ShownAt(kDrive), ShownAt(kLimits), ShownAt(kWide)}), before);
    EXPECT_EQ(TableAt(kModuleHeader).GetHeight(), 30);
    ModuleHeaderTbl::SetModuleHeaderFlag(flag);
}

TEST_F(TableLayoutTest, TabAndArrowsMoveBetweenTablesWhoseRowsAreShown) {
    Load(kViewMaster);
    Build();
    TableWindow& drive = *TableAt(kDrive).Grid();
    // Tab from any row goes to the next shown table's first value.
    TableAt(kDrive).SelectCell(2, 1);
    SendKey(drive, WXK_TAB);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kLimits));
    EXPECT_EQ(TableAt(kLimits).Grid()->SelectedRow(), 0);
    EXPECT_EQ(TableAt(kLimits).Grid()->SelectedColumn(), 1);
    EXPECT_FALSE(drive.HasSelectedCell()) << "the table left shows no selection";
    EXPECT_TRUE(PaneShows(TableAt(kLimits).CellAt(0, 1)->GetDisplay()));

    // Shift+Tab back: the previous table's row 0.
    SendKey(*TableAt(kLimits).Grid(), WXK_TAB, true);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));
    EXPECT_EQ(drive.SelectedRow(), 0);
    EXPECT_EQ(drive.SelectedColumn(), 1);

    // Down in the last row keeps the column; Up in row 0 comes back to the last row.
    TableAt(kDrive).SelectCell(3, 0);
    SendKey(drive, WXK_DOWN);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kLimits));
    EXPECT_EQ(TableAt(kLimits).Grid()->SelectedColumn(), 0);
    SendKey(*TableAt(kLimits).Grid(), WXK_UP);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));
    EXPECT_EQ(drive.SelectedRow(), 3);
    EXPECT_EQ(drive.SelectedColumn(), 0);

    // A folded table is passed over.
    layout->CollapseTable(TableAt(kLimits));
    TableAt(kDrive).SelectCell(0, 1);
    SendKey(drive, WXK_TAB);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kTitled));

    // Tab in the last table: its last row in the same column, the view at its end.
    TableAt(kWide).SelectCell(0, 4);
    SendKey(*TableAt(kWide).Grid(), WXK_TAB);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kWide));
    EXPECT_EQ(TableAt(kWide).Grid()->SelectedRow(), 1);
    EXPECT_EQ(TableAt(kWide).Grid()->SelectedColumn(), 4);
    ASSERT_TRUE(view->Scrolling().VerticalBarShown());
    EXPECT_EQ(Offsets().y, view->Scrolling().ContentHeight() -
                               static_cast<int>(view->Scrolling().VerticalPage()));

    // Shift+Tab in the first shown table: row 0, the view at its top.
    SendKey(drive, WXK_TAB, true);
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));
    EXPECT_EQ(drive.SelectedRow(), 0);
    EXPECT_EQ(Offsets().y, 0);
}

TEST_F(TableLayoutTest, TheWriteCheckSelectsAndShowsAValueOutsideItsLimits) {
    Load(kViewMaster);
    Build();
    EXPECT_TRUE(layout->CheckValues());
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive)) << "nothing moved";

    // Limit takes 0 to 50; a value read from elsewhere may be anything.
    KM_ValueParam* limit = nullptr;
    ASSERT_TRUE(TableAt(kLimits).CellAt(0, 1)->GetDisplay()->GetParam(&limit));
    ASSERT_TRUE(limit->SetValueInternal(60, KM_ChangeMark::Program));
    ASSERT_TRUE(TableAt(kLimits).RefreshChangedCells()) << "the cell shows the value read";
    view->ScrollToEnd();
    LayoutManager& asTheFrameSeesIt = *layout;
    bool answer = true;
    wxTEST_DIALOG(answer = asTheFrameSeesIt.CheckValues(),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the out-of-range box"));
    EXPECT_FALSE(answer);
    EXPECT_EQ(TableAt(kLimits).CurrentCell(), TableAt(kLimits).CellAt(0, 1));
    EXPECT_EQ(TableAt(kLimits).Grid()->SelectedRow(), 0);
    EXPECT_EQ(TableAt(kLimits).Grid()->SelectedColumn(), 1);
    EXPECT_TRUE(PaneShows(TableAt(kLimits).CellAt(0, 1)->GetDisplay()));
    EXPECT_TRUE(InView(TableAt(kLimits).CellScreenRect(0, 1))) << "scrolled back into view";
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "TableLayout-out-of-limits");
}

TEST_F(TableLayoutTest, FindMatchesTheWholeNameExactly) {
    Load(kViewMaster);
    Build();
    const wxString accel = TableAt(kDrive).CellAt(1, 0)->GetText();
    ASSERT_FALSE(accel.empty());
    for (const std::string& near :
         {accel.Lower().ToStdString(), accel.ToStdString() + " ", accel.Left(3).ToStdString()}) {
        EXPECT_FALSE(layout->FindParameter(near)) << '"' << near << '"';
    }
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));

    view->ScrollToEnd();
    EXPECT_TRUE(layout->FindParameter(accel.ToStdString()));
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kDrive));
    EXPECT_EQ(TableAt(kDrive).Grid()->SelectedRow(), 1);
    EXPECT_EQ(TableAt(kDrive).Grid()->SelectedColumn(), 1) << "the value beside the name";
    EXPECT_TRUE(PaneShows(TableAt(kDrive).CellAt(1, 1)->GetDisplay()));
    EXPECT_TRUE(InView(TableAt(kDrive).CellScreenRect(1, 1)));

    // A text in a table's last column has nothing right of it: the found cell itself.
    const wxString rampHigh = TableAt(kTitled).CellAt(0, 2)->GetText();
    EXPECT_TRUE(layout->FindParameter(rampHigh.ToStdString()));
    EXPECT_EQ(layout->ActiveTable(), &TableAt(kTitled));
    EXPECT_EQ(TableAt(kTitled).Grid()->SelectedColumn(), 2);
    EXPECT_FALSE(TableAt(kDrive).Grid()->HasSelectedCell()) << "the table left shows no selection";
}

} // namespace table_layout_test
