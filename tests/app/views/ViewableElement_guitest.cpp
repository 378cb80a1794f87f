// The cells' pop-up editors on a real frame: keys typed and clicks made through the X server,
// what reaches the display, the observer and the other windows.
#include "views/ViewableElement.h"

#include "app/views/StandInDisplays.h"
#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <string>
#include <vector>

// Named: the window tests of a folder share one compilation unit.
namespace cell_editing_test {

using stand_in::Display;
using stand_in::Options;

// Counts the two ways an edit can end: done for Enter, Tab, Esc or a picked option, left for a
// click outside the editor. A test running several cases assigns a fresh one in place, so the
// address the cells hold stays the same.
struct RecordingObserver : ElementObserver {
    int done = 0;
    int left = 0;
    void OnElementDone(ViewableElement&) override { ++done; }
    void OnElementLeft(ViewableElement&) override { ++left; }
};

// A frame standing for the main window, with the table's place on it; it counts the
// element-changed messages every top-level window is sent.
class CellEditing : public testing::Test {
protected:
    void SetUp() override { OpenFrame(wxPoint(0, 0)); }
    void TearDown() override { gui_test::DeleteTestWindow(frame); }

    // Overwrites frame and panel without deleting what they pointed to, so a test that wants a
    // second frame deletes the first one itself. The panel is the frame's child and goes with it.
    void OpenFrame(const wxPoint& position) {
        frame = new wxFrame(nullptr, wxID_ANY, "Cells", position, wxSize(600, 400));
        panel = new wxPanel(frame);
        // Not pure white, so bare panel showing where the editor should be never counts for
        // MostlyWhite.
        panel->SetBackgroundColour(wxColour(0xE2, 0xDC, 0xE7));
        frame->Bind(EVT_WINDOW_MESSAGE, [this](wxThreadEvent& event) {
            // The message number comes from the registration at run time, so it is compared here
            // rather than bound as an event type of its own. Other window messages pass uncounted.
            if (MessageOf(event).message == registered_messages::Register().programElementChanged) {
                ++changedMessages;
            }
        });
        // CellOnScreen and the simulated clicks work in screen coordinates, which mean something
        // only once the frame stands in its place.
        gui_test::ShowAndWait(*frame);
    }

    // A cell's rectangle on the screen, at a place of the panel.
    wxRect CellOnScreen(int x, int y, int width, int height = 17) const {
        return wxRect(panel->ClientToScreen(wxPoint(x, y)), wxSize(width, height));
    }

    // Opens the cell's editor and waits until it has the keyboard.
    void Open(ViewableElement& cell, const wxRect& rect, wxChar first = 0) {
        // The observer goes in before Activate, so that nothing the activation reports is missed.
        // Use this only where an editor is expected. A case that must open none, such as a space
        // on a list cell, calls Activate directly.
        cell.SetObserver(&observer);
        cell.Activate(*panel, rect, first);
        ASSERT_NE(cell.GetEditor(), nullptr) << "no editor opened";
        ASSERT_TRUE(gui_test::WaitForFocus(*cell.GetEditor()));
    }

    // A key through the X server; waits until the editing ended.
    void TypeAndWaitForEnd(int keyCode, int modifiers = wxMOD_NONE) {
        // The count before the key is the mark to pass, so this also works for a later edit in the
        // same test: with done already at 1, it waits for a total of 2.
        const int ended = observer.done + observer.left;
        wxUIActionSimulator().Char(keyCode, modifiers);
        EXPECT_TRUE(gui_test::WaitFor([&] { return observer.done + observer.left > ended; }));
        // The end of the edit may be reported while events are still queued. Running them makes
        // changedMessages final before the test reads it.
        gui_test::RunPendingEvents();
    }

    void ClickAt(const wxPoint& screenPoint) {
        // Does not wait for any effect. The caller waits for whatever the click should bring
        // about, or for a while if it should bring about nothing.
        wxUIActionSimulator input;
        input.MouseMove(screenPoint);
        input.MouseClick();
    }

    // True when more than half of the pixels are pure white, which leaves room for text, caret and
    // border. A 120 by 17 box has 2040 pixels and needs 1021 white ones. A failed screen read
    // gives false, so a waiting caller simply tries again.
    static bool MostlyWhite(const wxRect& area) {
        const wxImage picture = gui_test::ReadScreen(area);
        if (!picture.IsOk()) {
            return false;
        }
        int white = 0;
        for (int y = 0; y < picture.GetHeight(); ++y) {
            for (int x = 0; x < picture.GetWidth(); ++x) {
                white += picture.GetRed(x, y) == 255 && picture.GetGreen(x, y) == 255 &&
                         picture.GetBlue(x, y) == 255;
            }
        }
        return white * 2 > picture.GetWidth() * picture.GetHeight();
    }

    // What the screen shows around the frame and the open editor, once the editor is painted.
    void SaveEditorScreenshot(ViewableElement& cell, const std::string& name) {
        wxWindow& editor = *cell.GetEditor();
        // GTK draws the native editors itself, telling wx nothing: wait for their white.
        EXPECT_TRUE(gui_test::WaitFor([&] { return MostlyWhite(editor.GetScreenRect()); }))
            << "the editor was never drawn";
        // The editor sits in a window of its own that may reach beyond the frame, so the picture
        // covers the rectangle around both.
        const wxRect area = frame->GetScreenRect().Union(editor.GetParent()->GetScreenRect());
        const std::filesystem::path folder = KVT_TEST_SCREENS_DIR;
        std::filesystem::create_directories(folder);
        const wxImage picture = gui_test::ReadScreen(area);
        ASSERT_TRUE(picture.IsOk());
        EXPECT_TRUE(picture.SaveFile((folder / (name + ".png")).string(), wxBITMAP_TYPE_PNG));
    }

    // Only for a cell whose editor is open and is a text box. With no editor, or with a list, the
    // cast yields null and there is nothing to refer to.
    static wxTextCtrl& Box(ViewableElement& cell) {
        return *dynamic_cast<wxTextCtrl*>(cell.GetEditor());
    }
    static wxListBox& List(ViewableElement& cell) {
        return *dynamic_cast<wxListBox*>(cell.GetEditor());
    }

    // Deleted by TearDown, or earlier by a test that then opens another one.
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    RecordingObserver observer;
    // Counts since the test began. Tests that loop over cases set it back to 0 for each.
    int changedMessages = 0;
};

TEST_F(CellEditing, TypedFiveSevenThenEnterSetsItOnceAndTellsEveryWindowOnce) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "12");
    NumberElement cell(&display);
    // The '5' stands for the key that started the edit. It replaces the old "12" instead of being
    // added to it, so the box begins with "5" alone.
    Open(cell, CellOnScreen(40, 40, 120), '5');
    EXPECT_EQ(Box(cell).GetValue(), "5");
    // Typing goes on after the first character.
    wxUIActionSimulator().Char('7');
    // Waits for any change and compares afterwards, so a wrong text is reported as it is and not
    // as a mere timeout.
    EXPECT_TRUE(gui_test::WaitFor([&] { return Box(cell).GetValue() != "5"; }));
    EXPECT_EQ(Box(cell).GetValue(), "57");
    SaveEditorScreenshot(cell, "cell-edit-box-open");

    TypeAndWaitForEnd(WXK_RETURN);
    // One set with the whole text: the "5" that opened the box was not handed on by itself.
    EXPECT_EQ(display.state.sets, std::vector<std::string>{"57"});
    EXPECT_EQ(changedMessages, 1);
    EXPECT_EQ(observer.done, 1);
    EXPECT_EQ(cell.GetEditor(), nullptr);
    EXPECT_EQ(cell.GetText(), "57");
}

TEST_F(CellEditing, EscTabAndARefusedValueEachEndTheEdit) {
    struct Case {
        const char* what;
        int key;
        bool accepts;
        std::vector<std::string> sets;
        int messages;
        const char* shown;
    };
    // Each case types 7 over the shown "12" and then ends the edit with its key. In the refused
    // case the display was still asked, so "7" stands in sets although no message goes out and the
    // cell shows "12" again.
    const Case cases[] = {
        {"Esc: nothing set, the old value", WXK_ESCAPE, true, {}, 0, "12"},
        {"Tab commits", WXK_TAB, true, {"7"}, 1, "7"},
        {"refused: the old value, no message", WXK_RETURN, false, {"7"}, 0, "12"},
    };
    for (const Case& c : cases) {
        Display display(ITEM_TYPE_VALUE_DISPLAY, "12");
        display.state.accepts = c.accepts;
        NumberElement cell(&display);
        observer = RecordingObserver();
        changedMessages = 0;
        Open(cell, CellOnScreen(40, 40, 120), '7');
        TypeAndWaitForEnd(c.key);
        EXPECT_EQ(display.state.sets, c.sets) << c.what;
        EXPECT_EQ(changedMessages, c.messages) << c.what;
        // Esc and a refused value report the same end as a commit. The observer cannot tell from
        // the call whether the value changed.
        EXPECT_EQ(observer.done, 1) << c.what;
        EXPECT_EQ(cell.GetEditor(), nullptr) << c.what;
        EXPECT_EQ(cell.GetText(), c.shown) << c.what;
    }
}

TEST_F(CellEditing, TheBoxHandsOnAtMost249Latin1Characters) {
    struct Case {
        const char* what;
        wxString typed;
        std::vector<std::string> sets;
        int messages;
    };
    // The letter ä is two bytes in UTF-8 but the single byte E4 in Latin-1, which is what the
    // display must get. The euro sign has no Latin-1 byte, and then the whole text is refused: not
    // even the "5 " before it is set.
    const Case cases[] = {
        {"300 pasted: 249 sent", wxString('a', 300), {std::string(249, 'a')}, 1},
        {"a Latin-1 letter", wxString::FromUTF8("\xC3\xA4"), {"\xE4"}, 1},
        {"outside Latin-1: refused", wxString::FromUTF8("5 \xE2\x82\xAC"), {}, 0},
    };
    for (const Case& c : cases) {
        Display display(ITEM_TYPE_STRING_DISPLAY, "old");
        StringElement cell(&display);
        observer = RecordingObserver();
        changedMessages = 0;
        Open(cell, CellOnScreen(40, 40, 200));
        // Puts the text in directly, without key presses or a text event, so the case does not
        // depend on what the X keyboard can type.
        Box(cell).ChangeValue(c.typed);
        TypeAndWaitForEnd(WXK_RETURN);
        EXPECT_EQ(display.state.sets, c.sets) << c.what;
        EXPECT_EQ(changedMessages, c.messages) << c.what;
        // Left(249) cuts only the 300 letters. The shorter text passes through whole, and a
        // refused one leaves "old".
        EXPECT_EQ(cell.GetText(), c.sets.empty() ? wxString("old") : c.typed.Left(249)) << c.what;
    }
}

TEST_F(CellEditing, ANarrowStringCellOpensABoxTwiceItsWidth) {
    // Pairs of cell width and expected box width. Below 160 the box is doubled, so 159 gives 318,
    // while 160 is already wide enough and stays. The box of a 159 wide cell is therefore wider
    // than that of a 160 wide one.
    const int widths[][2] = {{100, 200}, {159, 318}, {160, 160}, {200, 200}};
    for (const auto& [cellWidth, boxWidth] : widths) {
        Display display(ITEM_TYPE_STRING_DISPLAY, "text");
        StringElement cell(&display);
        const wxRect rect = CellOnScreen(40, 40, cellWidth);
        Open(cell, rect);
        const wxWindow& window = *cell.GetEditor()->GetParent();
        // Only the width grows: the box keeps the cell's top left corner and its height of 17.
        EXPECT_EQ(window.GetScreenRect(), wxRect(rect.GetPosition(), wxSize(boxWidth, 17)))
            << "cell " << cellWidth;
        // Closes this editor before the number cell opens its own on the same rectangle.
        cell.Deactivate();
        // A number cell keeps its width.
        Display value(ITEM_TYPE_VALUE_DISPLAY);
        NumberElement number(&value);
        Open(number, rect);
        EXPECT_EQ(number.GetEditor()->GetParent()->GetSize().x, cellWidth);
    }
}

TEST_F(CellEditing, AClickInsideChangesNothingAndAClickOutsideCommitsAndLeaves) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "12");
    NumberElement cell(&display);
    const wxRect rect = CellOnScreen(40, 40, 120);
    Open(cell, rect);
    Box(cell).SetValue("345");
    // Selects the "4" of "345". Had the click reached the text box as an ordinary one, it would
    // have moved the caret and lost this selection.
    Box(cell).SetSelection(1, 2);
    // The cell is 120 by 17, so this point is still inside it, near the right end.
    ClickAt(rect.GetPosition() + wxPoint(100, 8));
    // The condition never holds, so this just lets events run for 100 ms. A click that should do
    // nothing leaves no sign to wait for.
    gui_test::WaitFor([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_NE(cell.GetEditor(), nullptr) << "a click inside closed the box";
    long from = 0;
    long to = 0;
    Box(cell).GetSelection(&from, &to);
    EXPECT_EQ(wxPoint(from, to), wxPoint(1, 2)) << "the click moved the selection";
    EXPECT_EQ(observer.done + observer.left, 0);

    // The click that closes the box goes no further: the window under it (another cell's
    // grid) sees only the next one.
    int panelClicks = 0;
    // A second click soon after the first may arrive as a double click, so both kinds are counted.
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK}) {
        panel->Bind(type, [&](wxMouseEvent& event) {
            ++panelClicks;
            event.Skip();
        });
    }
    // Well clear of the cell, which covers 40 to 160 across and 40 to 57 down on the panel.
    ClickAt(panel->ClientToScreen(wxPoint(300, 250)));
    EXPECT_TRUE(gui_test::WaitFor([&] { return observer.left == 1; }));
    gui_test::RunPendingEvents();
    // Leaving by a click commits like Enter does, but is reported as left instead of done.
    EXPECT_EQ(display.state.sets, std::vector<std::string>{"345"});
    EXPECT_EQ(changedMessages, 1);
    EXPECT_EQ(observer.done, 0);
    EXPECT_EQ(cell.GetEditor(), nullptr);
    EXPECT_EQ(panelClicks, 0);
    ClickAt(panel->ClientToScreen(wxPoint(200, 300)));
    EXPECT_TRUE(gui_test::WaitFor([&] { return panelClicks == 1; }));
    EXPECT_EQ(observer.left, 1);
}

TEST_F(CellEditing, ACellDeletedWithItsEditorOpenClosesItAndHearsNothingMore) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "12");
    Options options({"Off", "On"}, "Off");
    auto field = std::make_unique<NumberElement>(&display);
    // Held by pointer so that each cell can be destroyed in the middle of the test while its
    // editor is open.
    auto selection = std::make_unique<SelectionElement>(&options);
    Open(*field, CellOnScreen(40, 40, 120), '9');
    wxWindow* box = field->GetEditor();
    field.reset();
    Open(*selection, CellOnScreen(40, 80, 120));
    wxWindow* list = selection->GetEditor();
    selection.reset();

    // Both editors' windows go only once the event loop is idle; keys and clicks that reach
    // them before that must find no cell.
    for (wxWindow* editor : {box, list}) {
        // Hidden and without the mouse capture at once, so that the user neither sees the dead
        // editor nor has clicks drawn to it.
        EXPECT_FALSE(editor->GetParent()->IsShown());
        EXPECT_FALSE(editor->HasCapture());
        // The events are handed straight to the window, because a hidden one gets no input through
        // the X server.
        wxKeyEvent enter(wxEVT_KEY_DOWN);
        enter.m_keyCode = WXK_RETURN;
        editor->ProcessWindowEvent(enter);
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        // Relative to the editor this lies outside it, the kind of click that makes a live editor
        // commit and leave.
        click.SetPosition(wxPoint(-50, -50));
        editor->ProcessWindowEvent(click);
    }
    gui_test::RunPendingEvents();
    EXPECT_EQ(observer.done + observer.left, 0);
    EXPECT_TRUE(display.state.sets.empty());
    EXPECT_TRUE(options.state.sets.empty());
    EXPECT_EQ(changedMessages, 0);
    // The one window left is the test's frame.
    EXPECT_TRUE(gui_test::WaitFor([] { return wxTopLevelWindows.size() == 1; }))
        << "an editor's window stayed";
}

TEST_F(CellEditing, AFrameClosedUnderAnOpenEditorLeavesItsCellAbleToEditAgain) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "12");
    NumberElement cell(&display);
    Open(cell, CellOnScreen(40, 40, 120), '4');
    // The frame takes the editor's window with it, as when the program closes.
    gui_test::DeleteTestWindow(frame);
    frame = nullptr;
    // Nobody called Deactivate: the cell itself has to notice that its editor is gone and must not
    // keep a pointer to it.
    EXPECT_EQ(cell.GetEditor(), nullptr);
    OpenFrame(wxPoint(0, 0));
    Open(cell, CellOnScreen(40, 40, 120), '6');
    TypeAndWaitForEnd(WXK_RETURN);
    // The "4" typed into the lost editor was never committed, and the second edit starts afresh.
    EXPECT_EQ(display.state.sets, std::vector<std::string>{"6"});
}

TEST_F(CellEditing, AListOfThirtyNearTheBottomOpensAboveTheCell) {
    gui_test::DeleteTestWindow(frame);
    // With the frame this low, the cell's top comes at about 860 on the screen, leaving too little
    // room below for thirty rows.
    OpenFrame(wxPoint(0, 560));
    // The shown text is given before any option exists. The list finds the row to highlight by
    // that text once it opens.
    Options options({}, "Option 12");
    for (int i = 1; i <= 30; ++i) {
        OPTION_ENTRY entry;
        entry.text = "Option " + std::to_string(i);
        options.AddOption(entry);
    }
    SelectionElement cell(&options);
    const wxRect rect = CellOnScreen(240, 300, 120);
    Open(cell, rect);
    const wxRect window = cell.GetEditor()->GetParent()->GetScreenRect();
    // GetBottom is the last row inside the window, so one more is the first row below it. Equal to
    // the cell's top, this means neither a gap nor an overlap.
    EXPECT_EQ(window.GetBottom() + 1, rect.y) << "not above the cell";
    EXPECT_EQ(window.x, rect.x);
    // Opening upwards must not push the first options off the top of the screen.
    EXPECT_GE(window.y, 0);
    EXPECT_EQ(List(cell).GetCount(), 30U);
    EXPECT_EQ(List(cell).GetStringSelection(), "Option 12");
    SaveEditorScreenshot(cell, "cell-list-open-above");
    cell.Deactivate();
}

TEST_F(CellEditing, EnterOnTheShownOptionChangesNothingAClickOnItSetsIt) {
    Options options({"Off", "Slow", "Fast"}, "Slow");
    SelectionElement cell(&options);
    const wxRect rect = CellOnScreen(40, 40, 160);
    Open(cell, rect);
    const wxRect window = cell.GetEditor()->GetParent()->GetScreenRect();
    EXPECT_EQ(window.y, rect.GetBottom() + 1) << "not below the cell";
    EXPECT_EQ(List(cell).GetStringSelection(), "Slow");
    SaveEditorScreenshot(cell, "cell-list-open");
    TypeAndWaitForEnd(WXK_RETURN);
    // Enter on the option already shown ends the edit as done, but the display is not asked to set
    // anything and no window is told.
    EXPECT_TRUE(options.state.sets.empty());
    EXPECT_EQ(changedMessages, 0);
    EXPECT_EQ(observer.done, 1);
    EXPECT_EQ(cell.GetEditor(), nullptr);

    // The arrow keys move the highlight; Enter on another option sets it.
    Open(cell, rect);
    wxUIActionSimulator().Char(WXK_DOWN);
    // Enter must not overtake the arrow key. If the highlight were still on "Slow", the shown
    // option, nothing would be set.
    gui_test::WaitFor([&] { return List(cell).GetStringSelection() == "Fast"; });
    TypeAndWaitForEnd(WXK_RETURN);
    EXPECT_EQ(options.state.sets, std::vector<std::string>{"Fast"});
    EXPECT_EQ(changedMessages, 1);

    // A click on the option shown sets it all the same.
    Open(cell, rect);
    wxListBox& list = List(cell);
    // The middle of the option's row.
    std::vector<int> rowFast;
    // The height of a row depends on the theme and font, so every pixel row is asked which option
    // it hits. Index 2 is "Fast", and the middle of its rows keeps the click away from the
    // neighbours.
    for (int y = 0; y < list.GetClientSize().y; ++y) {
        if (list.HitTest(wxPoint(10, y)) == 2) {
            rowFast.push_back(y);
        }
    }
    ASSERT_FALSE(rowFast.empty());
    const wxPoint onFast(10, rowFast[rowFast.size() / 2]);
    ClickAt(list.ClientToScreen(onFast));
    // The third edit of this test, after the two ended by Enter.
    EXPECT_TRUE(gui_test::WaitFor([&] { return observer.done == 3; }));
    gui_test::RunPendingEvents();
    EXPECT_EQ(options.state.sets, (std::vector<std::string>{"Fast", "Fast"}));
    EXPECT_EQ(changedMessages, 2);
    EXPECT_EQ(cell.GetEditor(), nullptr);
}

TEST_F(CellEditing, AClickOutsideAListTakesTheHighlightedOptionAndLeaves) {
    Options options({"Off", "Slow", "Fast"}, "Off");
    SelectionElement cell(&options);
    Open(cell, CellOnScreen(40, 40, 160));
    // Moves only the highlight. Selecting from code sends no event, so the cell still shows "Off"
    // until the click outside takes "Slow".
    List(cell).SetSelection(1);
    ClickAt(panel->ClientToScreen(wxPoint(400, 300)));
    EXPECT_TRUE(gui_test::WaitFor([&] { return observer.left == 1; }));
    gui_test::RunPendingEvents();
    EXPECT_EQ(options.state.sets, std::vector<std::string>{"Slow"});
    EXPECT_EQ(changedMessages, 1);
    EXPECT_EQ(cell.GetEditor(), nullptr);
}

TEST_F(CellEditing, SpaceStepsToTheNextOptionWithoutAListOrAMessage) {
    struct Case {
        const char* shown;
        std::vector<std::string> sets;
    };
    const Case cases[] = {
        {"Slow", {"Fast"}},
        {"Fast", {"Off"}}, // the last goes round to the first
        {"Broken", {}},    // no option shows it: the value stays
    };
    for (const Case& c : cases) {
        Options options({"Off", "Slow", "Fast"}, c.shown);
        SelectionElement cell(&options);
        observer = RecordingObserver();
        cell.SetObserver(&observer);
        // Called directly, because Open would fail for want of an editor: the step is finished
        // before Activate returns.
        cell.Activate(*panel, CellOnScreen(40, 40, 160), ' ');
        EXPECT_EQ(cell.GetEditor(), nullptr) << c.shown;
        EXPECT_EQ(options.state.sets, c.sets) << c.shown;
        EXPECT_EQ(observer.done, 1) << c.shown;
        // Lets any queued message arrive first. Otherwise a count of 0 would prove nothing.
        gui_test::RunPendingEvents();
        EXPECT_EQ(changedMessages, 0) << c.shown;
    }
}

TEST_F(CellEditing, ADisplayThatCannotBeEditedOpensNoEditor) {
    Display value(ITEM_TYPE_VALUE_DISPLAY);
    value.state.editable = false;
    Options options({"Off", "On"}, "Off");
    options.state.editable = false;
    NumberElement number(&value);
    SelectionElement selection(&options);
    StringElement title(wxString("Name"));
    // The title has no display at all, the other two have one that refuses editing. Each is tried
    // with a space, which would step an editable list cell, and with 0, which would open an
    // editor.
    for (ViewableElement* cell :
         std::initializer_list<ViewableElement*>{&number, &selection, &title}) {
        cell->SetObserver(&observer);
        cell->Activate(*panel, CellOnScreen(40, 40, 160), ' ');
        cell->Activate(*panel, CellOnScreen(40, 40, 160), 0);
        EXPECT_EQ(cell->GetEditor(), nullptr);
    }
    EXPECT_TRUE(options.state.sets.empty());
    // An edit that never began is not reported as ended either.
    EXPECT_EQ(observer.done, 0);
}

} // namespace cell_editing_test
