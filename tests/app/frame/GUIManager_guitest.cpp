/*
 * Opens real main frames on the display and checks what they show, how they answer messages, keys,
 * wheel and drags, and what they store on closing. The fixture opens each frame; for tests that
 * count rebuilds, RecordingMode makes a RecordingLayout each time, and since layouts are replaced,
 * they write into the fixture's one LayoutRecord. Preferences and the security mode are shared
 * singletons, so what a test changes there is put back. A frame takes its placement while opening,
 * so preferences are set first. Modules need the sample database, which must outlive the program
 * made from them.
 */
#include "frame/GUIManager.h"

#include "base/VeskUserPrefs.h"
#include "frame/GUIMode.h"
#include "frame/SplitterWindow.h"
#include "frame/VeskStatusBar.h"
#include "ui/CommandIds.h"
#include "ui/RegisteredMessages.h"
#include "views/InfoPane.h"
#include "views/LayoutManager.h"
#include "views/Surface.h"

#include "facade/KI_OrvProg.h"
#include "platform/MessageTarget.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/OtherWindows.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gui_manager_test {

// The module added wherever a test needs a program that is not empty. AddModule is called with it
// only while a SampleDatabaseScope is alive.
constexpr std::uint16_t kQvMaster = 0x0800;

// What the frame asked of the layouts it made, across rebuilds.
struct LayoutRecord {
    // Layouts made so far; each knows its own number, which the allocator cannot hand out again.
    int made = 0;
    int builds = 0;
    // Stays -1 until the first build, so a test can tell "never built" from view kind 0, which a
    // program gets, and 1, which diagnostics get.
    int lastViewKind = -1;
    // The tables each new layout has, all expanded when built.
    std::size_t tables = 0;
    // Indexes in the order the calls came, including calls made by the test itself. A test that
    // wants only the frame's calls clears this first.
    std::vector<std::size_t> collapsed;
    int redraws = 0;
    // Whether a build starts the view at its top, as the table layout's does.
    bool resetsScrolling = true;
};

// A layout with tables that can be collapsed, whose build resets the view's scrolling (as a real
// one does) and gives it a content larger than the window.
class RecordingLayout : public LayoutManager {
public:
    // The table count is read from the record once, here, so changing LayoutRecord::tables later
    // affects the next layout and leaves the present one alone. Numbers start at 1 because the
    // counter is raised before it is copied.
    RecordingLayout(Surface& view, InfoPane& info, LayoutRecord& record)
        : LayoutManager(view, info), m_record(record), m_expanded(record.tables, true),
          m_number(++record.made) {}

    int Number() const { return m_number; }

    void Build(KI_OrvProg&, int viewKind) override {
        ++m_record.builds;
        m_record.lastViewKind = viewKind;
        if (m_record.resetsScrolling) {
            m_view.ResetScrolling();
        }
        // At 3000 by 5000 pixels the content leaves room to scroll both ways, so offsets such as
        // 40 across and 300 down are not cut back to zero by the view.
        m_view.SetContentRect(wxRect(0, 0, 3000, 5000));
    }
    void Redraw() override { ++m_record.redraws; }
    std::vector<bool> TableExpandedStates() const override { return m_expanded; }
    void CollapseTableAt(std::size_t index) override {
        // The call is recorded before the range check, so a request for a table this layout does
        // not have still shows up in the record, although no state changes.
        m_record.collapsed.push_back(index);
        if (index < m_expanded.size()) {
            m_expanded[index] = false;
        }
    }

private:
    LayoutRecord& m_record;
    std::vector<bool> m_expanded;
    int m_number;
};

// The standard mode with the recording layout.
class RecordingMode : public ModeStandard {
public:
    explicit RecordingMode(LayoutRecord& record) : m_record(record) {}
    // The one step that differs from the real mode: menus, tool bar and the rest still come from
    // ModeStandard. The frame asks for a layout at each rebuild, and each gets the same record.
    std::unique_ptr<LayoutManager> CreateLayout(Surface& view, InfoPane& info) override {
        return std::make_unique<RecordingLayout>(view, info, m_record);
    }

private:
    LayoutRecord& m_record;
};

// The client area leaves out panels and docks the desktop reserves, so it may not start at 0, 0.
// Expected places are worked out from it to hold on a display of whatever size.
wxRect WorkArea() {
    return wxDisplay(0U).GetClientArea();
}

class GUIManagerTest : public testing::Test {
protected:
    void TearDown() override {
        // The frame goes first, while m_record still exists, because its layouts hold a reference
        // to the record. A test that has already closed or deleted its frame sets m_frame to null,
        // so that no dangling pointer arrives here.
        gui_test::DeleteTestWindow(m_frame);
        // The next test's frame would otherwise open at the place this test stored, as the
        // preferences outlive the fixture.
        VeskUserPrefs::Instance()->windowPlacement = WindowPlacement();
    }

    // The frame in the standard mode, shown; the layouts record into m_record.
    GUIManager& OpenFrame() {
        // The frame is given a function and not a finished mode, so it can make a mode whenever it
        // needs one. The lambda captures the fixture, which therefore has to outlive the frame.
        m_frame =
            new GUIManager(m_facade, [this] { return std::make_unique<RecordingMode>(m_record); });
        gui_test::ShowAndWait(*m_frame);
        gui_test::RunPendingEvents();
        return *m_frame;
    }
    // The frame as the program makes it: the mode of the core's current mode.
    GUIManager& OpenFactoryFrame() {
        m_frame = new GUIManager(m_facade);
        gui_test::ShowAndWait(*m_frame);
        return *m_frame;
    }
    void Post(MessageId message) {
        // The message is only queued here; it is handled when events run, so callers follow this
        // with WaitFor or RunPendingEvents. A failed assertion leaves this helper alone and the
        // test goes on.
        ASSERT_TRUE(PostToLiveTarget(m_frame->MessageHandle(), message, 0, 0));
    }
    int VerticalOffset() const {
        int x = 0;
        int y = 0;
        m_frame->ProgramView()->GetScrollPosition(x, y);
        return y;
    }

    KI_OrvProg m_facade;
    LayoutRecord m_record;
    GUIManager* m_frame = nullptr;
};

TEST_F(GUIManagerTest, OpensWithTheViewAboveTheInformationPaneAndTheModesFurniture) {
    GUIManager& frame = OpenFactoryFrame();
    EXPECT_TRUE(frame.IsShownOnScreen());
    ASSERT_NE(frame.Splitter(), nullptr);
    EXPECT_TRUE(frame.Splitter()->IsSplit());
    EXPECT_EQ(frame.Splitter()->GetWindow1(), frame.ProgramView());
    EXPECT_EQ(frame.Splitter()->GetWindow2(), frame.InformationPane());
    EXPECT_EQ(frame.Splitter()->GetSplitMode(), wxSPLIT_HORIZONTAL);
    EXPECT_TRUE(frame.Splitter()->IsMovable());
    EXPECT_EQ(frame.Splitter()->LowerHeight(), 100);
    // The lower height is measured from the bar's top edge to the bottom of the splitter, so the
    // bar itself counts in the 100 pixels. In a client area 500 high the bar would be at 400.
    EXPECT_EQ(frame.Splitter()->GetSashPosition(),
              frame.Splitter()->GetClientSize().GetHeight() - 100);
    EXPECT_EQ(frame.InformationPane()->Page(), "<HTML></HTML>");
    EXPECT_NE(frame.GetMenuBar(), nullptr);
    EXPECT_NE(frame.GetToolBar(), nullptr);
    EXPECT_NE(frame.CommsStatusBar(), nullptr);
    EXPECT_TRUE(frame.GetIcons().GetIconCount() > 0);
    EXPECT_EQ(frame.Document().kind, eDocNone);
    EXPECT_NE(frame.CurrentLayout(), nullptr);
    // Mode 3, no text files, no program: no " - ".
    EXPECT_EQ(frame.GetTitle(), "_Orvane Enhanced Dealer (Std)");
    gui_test::SaveScreenshot(frame, "GUIManager-empty");
}

// The menu items and tool-bar buttons follow the command table: a command is offered in the
// states its rule allows once its handler exists, and the window's own panes stay usable.
TEST_F(GUIManagerTest, CommandsAreOfferedByTheDocumentAndGreyedWithoutAHandler) {
    SampleDatabaseScope database;
    GUIManager& frame = OpenFactoryFrame();
    const auto enabledCommands = [&frame] {
        // The enabled states change only when update events are sent. UpdateWindowUI reaches the
        // tool bar, and menus, which wxWidgets normally updates on opening, need the separate
        // UpdateMenus call. Without both, the states of the previous document kind would be read.
        frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        frame.GetMenuBar()->UpdateMenus();
        std::set<std::uint32_t> enabled;
        wxMenuBar* menu = frame.GetMenuBar();
        for (std::size_t index = 0; index < menu->GetMenuCount(); ++index) {
            for (const wxMenuItem* item : menu->GetMenu(index)->GetMenuItems()) {
                if (!item->IsSeparator() && item->IsEnabled()) {
                    // An item whose wx id belongs to no command goes in as 0. As 0 is in none of
                    // the expected sets, such an item makes the comparison fail and does not pass
                    // unseen.
                    enabled.insert(command_ids::CommandIdOf(item->GetId()).value_or(0));
                }
            }
        }
        wxToolBar* tools = frame.GetToolBar();
        for (int index = 0; index < static_cast<int>(tools->GetToolsCount()); ++index) {
            const wxToolBarToolBase* tool = tools->GetToolByPos(index);
            const std::uint32_t id = command_ids::CommandIdOf(tool->GetId()).value_or(0);
            if (!tool->IsSeparator()) {
                // Each button is compared with the set just filled from the menus, so the menus
                // have to be walked first. A button for a command that no menu of the mode enables
                // must be grey.
                EXPECT_EQ(tool->IsEnabled(), enabled.count(id) == 1) << id;
            }
        }
        return enabled;
    };
    // New, Open, Exit, Options, About and the web update check.
    EXPECT_EQ(enabledCommands(),
              (std::set<std::uint32_t>{57600, 57601, 32771, 32778, 32776, 32788}));
    gui_test::SaveScreenshot(frame, "GUIManager-commands-nothing-loaded");

    m_facade.ResetProgram();
    // The document kind alone does not make a program: the facade gets a real module here, so the
    // rules that look at the program find one.
    ASSERT_TRUE(m_facade.AddModule(kQvMaster, 15));
    // The program tools: Find with anything loaded, the others on a program only.
    const std::map<eDOCKIND, std::set<std::uint32_t>> tools = {
        {eDocProgram, {32789, 32787, 32780, 32781, 32807}}, {eDocDiagnostics, {32789}}};
    for (const eDOCKIND kind : {eDocProgram, eDocDiagnostics}) {
        frame.Document().kind = kind;
        // Without a system: no read, write, diagnose or erase. The mode's menus have no Save
        // or Close. Print prints either kind.
        std::set<std::uint32_t> expected{57600, 57601, 32772, 32798, 32771, 32778, 32776, 32788};
        expected.insert(tools.at(kind).begin(), tools.at(kind).end());
        // The program upgrade tool works on a program only.
        if (kind == eDocProgram) {
            expected.insert(32803);
        }
        // A program gives 14 commands: the 8 common ones, 5 program tools and the upgrade.
        // Diagnostics give 9: the same 8 and Find.
        EXPECT_EQ(enabledCommands(), expected) << kind;
    }
    EXPECT_TRUE(frame.GetStatusBar()->IsEnabled());
    EXPECT_TRUE(frame.Splitter()->IsEnabled());
    EXPECT_TRUE(frame.ProgramView()->IsEnabled());
    m_facade.ResetProgram();
}

TEST_F(GUIManagerTest, TitleNamesTheOpenedProgram) {
    SampleDatabaseScope database;
    TempFolder folder;
    const std::string path = (folder.Path() / "chair.opr").string();
    m_facade.ResetProgram();
    ASSERT_TRUE(m_facade.AddModule(kQvMaster, 15));
    ASSERT_TRUE(m_facade.Save(path.c_str()));
    // Saving, resetting and opening again leaves the facade holding a program that came from a
    // file, not the one built in memory.
    m_facade.ResetProgram();
    ASSERT_TRUE(m_facade.Open(path.c_str()));

    GUIManager& frame = OpenFactoryFrame();
    // The file was opened through the facade and not by a command of the frame, so the frame's
    // document record has to be filled in by hand before the view is refreshed.
    frame.Document().title = "chair.opr";
    frame.Document().kind = eDocProgram;
    frame.RefreshView();
    EXPECT_EQ(frame.GetTitle(), "_Orvane Enhanced Dealer (Std) - chair.opr");
    gui_test::SaveScreenshot(frame, "GUIManager-program");

    m_facade.ResetProgram();
    // The document record still says "chair.opr" and eDocProgram at this point. Only the facade's
    // program is gone, which shows that the name appears in the title only while there is a
    // program.
    frame.UpdateTitle();
    EXPECT_EQ(frame.GetTitle(), "_Orvane Enhanced Dealer (Std)") << "no program, no name";
}

TEST_F(GUIManagerTest, ApplyingTheModeAgainReplacesTheMenuAndKeepsOneStatusBar) {
    GUIManager& frame = OpenFrame();
    // A weak reference turns null when the menu bar is destroyed, so it can be asked about after
    // the change. A plain pointer would dangle and tell nothing.
    wxWeakRef<wxMenuBar> menu(frame.GetMenuBar());
    VeskStatusBar* statusBar = frame.CommsStatusBar();
    // Moved off its starting height of 100 first; otherwise the check for 100 below would hold
    // even if applying the mode left the splitter alone.
    frame.Splitter()->SetLowerHeight(250);
    frame.ApplyGUIMode();
    EXPECT_FALSE(menu) << "the replaced menu bar is destroyed";
    EXPECT_NE(frame.GetMenuBar(), nullptr);
    EXPECT_EQ(frame.GetMenuBar()->GetMenuCount(), 3U);
    EXPECT_EQ(frame.CommsStatusBar(), statusBar);
    EXPECT_EQ(frame.GetStatusBar(), statusBar);
    EXPECT_EQ(frame.Splitter()->LowerHeight(), 100);
    EXPECT_EQ(frame.GetTitle(), "_Orvane Enhanced Dealer (Std)");
}

TEST_F(GUIManagerTest, CannotBeMadeSmallerThan420By300) {
    GUIManager& frame = OpenFrame();
    frame.SetSize(wxSize(100, 80));
    gui_test::RunPendingEvents();
    EXPECT_GE(frame.GetSize().GetWidth(), 420);
    EXPECT_GE(frame.GetSize().GetHeight(), 300);
    // A size above both limits is taken exactly, so the limit is a minimum only and does not fix
    // the window's size.
    frame.SetSize(wxSize(640, 480));
    EXPECT_EQ(frame.GetSize(), wxSize(640, 480));
}

TEST_F(GUIManagerTest, RebuildsTheViewByDocumentKindAndKeepsCollapsedTablesCollapsed) {
    m_record.tables = 3;
    GUIManager& frame = OpenFrame();
    EXPECT_EQ(m_record.builds, 0) << "nothing to show: the layout stays empty";

    frame.Document().kind = eDocProgram;
    frame.RefreshView();
    EXPECT_EQ(m_record.builds, 1);
    EXPECT_EQ(m_record.lastViewKind, 0);
    frame.CurrentLayout()->CollapseTableAt(1);
    // The collapse just made by the test is dropped from the record, so what is found there after
    // the refresh was asked for by the frame.
    m_record.collapsed.clear();

    // The next view has one table more; the collapsed one stays collapsed, the new one not.
    m_record.tables = 4;
    frame.Document().kind = eDocDiagnostics;
    frame.RefreshView();
    EXPECT_EQ(m_record.lastViewKind, 1);
    // The new layout starts with four expanded tables. The frame carries over the old states
    // {true, false, true} by index, so exactly one call, for index 1, is expected.
    EXPECT_EQ(m_record.collapsed, std::vector<std::size_t>{1});
    EXPECT_EQ(frame.CurrentLayout()->TableExpandedStates(),
              (std::vector<bool>{true, false, true, true}));
}

TEST_F(GUIManagerTest, ConversionCompleteRebuildsTheView) {
    GUIManager& frame = OpenFrame();
    // With eDocNone there is nothing to build, and the message would leave the build count at 0.
    // Setting the kind does not build by itself, so the count of 1 below comes from the message.
    frame.Document().kind = eDocProgram;
    const int madeBefore = m_record.made;
    Post(registered_messages::Register().conversionComplete);
    EXPECT_TRUE(gui_test::WaitFor([&] { return m_record.builds == 1; }));
    EXPECT_EQ(m_record.made, madeBefore + 1) << "one new layout";
    const auto* shown = dynamic_cast<const RecordingLayout*>(frame.CurrentLayout());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Number(), m_record.made) << "the frame shows the new layout";
}

TEST_F(GUIManagerTest, ElementChangedRebuildsOnlyWhenTheViewChangedAndKeepsTheScrollOffsets) {
    SampleDatabaseScope database;
    m_facade.ResetProgram();
    ASSERT_TRUE(m_facade.AddModule(kQvMaster, 15));
    GUIManager& frame = OpenFrame();
    frame.Document().kind = eDocProgram;
    frame.RefreshView();
    ASSERT_EQ(m_record.builds, 1);
    // Each call compares with what was visible at the call before. Calling it once here uses up
    // the change made by adding the module, so the first message finds nothing new.
    m_facade.IsViewChange(); // what is visible now is what the view shows

    // Nothing became visible or hidden: no rebuild.
    frame.ProgramView()->SetScrollPosition(40, 300);
    Post(registered_messages::Register().programElementChanged);
    gui_test::RunPendingEvents();
    EXPECT_EQ(m_record.builds, 1);

    // Another mode shows other items: the view is rebuilt where it was scrolled to, whether
    // the rebuild started it at its top or left it where it was.
    KS_Security* security = CSingleton<KS_Security>::Instance();
    // The order matters. The first pass leaves the view showing the engineering items, so the
    // second, back in the standard mode, finds a change again. Starting with the standard mode
    // would find none.
    for (const eUIMODE mode : {UIMODE_ENGINEERING, UIMODE_STANDARD}) {
        SCOPED_TRACE(mode);
        m_record.resetsScrolling = mode == UIMODE_ENGINEERING;
        const int builds = m_record.builds;
        ASSERT_TRUE(security->SetUiMode(mode));
        Post(registered_messages::Register().programElementChanged);
        const bool rebuilt = gui_test::WaitFor([&] { return m_record.builds == builds + 1; });
        // Put back before the assertion, which leaves the test when it fails; the engineering mode
        // would then stay on for the tests that follow.
        security->SetUiMode(UIMODE_STANDARD);
        ASSERT_TRUE(rebuilt) << "the modes show the same items of the master";
        int x = 0;
        int y = 0;
        frame.ProgramView()->GetScrollPosition(x, y);
        EXPECT_EQ(x, 40);
        EXPECT_EQ(y, 300);
    }
    // The program gives back its module definitions before the sample database goes.
    m_facade.ResetProgram();
}

TEST_F(GUIManagerTest, KeysTypedOverTheViewScrollIt) {
    GUIManager& frame = OpenFrame();
    frame.Document().kind = eDocProgram;
    frame.RefreshView();
    ASSERT_TRUE(gui_test::WaitForFocus(*frame.ProgramView())) << "the view has the focus at first";
    // The simulator sends real key strokes to whichever window has the focus, so the focus has to
    // be settled before the first key.
    wxUIActionSimulator keyboard;
    const auto type = [&](int key, int expectedOffset) {
        keyboard.Char(key);
        return gui_test::WaitFor([&] { return VerticalOffset() == expectedOffset; });
    };
    const int line = 17;
    EXPECT_TRUE(type(WXK_DOWN, line));
    EXPECT_TRUE(type(WXK_DOWN, 2 * line));
    EXPECT_TRUE(type(WXK_UP, line));
    keyboard.Char(WXK_PAGEDOWN);
    // A page depends on the height of the window, so page keys and End are checked against bounds.
    // Line steps and Home have exact targets.
    EXPECT_TRUE(gui_test::WaitFor([&] { return VerticalOffset() > 2 * line; }));
    keyboard.Char(WXK_END);
    EXPECT_TRUE(gui_test::WaitFor([&] { return VerticalOffset() > 1000; }));
    const int end = VerticalOffset();
    keyboard.Char(WXK_PAGEUP);
    EXPECT_TRUE(gui_test::WaitFor([&] { return VerticalOffset() < end; }));
    EXPECT_TRUE(type(WXK_HOME, 0));
    gui_test::SaveScreenshot(frame, "GUIManager-keys");

    // Each key moves the view once: a second step would show after the next key's wait.
    EXPECT_TRUE(type(WXK_DOWN, line));
    EXPECT_TRUE(type(WXK_HOME, 0));

    // The information pane keeps its own keys.
    ASSERT_TRUE(gui_test::WaitForFocus(*frame.InformationPane()));
    keyboard.Char(WXK_DOWN);
    keyboard.Char(WXK_END);
    // The condition is never true, so this runs events for the full 300 ms. There is no change to
    // wait for, and the keys need time to do harm if they were going to.
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(VerticalOffset(), 0);
}

TEST_F(GUIManagerTest, OneLinePerWheelEventWhereverItArrives) {
    GUIManager& frame = OpenFrame();
    frame.Document().kind = eDocProgram;
    frame.RefreshView();
    Surface& view = *frame.ProgramView();
    const int line = 17;
    // Turned down by three notches, one, none; then up: one line each time, whether the wheel
    // reaches the frame, the splitter or the view.
    struct Wheel {
        wxWindow* target;
        int rotation;
        int expectedOffset;
    };
    // Offsets add up from row to row, so the order cannot be changed. In pixels they run 17, 34,
    // 51, 68, 85, 68, 51, 34: three notches count as one line, and a rotation of 0 counts as down.
    const Wheel wheels[] = {
        {&frame, -360, line},    {&frame, -120, 2 * line}, {frame.Splitter(), -120, 3 * line},
        {&view, -360, 4 * line}, {&view, 0, 5 * line},     {frame.Splitter(), 720, 4 * line},
        {&frame, 120, 3 * line}, {&view, 120, 2 * line},
    };
    for (const Wheel& wheel : wheels) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = wheel.rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(wheel.target);
        // ProcessEvent returns once the event is handled, so the offset can be read straight away,
        // with no wait.
        wheel.target->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(VerticalOffset(), wheel.expectedOffset) << "wheel " << (&wheel - wheels);
    }
}

TEST_F(GUIManagerTest, SplitBarDragChangesTheLowerHeightOnlyWhileMovable) {
    GUIManager& frame = OpenFrame();
    SplitterWindow& splitter = *frame.Splitter();
    // The middle of the bar, so that the press hits it whatever its thickness: a bar at 400 that
    // is 5 thick is gripped at 402.
    const int sashY = splitter.GetSashPosition() + splitter.GetSashSize() / 2;
    const auto drag = [&](int fromY, int toY) {
        for (const auto& [type, y] :
             {std::pair{wxEVT_LEFT_DOWN, fromY}, {wxEVT_MOTION, toY}, {wxEVT_LEFT_UP, toY}}) {
            wxMouseEvent event(type);
            event.m_x = 50;
            event.m_y = y;
            // A motion counts as dragging only while the button is held, so the flag is set for
            // the press and the move and cleared for the release.
            event.m_leftDown = type != wxEVT_LEFT_UP;
            event.SetEventObject(&splitter);
            splitter.GetEventHandler()->ProcessEvent(event);
        }
        gui_test::RunPendingEvents();
    };
    const int lower = splitter.LowerHeight();
    drag(sashY, sashY - 40);
    EXPECT_EQ(splitter.LowerHeight(), lower + 40) << "40 up";
    EXPECT_EQ(splitter.GetSashPosition(), splitter.GetClientSize().GetHeight() - (lower + 40));
    gui_test::SaveScreenshot(frame, "GUIManager-dragged");

    splitter.SetMovable(false);
    // The bar is 40 pixels higher after the first drag, so its middle is worked out again. The
    // locked drag does not move it, which keeps this value good for the last drag too.
    const int sashNow = splitter.GetSashPosition() + splitter.GetSashSize() / 2;
    drag(sashNow, sashNow - 40);
    EXPECT_EQ(splitter.LowerHeight(), lower + 40) << "locked";
    EXPECT_FALSE(splitter.SashHitTest(50, sashNow));

    splitter.SetMovable(true);
    drag(sashNow, splitter.GetClientSize().GetHeight() + 100);
    EXPECT_EQ(splitter.LowerHeight(), 0) << "below the bottom";
    // A plain wxSplitterWindow with no minimum pane size would unsplit when its bar reaches the
    // edge. Here the lower height stops at 0 and the pane is kept.
    EXPECT_TRUE(splitter.IsSplit()) << "both panes stay";
}

TEST_F(GUIManagerTest, PlacementFollowsTheRestoreRuleAndStaysOnTheScreen) {
    const wxRect work = WorkArea();
    struct Case {
        const char* what;
        WindowPlacement stored;
        wxRect expected;
        bool maximised;
    };
    WindowPlacement pastRight;
    pastRight.showCommand = WindowPlacement::kShowMinimised;
    pastRight.normalPosition = {work.GetRight() - 40, 100, work.GetRight() + 400, 500};
    WindowPlacement onScreen;
    onScreen.showCommand = WindowPlacement::kShowRestored;
    onScreen.normalPosition = {60, 70, 660, 570};
    WindowPlacement maximised = onScreen;
    maximised.showCommand = WindowPlacement::kShowMaximised;
    // The landed default: 768 wide, 1366 high.
    const WindowPlacement defaults;
    // In a work area 1920 wide starting at 0, the first record runs from 1879 to 2319. Its left
    // edge moves to 0, the width becomes the smaller of 2320 and 1920, and the height is 500 - 100
    // = 400. The stored records hold edges, the expected rectangles sizes.
    const Case cases[] = {
        {"past the right, minimised: at the left edge, right edge kept, then cut to the screen",
         pastRight, wxRect(0, 100, std::min(work.GetRight() + 401, work.GetWidth()), 400), false},
        {"on the screen", onScreen, wxRect(60, 70, 600, 500), false},
        {"the default record fits the screen", defaults,
         wxRect(0, work.GetTop(), 768, std::min(1366, work.GetHeight())), false},
        {"maximised", maximised, wxRect(60, 70, 600, 500), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeskUserPrefs::Instance()->windowPlacement = c.stored;
        GUIManager& frame = OpenFrame();
        // Holds for the record stored as minimised too: the program opens with a window to be seen
        // and not as an icon.
        EXPECT_FALSE(frame.IsIconized());
        // A maximised window fills the screen, so its rectangle says nothing about the stored one
        // and only its state is checked.
        if (c.maximised) {
            EXPECT_TRUE(frame.IsMaximized());
        } else {
            EXPECT_EQ(frame.GetRect(), c.expected);
            EXPECT_TRUE(work.Contains(frame.GetRect()));
        }
        EXPECT_EQ(VeskUserPrefs::Instance()->windowPlacement, c.stored)
            << "the stored record is not changed by opening";
        gui_test::SaveScreenshot(frame,
                                 std::string("GUIManager-placement-") + std::to_string(&c - cases));
        // Each case needs a new frame, since the placement is used on opening. The pointer is
        // cleared as well, so TearDown does not get a deleted window after the last case.
        gui_test::DeleteTestWindow(m_frame);
        m_frame = nullptr;
    }
}

TEST_F(GUIManagerTest, APlacementOfAnotherLengthIsNotApplied) {
    WindowPlacement stored;
    // Differs from the length a default record has, which marks the record as one of another
    // layout. Its rectangle is valid, so the length alone is the reason to leave it.
    stored.length = 40;
    stored.normalPosition = {10, 20, 500, 400};
    VeskUserPrefs::Instance()->windowPlacement = stored;
    GUIManager& frame = OpenFrame();
    EXPECT_NE(frame.GetRect(), wxRect(10, 20, 490, 380));
}

TEST_F(GUIManagerTest, ClosingStoresThePlacementAndLogsAppClosed) {
    // Started before the frame is made, because the line about its creation is written while it is
    // being made.
    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    GUIManager& frame = OpenFrame();
    frame.SetSize(wxRect(30, 40, 640, 480));
    gui_test::RunPendingEvents();
    EXPECT_TRUE(frame.Close());
    m_frame = nullptr; // destroyed by its close
    gui_test::RunPendingEvents();

    const WindowPlacement stored = VeskUserPrefs::Instance()->windowPlacement;
    EXPECT_EQ(stored.showCommand, WindowPlacement::kShowRestored);
    // The record stores edges, not a size: 30 + 640 = 670 and 40 + 480 = 520.
    EXPECT_EQ(stored.normalPosition, (WindowRect{30, 40, 670, 520}));

    const std::vector<std::string> lines = log.CloseToLines();
    const auto closed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        // The searched ending is 13 characters long. The length test asks for some text in front
        // of it, and also keeps size() - 13 from wrapping round on a short line.
        return line.size() > 13 && line.substr(line.size() - 13) == " : App closed";
    });
    EXPECT_NE(closed, lines.end()) << testing::PrintToString(lines);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find(" : GUIManager created") != std::string::npos;
                           }),
              lines.end());
}

// Some window managers tell a window a place a few pixels off the one they put it at: the place
// stored is where the window is, the one it is restored to, not the one it was told.
TEST_F(GUIManagerTest, ClosingStoresThePlaceTheWindowIsAtNotThePlaceItWasTold) {
    GUIManager& frame = OpenFrame();
    frame.SetSize(wxRect(30, 40, 640, 480));
    gui_test::RunPendingEvents();
    std::optional<gui_test::OtherWindow> shown;
    // The window is looked up on the X server by its title, to learn where it really is,
    // independently of what wxWidgets believes.
    for (const gui_test::OtherWindow& window : gui_test::ShownTopLevelWindows()) {
        if (window.title == frame.GetTitle().utf8_string()) {
            shown = window;
        }
    }
    ASSERT_TRUE(shown) << "the frame is not on the X server";
    ASSERT_EQ(shown->screenRect, wxRect(30, 40, 640, 480));
    ASSERT_TRUE(gui_test::TellPlaceAsAWindowManager(*shown, wxRect(33, 43, 640, 480)));
    // From here the two views differ: wxWidgets reports 33, 43, while the window is still at 30,
    // 40. Waiting for this is needed, as closing earlier would store the right place without
    // testing anything.
    ASSERT_TRUE(gui_test::WaitFor([&] { return frame.GetPosition() == wxPoint(33, 43); }))
        << "the told place did not reach the window";
    EXPECT_TRUE(frame.Close());
    m_frame = nullptr; // destroyed by its close
    gui_test::RunPendingEvents();
    EXPECT_EQ(VeskUserPrefs::Instance()->windowPlacement.normalPosition,
              (WindowRect{30, 40, 670, 520}));
}

} // namespace gui_manager_test
