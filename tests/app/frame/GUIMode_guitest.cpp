// The GUI modes on a plain frame: the menus, tool bar, accelerators, status bar and program-view
// background each mode gives it.
#include "frame/GUIMode.h"

#include "commands/CommandTable.h"
#include "facade/KI_OrvProg.h"
#include "frame/VeskStatusBar.h"
#include "frame/VeskToolBar.h"
#include "services/CSingleton.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/UiModeScope.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"
#include "views/InfoPane.h"
#include "views/LayoutManager.h"
#include "views/Surface.h"
#include "views/TableLayout.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// Named: the window tests of a folder share one compilation unit.
namespace gui_modes_test {

using namespace command_ids;

// A command without a wx id makes value() throw, which fails the test at once and does not pass a
// made-up id on.
int WxId(std::uint32_t commandId) {
    return command_ids::WxIdOf(commandId).value();
}

wxString Text(std::uint32_t textId) {
    wxString text;
    // A missing text is reported with its number and an empty string is returned, so the caller
    // goes on and its own comparison shows where the text was wanted.
    EXPECT_TRUE(LangString::Instance()->Get(textId, text)) << textId;
    return text;
}

using CurrentModeScope = UiModeScope;

// The mode is current only while the factory picks the class; the scope ends on return. Callers
// can therefore use this only for what the mode object itself decides, not for static calls that
// read the current mode.
std::unique_ptr<GUIMode> ModeOf(eUIMODE mode) {
    CurrentModeScope current(mode);
    return GUIModeFactory().Create();
}

// A menu as lines "label -> command", "-" for a separator, " (greyed)" for a disabled item.
std::vector<std::string> Dump(const wxMenu& menu) {
    std::vector<std::string> lines;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            lines.emplace_back("-");
            continue;
        }
        // GetItemLabel keeps the "&" mnemonics and any shortcut text, so a changed mnemonic fails
        // the comparison too. An id that belongs to no command shows as 0.
        std::string line = item->GetItemLabel().utf8_string() + " -> " +
                           std::to_string(command_ids::CommandIdOf(item->GetId()).value_or(0));
        if (!item->IsEnabled()) {
            line += " (greyed)";
        }
        lines.push_back(line);
    }
    return lines;
}

// A menu item as Dump shows it.
std::string Entry(const std::string& label, std::uint32_t commandId) {
    return label + " -> " + std::to_string(commandId);
}

// Text id -> command id; text 0 a separator.
struct Item {
    std::uint32_t textId;
    std::uint32_t commandId;
};
constexpr Item kSep{0, 0};

// Texts are looked up when this is called, not when the tables are defined, so the tables can be
// constants set up before any interface text is loaded.
std::vector<std::string> Expected(const std::vector<Item>& items) {
    std::vector<std::string> lines;
    for (const Item& item : items) {
        if (item.textId == 0) {
            lines.emplace_back("-");
            continue;
        }
        // The program description is expected greyed from the moment the menu is made, since these
        // menus are read without any update event. With text 115 its line is that text, " -> ",
        // the command number and " (greyed)".
        lines.push_back(Text(item.textId).utf8_string() + " -> " + std::to_string(item.commandId) +
                        (item.commandId == kProgramDescription ? " (greyed)" : ""));
    }
    return lines;
}

// Shared by the advanced, standard and lite modes. The engineering mode's own list adds Save and
// Close, and the factory mode's leaves out New.
const std::vector<Item> kStandardFile{{167, kNew}, {2, kOpen}, {4, kSaveAs}, kSep,
                                      {5, kPrint}, kSep,       {6, kExit}};
// Shared by the advanced and standard modes. The engineering list adds the two commands for adding
// and removing a module; the lite list differs by the missing erase.
const std::vector<Item> kStandardTools{{8, kRead},
                                       {9, kWrite},
                                       kSep,
                                       {10, kDiagnose},
                                       {11, kEraseHistory},
                                       kSep,
                                       {116, kFindParameter},
                                       kSep,
                                       {115, kProgramDescription},
                                       {12, kChangeModuleVersion},
                                       {13, kChangeModuleType},
                                       kSep,
                                       {162, kProgramUpgrade},
                                       {164, kAddRemoveZema},
                                       kSep,
                                       {14, kOptions}};
const std::vector<Item> kHelp{{117, kCheckWebUpdates}, kSep, {19, kAbout}};

// One row holds all that a mode's menu bar should contain. The name is what GetModeName returns
// while that mode is current, and the same name ends the main window's title.
struct MenuCase {
    eUIMODE mode;
    const char* name;
    std::vector<Item> file;
    std::vector<Item> tools;
    std::vector<Item> help;
};

const std::vector<MenuCase>& MenuCases() {
    // Built on the first call and kept, so the reference returned stays good for the rest of the
    // run.
    static const std::vector<MenuCase> cases{
        {UIMODE_ENGINEERING,
         "KVT Only",
         {{167, kNew},
          {2, kOpen},
          {3, kSave},
          {4, kSaveAs},
          {139, kClose},
          kSep,
          {5, kPrint},
          kSep,
          {6, kExit}},
         {{8, kRead},
          {9, kWrite},
          kSep,
          {10, kDiagnose},
          {11, kEraseHistory},
          kSep,
          {116, kFindParameter},
          kSep,
          {115, kProgramDescription},
          {12, kChangeModuleVersion},
          {13, kChangeModuleType},
          kSep,
          {162, kProgramUpgrade},
          {164, kAddRemoveZema},
          {138, kAddModule},
          {140, kRemoveModule},
          kSep,
          {14, kOptions}},
         kHelp},
        {UIMODE_ADVANCED, "OEM (Advanced)", kStandardFile, kStandardTools, kHelp},
        {UIMODE_STANDARD, "Enhanced Dealer (Std)", kStandardFile, kStandardTools, kHelp},
        // Without erasing the controller history.
        {UIMODE_LITE,
         "Dealer (Lite)",
         kStandardFile,
         {{8, kRead},
          {9, kWrite},
          kSep,
          {10, kDiagnose},
          kSep,
          {116, kFindParameter},
          kSep,
          {115, kProgramDescription},
          {12, kChangeModuleVersion},
          {13, kChangeModuleType},
          kSep,
          {162, kProgramUpgrade},
          {164, kAddRemoveZema},
          kSep,
          {14, kOptions}},
         kHelp},
        // No new programme, no read; only what a factory line needs.
        {UIMODE_WRITE,
         "Factory",
         {{2, kOpen}, {4, kSaveAs}, kSep, {5, kPrint}, kSep, {6, kExit}},
         {{9, kWrite},
          kSep,
          {10, kDiagnose},
          {11, kEraseHistory},
          kSep,
          {116, kFindParameter},
          kSep,
          {14, kOptions}},
         kHelp},
    };
    return cases;
}

TEST(GUIModes, EachModeBuildsItsMenusFromInterfaceTexts) {
    for (const MenuCase& c : MenuCases()) {
        SCOPED_TRACE(c.name);
        // Kept for the whole pass, unlike in ModeOf: GetModeName and LocksSplitter are static and
        // have no mode object to ask, so the mode under test has to be the current one when they
        // are called.
        CurrentModeScope current(c.mode);
        const std::unique_ptr<GUIMode> mode = GUIModeFactory().Create();
        EXPECT_EQ(GUIMode::GetModeName(), wxString(c.name));
        EXPECT_FALSE(GUIMode::LocksSplitter());
        const std::unique_ptr<wxMenuBar> bar = mode->CreateMenu();
        ASSERT_EQ(bar->GetMenuCount(), 3u);
        // The titles of the three menus are texts 1, 7 and 16. The items are compared as whole
        // lists, so order, separators and greying are checked along with the commands.
        EXPECT_EQ(bar->GetMenuLabel(0), Text(1));
        EXPECT_EQ(bar->GetMenuLabel(1), Text(7));
        EXPECT_EQ(bar->GetMenuLabel(2), Text(16));
        EXPECT_EQ(Dump(*bar->GetMenu(0)), Expected(c.file));
        EXPECT_EQ(Dump(*bar->GetMenu(1)), Expected(c.tools));
        EXPECT_EQ(Dump(*bar->GetMenu(2)), Expected(c.help));
    }
}

// Erasing the controller history is missing from the lite mode only; the factory mode has
// neither a new programme nor a read.
TEST(GUIModes, CommandsLeftOutOfAMode) {
    // The rows that expect a command matter as much as the others: without them, a search that
    // never found anything would pass.
    const struct {
        eUIMODE mode;
        std::uint32_t commandId;
        bool present;
    } cases[] = {
        {UIMODE_STANDARD, kEraseHistory, true},
        {UIMODE_LITE, kEraseHistory, false},
        {UIMODE_WRITE, kEraseHistory, true},
        {UIMODE_STANDARD, kNew, true},
        {UIMODE_WRITE, kNew, false},
        {UIMODE_WRITE, kRead, false},
        {UIMODE_LITE, kRead, true},
        {UIMODE_ENGINEERING, kAddModule, true},
        {UIMODE_ADVANCED, kAddModule, false},
    };
    for (const auto& c : cases) {
        // The mode object is gone at the end of this line, while the menu bar lives on in its own
        // pointer: a finished menu bar does not need the mode that made it.
        const std::unique_ptr<wxMenuBar> bar = ModeOf(c.mode)->CreateMenu();
        EXPECT_EQ(bar->FindItem(WxId(c.commandId)) != nullptr, c.present)
            << "mode " << c.mode << ", command " << c.commandId;
    }
}

// Any mode id but 1 to 5 gives the base mode: its own English menus, no tint.
TEST(GUIModes, AnUnknownModeIdGivesTheBaseMode) {
    // 0 and 6 lie just outside the range of known modes, -1 and 100 well outside it. All four have
    // to end in the same way, with no error.
    for (const std::int32_t modeId : {0, 6, -1, 100}) {
        SCOPED_TRACE(modeId);
        // CreateFor takes the id directly and does not look at the current mode, so no mode scope
        // is needed here.
        const std::unique_ptr<GUIMode> mode = GUIModeFactory::CreateFor(modeId);
        EXPECT_FALSE(mode->BackgroundTint().has_value());
        const std::unique_ptr<wxMenuBar> bar = mode->CreateMenu();
        ASSERT_EQ(bar->GetMenuCount(), 3u);
        EXPECT_EQ(bar->GetMenuLabel(0), "&File");
        EXPECT_EQ(bar->GetMenuLabel(1), "&Tools");
        EXPECT_EQ(bar->GetMenuLabel(2), "&Help");
        // The labels are written out in English because the base mode does not take them from the
        // interface texts. It offers Save but neither New nor Find.
        EXPECT_EQ(
            Dump(*bar->GetMenu(0)),
            (std::vector<std::string>{Entry("&Open...", kOpen), Entry("&Save", kSave),
                                      Entry("Save &As...", kSaveAs), "-",
                                      Entry("&Print...", kPrint), "-", Entry("E&xit", kExit)}));
        EXPECT_EQ(Dump(*bar->GetMenu(1)),
                  (std::vector<std::string>{
                      Entry("&Read from Controller", kRead), Entry("&Write to Controller", kWrite),
                      "-", Entry("&Diagnose Controller", kDiagnose),
                      Entry("&Erase Controller History", kEraseHistory), "-",
                      Entry("Change Module &Version...", kChangeModuleVersion),
                      Entry("Change Module &Type...", kChangeModuleType), "-",
                      Entry("&Options...", kOptions)}));
        EXPECT_EQ(Dump(*bar->GetMenu(2)),
                  (std::vector<std::string>{Entry("&Contents", kContents), "-",
                                            Entry("&About...", kAbout)}));
    }
}

// A command of the window's table that no menu offers cannot be reached: each is an item of the
// menus of a mode at least (the plug-ins' range has the plug-ins' own sub-menu).
TEST(GUIModes, EveryCommandOfTheTableIsInTheMenusOfAMode) {
    // Collects the commands of all six menu bars together: one mode offering a command is enough.
    // The base mode has to be in the list, as Contents is in its menus only, while adding and
    // removing a module come from the engineering mode alone.
    std::set<std::uint32_t> offered;
    // The base mode and the five a user may choose.
    for (const std::int32_t modeId : std::initializer_list<std::int32_t>{
             0, UIMODE_ENGINEERING, UIMODE_ADVANCED, UIMODE_STANDARD, UIMODE_LITE, UIMODE_WRITE}) {
        const std::unique_ptr<wxMenuBar> bar = GUIModeFactory::CreateFor(modeId)->CreateMenu();
        for (std::size_t index = 0; index < bar->GetMenuCount(); ++index) {
            for (const wxMenuItem* item : bar->GetMenu(index)->GetMenuItems()) {
                // Items that belong to no command go in as 0. That does no harm, because the set
                // is only asked about commands that are in the table.
                offered.insert(command_ids::CommandIdOf(item->GetId()).value_or(0));
            }
        }
    }
    for (const CommandRow& row : CommandTable::Rows()) {
        // A row whose first and last ids are equal is a single command. A wider row is a range of
        // ids, which has no fixed menu item to look for, so it is passed over.
        if (row.first == row.last) {
            EXPECT_TRUE(offered.contains(row.first)) << "command " << row.first;
        }
    }
}

// ---- the frame with the mode's tool bar, keys, status bar and view ----------------------------

std::vector<std::uint32_t> ButtonsOf(wxToolBar& bar) {
    std::vector<std::uint32_t> buttons;
    for (std::size_t i = 0; i < bar.GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar.GetToolByPos(static_cast<int>(i));
        // 0 stands for a separator and 1 for a button whose id belongs to no command. The two
        // differ so that a stray button cannot be taken for a separator.
        buttons.push_back(
            tool->IsSeparator() ? 0 : command_ids::CommandIdOf(tool->GetId()).value_or(1));
    }
    return buttons;
}

bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
    const wxImage left = a.ConvertToImage();
    const wxImage right = b.ConvertToImage();
    // The sizes are compared first, and a difference ends the check there; otherwise the second
    // picture could be read past its end. wxImage holds three bytes a pixel, so two 72 x 72
    // pictures are compared over 15552 bytes. The mask is not compared.
    return left.GetSize() == right.GetSize() &&
           std::equal(left.GetData(), left.GetData() + left.GetWidth() * left.GetHeight() * 3,
                      right.GetData());
}

// A plain frame standing in for the main frame: the mode's furniture around the program view, the
// information pane and a focusable panel; every command it receives recorded by its program id.
class ModeFrame : public wxFrame {
public:
    ModeFrame() : wxFrame(nullptr, wxID_ANY, "GUI mode") {
        m_view = new Surface(this);
        m_info = new InfoPane(this);
        m_panel = new wxPanel(this);
        auto* rows = new wxBoxSizer(wxVERTICAL);
        rows->Add(m_view, wxSizerFlags(1).Expand());
        rows->Add(m_info, wxSizerFlags().Expand());
        rows->Add(m_panel, wxSizerFlags().Expand());
        // The smallest sizes are set before SetSizerAndFit, which works out the frame's size from
        // them. The view alone takes spare height, having the only proportion above 0.
        m_view->SetMinSize(wxSize(560, 260));
        m_info->SetMinSize(wxSize(-1, 100));
        m_panel->SetMinSize(wxSize(-1, 10));
        SetSizerAndFit(rows);
        // Accelerators and tool-bar buttons both arrive as menu events. Bound without an id, this
        // handler gets every one of them, and as it does not skip the event, the command stops
        // here.
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            m_commands.push_back(command_ids::CommandIdOf(event.GetId()).value_or(0));
        });
    }

    // Does what the main frame does on a change of mode and may be called repeatedly on one frame.
    // The status bar is left out, since it needs a facade; its test calls CreateStatusBar
    // directly.
    void Apply(GUIMode& mode) {
        wxMenuBar* previous = GetMenuBar();
        // The old bar is fetched beforehand because SetMenuBar only detaches it and the caller has
        // to delete it. The new one is released from its pointer, as the frame owns it from now
        // on.
        SetMenuBar(mode.CreateMenu().release());
        delete previous;
        // m_toolBar is passed so that the mode can fill it in the first time and find the same bar
        // there on later calls.
        mode.CreateToolBar(*this, m_toolBar);
        SetAcceleratorTable(mode.LoadAccelerators());
        m_layout = mode.CreateLayout(*m_view, *m_info);
        Fit();
    }

    VeskToolBar* m_toolBar = nullptr;
    VeskStatusBar* m_statusBar = nullptr;
    Surface* m_view = nullptr;
    InfoPane* m_info = nullptr;
    wxPanel* m_panel = nullptr;
    // Made on the view and the information pane, which are child windows. C++ destroys this member
    // before the wxFrame base deletes its children, so the layout never outlives them.
    std::unique_ptr<LayoutManager> m_layout;
    std::vector<std::uint32_t> m_commands;
};

// Each mode tints the program view's picture; the base mode leaves it as the view made it. The
// view stays empty: the layout builds nothing and refuses no write.
TEST(GUIModes, TheLayoutTintsTheViewByMode) {
    const struct {
        std::int32_t mode;
        std::optional<std::uint32_t> tint;
        const char* screenshot;
    } cases[] = {
        {0, std::nullopt, "GUIMode-0-base"},
        {UIMODE_ENGINEERING, 0xE2DCE7, "GUIMode-1-engineering"},
        // The tint the view starts with: the picture is not loaded again.
        {UIMODE_ADVANCED, 0xD8E1D1, "GUIMode-2-advanced"},
        {UIMODE_STANDARD, 0xE8B967, "GUIMode-3-standard"},
        {UIMODE_LITE, 0xCDC5A3, "GUIMode-4-lite"},
        {UIMODE_WRITE, 0xDAE0E3, "GUIMode-5-write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        const std::unique_ptr<GUIMode> mode = GUIModeFactory::CreateFor(c.mode);
        EXPECT_EQ(mode->BackgroundTint(), c.tint);
        auto* frame = new ModeFrame;
        // Making the view may already have loaded the picture, so only the loads added by applying
        // the mode are counted.
        const int loadsBefore = frame->m_view->BackgroundLoads();
        frame->Apply(*mode);
        ASSERT_NE(frame->m_layout, nullptr);
        EXPECT_EQ(frame->m_view->Tint(), c.tint.value_or(Surface::kDefaultTint));
        // Loading again is expected only for a tint other than the one the view has. The base mode
        // has none and the advanced mode has the default, so both add 0; the other four add 1.
        const bool reloaded = c.tint.has_value() && *c.tint != Surface::kDefaultTint;
        EXPECT_EQ(frame->m_view->BackgroundLoads(), loadsBefore + (reloaded ? 1 : 0));
        EXPECT_NE(dynamic_cast<TableLayout*>(frame->m_layout.get()), nullptr);
        // CheckValues returning true would hold back a write, so false is the result wanted from a
        // layout that has nothing to check.
        EXPECT_FALSE(frame->m_layout->CheckValues()) << "a view of no table refuses a write";
        EXPECT_TRUE(frame->m_layout->TableExpandedStates().empty());
        EXPECT_FALSE(frame->m_layout->FindParameter("Speed"));
        EXPECT_TRUE(frame->m_view->GetChildren().empty());
        gui_test::ShowAndWait(*frame);
        gui_test::SaveScreenshot(*frame, c.screenshot);
        gui_test::DeleteTestWindow(frame);
    }
}

// The status bar is made once, on the first mode, and kept by every later one.
TEST(GUIModes, TheStatusBarIsCreatedOnceAndShown) {
    KI_OrvProg facade;
    auto* frame = new ModeFrame;
    const std::unique_ptr<GUIMode> standard = GUIModeFactory::CreateFor(UIMODE_STANDARD);
    // The second argument is the frame's own pointer, null at first. The mode fills it in, and
    // finding it set on the next call is what makes it keep the bar.
    standard->CreateStatusBar(*frame, frame->m_statusBar, facade);
    VeskStatusBar* bar = frame->m_statusBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->GetStatusBar(), bar);
    // Hidden on purpose, so that the bar being shown at the end is the work of the second call and
    // not left from the first.
    bar->Hide();
    const std::unique_ptr<GUIMode> write = GUIModeFactory::CreateFor(UIMODE_WRITE);
    write->CreateStatusBar(*frame, frame->m_statusBar, facade);
    EXPECT_EQ(frame->m_statusBar, bar);
    EXPECT_EQ(frame->GetStatusBar(), bar);
    EXPECT_TRUE(bar->IsShown());
    gui_test::DeleteTestWindow(frame);
}

TEST(GUIModes, TheToolBarShowsTheModesButtonsWithTheirOwnImages) {
    auto* frame = new ModeFrame;
    const std::unique_ptr<GUIMode> standard = ModeOf(UIMODE_STANDARD);
    frame->Apply(*standard);
    VeskToolBar* bar = frame->m_toolBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->GetToolBar(), bar);
    EXPECT_EQ(ButtonsOf(*bar),
              (std::vector<std::uint32_t>{kOpen, kSaveAs, 0, kRead, kWrite, 0, kDiagnose}));

    // Five images of 72 x 72 in each set, the corners transparent, the buttons 79 x 78.
    ASSERT_EQ(bar->NormalImages().size(), 5u);
    ASSERT_EQ(bar->DisabledImages().size(), 5u);
    for (const auto* images : {&bar->NormalImages(), &bar->DisabledImages()}) {
        for (const wxBitmap& image : *images) {
            EXPECT_EQ(image.GetSize(), wxSize(72, 72));
            const wxImage pixels = image.ConvertToImage();
            // The mask is what makes the corners see-through. The corner at 0, 0 and the middle at
            // 36, 36 are both tried, since a mask that covered the whole picture would pass the
            // first check alone.
            ASSERT_TRUE(pixels.HasMask());
            EXPECT_TRUE(pixels.IsTransparent(0, 0));
            EXPECT_FALSE(pixels.IsTransparent(36, 36));
        }
    }
    EXPECT_EQ(bar->ButtonSize(), wxSize(79, 78));
    EXPECT_EQ(bar->GetToolBitmapSize(), wxSize(72, 72));
    // Pictures at index 2, for the read button, stand for the sets: the disabled pictures are not
    // just a second copy of the normal ones.
    EXPECT_FALSE(SamePixels(bar->NormalImages()[2], bar->DisabledImages()[2]));

    // Pictures are numbered by button, separators not counted, and the tip text is 20 plus that
    // number: the write button has picture 3 and text 23.
    const struct {
        std::uint32_t commandId;
        std::size_t image;
        std::uint32_t tipText;
    } buttons[] = {
        {kOpen, 0, 20}, {kSaveAs, 1, 21}, {kRead, 2, 22}, {kWrite, 3, 23}, {kDiagnose, 4, 24}};
    for (const auto& button : buttons) {
        const wxToolBarToolBase* tool = bar->FindById(WxId(button.commandId));
        ASSERT_NE(tool, nullptr) << button.commandId;
        EXPECT_TRUE(SamePixels(tool->GetNormalBitmap(), bar->NormalImages()[button.image]))
            << button.commandId;
        EXPECT_TRUE(SamePixels(tool->GetDisabledBitmap(), bar->DisabledImages()[button.image]))
            << button.commandId;
        EXPECT_EQ(tool->GetShortHelp(), Text(button.tipText));
    }
    gui_test::ShowAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIMode-toolbar-standard");
    // Disabled buttons show their disabled images.
    for (const auto& button : buttons) {
        // Done straight on the bar; the plain frame has no rules that would switch the buttons
        // back on before the screenshot.
        bar->EnableTool(WxId(button.commandId), false);
    }
    gui_test::ShowAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIMode-toolbar-disabled");

    // The factory mode hides the read button on the same bar; the write button keeps its image.
    const std::unique_ptr<GUIMode> write = ModeOf(UIMODE_WRITE);
    frame->Apply(*write);
    EXPECT_EQ(frame->m_toolBar, bar);
    EXPECT_EQ(ButtonsOf(*bar),
              (std::vector<std::uint32_t>{kOpen, kSaveAs, 0, kWrite, 0, kDiagnose}));
    // With the read button hidden, write is the third button and no longer the fourth. Its picture
    // must still be number 3, so pictures go by command and not by place in the bar.
    EXPECT_TRUE(SamePixels(bar->FindById(WxId(kWrite))->GetNormalBitmap(), bar->NormalImages()[3]));
    gui_test::ShowAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIMode-toolbar-write");

    // A mode that shows all five gets the read button back.
    frame->Apply(*standard);
    // Going there and back has to restore the exact order, with read in front of write and just
    // the two separators, so that switching modes repeatedly does not build up changes.
    EXPECT_EQ(ButtonsOf(*bar),
              (std::vector<std::uint32_t>{kOpen, kSaveAs, 0, kRead, kWrite, 0, kDiagnose}));
    gui_test::DeleteTestWindow(frame);
}

// Keys typed on the frame: each sent key, then Ctrl+O as a marker that the key was handled.
std::vector<std::uint32_t> CommandsOfKeys(ModeFrame& frame, int keyCode, int modifiers) {
    frame.m_commands.clear();
    wxUIActionSimulator keys;
    keys.Char(keyCode, modifiers);
    // A key without an accelerator sends nothing, and waiting for nothing cannot tell "no command"
    // from "not yet". For Ctrl+E only the marker's kOpen is recorded, and taking it off leaves the
    // empty list that is expected. Ctrl+O works as a marker because both tables have it.
    keys.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(gui_test::WaitFor([&] {
        return !frame.m_commands.empty() && frame.m_commands.back() == kOpen;
    })) << "the marker key never arrived";
    frame.m_commands.pop_back();
    return frame.m_commands;
}

TEST(GUIModes, AcceleratorsOfTheTwoTables) {
    // The factory table keeps four keys: Ctrl+O, Ctrl+P, F1 and Ctrl+W. Ctrl+P sends kPrintPreview
    // and not the kPrint of the menus. Ctrl+E is in neither table and shows that an unassigned key
    // sends no command.
    const struct {
        int keyCode;
        int modifiers;
        std::vector<std::uint32_t> full;  // table 186: every mode but the factory one
        std::vector<std::uint32_t> write; // table 184
    } keys[] = {
        {'o', wxMOD_CONTROL, {kOpen}, {kOpen}},
        // Print: sent, handled by no one.
        {'p', wxMOD_CONTROL, {kPrintPreview}, {kPrintPreview}},
        {'s', wxMOD_CONTROL, {kSaveAs}, {}},
        {WXK_F1, wxMOD_NONE, {kContents}, {kContents}},
        {'d', wxMOD_CONTROL, {kDiagnose}, {}},
        {'f', wxMOD_CONTROL, {kFindParameter}, {}},
        {'r', wxMOD_CONTROL, {kRead}, {}},
        {'w', wxMOD_CONTROL, {kWrite}, {kWrite}},
        {'i', wxMOD_CONTROL, {kAbout}, {}},
        {'e', wxMOD_CONTROL, {}, {}},
    };
    auto* frame = new ModeFrame;
    gui_test::ShowAndWait(*frame);
    // The keys are typed with the focus on the plain panel, which does nothing with them itself,
    // so they are left for the frame's accelerators. In the information pane some might be taken
    // as scrolling or copying.
    ASSERT_TRUE(gui_test::WaitForFocus(*frame->m_panel));
    // 0: the base mode.
    for (const std::int32_t modeId : {0, 1, 2, 3, 4, 5}) {
        const std::unique_ptr<GUIMode> mode = GUIModeFactory::CreateFor(modeId);
        // Only the accelerators are changed, without Apply. The frame has no menu bar, so no
        // shortcut in a menu label can answer for a key missing from the table.
        frame->SetAcceleratorTable(mode->LoadAccelerators());
        for (const auto& key : keys) {
            // The base mode, id 0, uses the full table like modes 1 to 4. With ten keys and six
            // modes this makes 60 combinations, all on one frame, so each table must fully replace
            // the one before.
            EXPECT_EQ(CommandsOfKeys(*frame, key.keyCode, key.modifiers),
                      modeId == UIMODE_WRITE ? key.write : key.full)
                << "mode " << modeId << ", key " << key.keyCode;
        }
    }
    gui_test::DeleteTestWindow(frame);
}

} // namespace gui_modes_test
