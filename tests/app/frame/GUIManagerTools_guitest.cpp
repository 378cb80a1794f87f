// The main window's program tools through its menu commands, on programs of the sample module
// database: a type conversion, the shared shown flag of the reports, a report's row finding its
// parameter in the view, Find, the description and the ZEMA toggle. Find also by the keyboard
// and the mouse through the X server, under a window manager (openbox), with the folding of the
// found table.
#include "frame/GUIManager.h"

#include "common/NativeWindows.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/ConvReportDialog.h"
#include "dialogs/DialogControls.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ModConvDialog.h"
#include "dialogs/ProgDescriptionDlg.h"
#include "dialogs/StandInConversionForm.h"
#include "ui/CommandIds.h"
#include "views/InfoPane.h"
#include "views/Surface.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
#include "support/OtherWindows.h"
#include "support/SampleDatabaseScope.h"
#include "support/UiModeScope.h"
#include "version/CVersionString.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace gui_manager_tools_test {

constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kPower = 0x0100;

int WxId(std::uint32_t commandId) {
    return *command_ids::WxIdOf(commandId);
}

// Answers the dialog of the class with the code, without showing it.
template <class Dialog> class EndsWith : public wxExpectModalBase<Dialog, EndsWith<Dialog>> {
public:
    explicit EndsWith(int code) : m_code(code) {}

protected:
    int OnInvoked(Dialog*) const override { return m_code; }
    wxString GetDefaultDescription() const override { return "a tool's dialog"; }

private:
    int m_code;
};

// Converts the named module to the named target, as a user choosing both and pressing Convert.
class ConvertTo : public wxExpectModalBase<ModConvType, ConvertTo> {
public:
    ConvertTo(std::string module, std::string target)
        : m_module(std::move(module)), m_target(std::move(target)) {}

protected:
    int OnInvoked(ModConvType* dialog) const override {
        wxChoice& modules = *dialog->ModuleBox();
        modules.SetStringSelection(m_module);
        dialog->ShowTargets();
        EXPECT_TRUE(dialog->TargetList()->SetStringSelection(m_target)) << m_target;
        return dialog->Convert();
    }
    wxString GetDefaultDescription() const override { return "the type conversion dialog"; }

private:
    std::string m_module;
    std::string m_target;
};

// Types the name into the find dialog and presses OK; the names it offered are kept.
class FindName : public wxExpectModalBase<FindParamDlg, FindName> {
public:
    FindName(std::string name, wxArrayString& offered)
        : m_name(std::move(name)), m_offered(offered) {}

protected:
    int OnInvoked(FindParamDlg* dialog) const override {
        m_offered = dialog->NameBox()->GetStrings();
        dialog->NameBox()->ChangeValue(m_name);
        dialog->TransferDataFromWindow();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the find dialog"; }

private:
    std::string m_name;
    wxArrayString& m_offered;
};

class GUIManagerToolsTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new GUIManager(facade);
        gui_test::ShowAndWait(*frame);
    }
    void TearDown() override {
        gui_test::DeleteTestWindow(report);
        facade.ResetProgram();
        gui_test::DeleteTestWindow(frame);
    }
    // A new program of the modules, shown in the window.
    void OpenProgram(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> modules) {
        facade.ResetProgram();
        for (const auto& [module, version] : modules) {
            ASSERT_TRUE(facade.AddModule(module, version));
        }
        ASSERT_TRUE(facade.HasProgLoaded());
        frame->Document().kind = eDocProgram;
        frame->RefreshView();
    }
    TableLayout& Tables() {
        auto* layout = dynamic_cast<TableLayout*>(frame->CurrentLayout());
        EXPECT_NE(layout, nullptr);
        return *layout;
    }
    // A parameter's name beside its value, and its table.
    std::pair<Table*, wxString> SomeParameter() {
        for (const std::unique_ptr<Table>& table : Tables().Tables()) {
            if (table->ColumnCount() >= 2 && table->RowCount() > 1 &&
                !table->CellAt(1, 0)->GetText().empty()) {
                return {table.get(), table->CellAt(1, 0)->GetText()};
            }
        }
        ADD_FAILURE() << "no table with names beside values";
        return {nullptr, wxString()};
    }
    wxString Page() const { return frame->InformationPane()->Page(); }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    GUIManager* frame = nullptr;
    ConvReportDialog* report = nullptr;
};

TEST_F(GUIManagerToolsTest, ChangeTypeConvertsTheChosenModuleAndRebuildsTheView) {
    OpenProgram({{kQvMaster, 15}, {kPower, 12}});
    ASSERT_TRUE(frame->IsCommandEnabled(32781));
    const LayoutManager* before = frame->CurrentLayout();
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32781)),
                  ConvertTo("QV2 Power Module", "DBG Type 3"),
                  gui_test::ExpectBox("_Type conversion successful", wxID_OK));
    EXPECT_NE(frame->CurrentLayout(), before) << "the view was rebuilt";
    std::vector<ConversionInfoStruct> offers;
    ASSERT_TRUE(facade.GetTypeConversionInfo(offers));
    EXPECT_EQ(offers.back().currentName, "DBG Type 3");
    EXPECT_FALSE(ConvReportDialog::IsAnyShown());
}

// While the version report is shown, Change Type runs no dialog (an unexpected one would fail
// the test) and leaves the type report hidden; closed, the dialog runs again.
TEST_F(GUIManagerToolsTest, AShownReportKeepsChangeTypeFromRunningUntilItIsClosed) {
    OpenProgram({{kQvMaster, 15}, {kPower, 12}});
    frame->VersionReport()->ShowReport(true);
    gui_test::ShowAndWait(*frame->VersionReport());
    gui_test::SaveScreenshot(*frame->VersionReport(), "GUIManager-version-report");
    frame->InformationPane()->ShowInfo("kept");
    gui_test::SendMenuCommand(*frame, WxId(32781));
    EXPECT_FALSE(frame->TypeReport()->IsShown());
    EXPECT_TRUE(frame->VersionReport()->IsShown());
    EXPECT_TRUE(Page().Contains("kept")) << Page();

    gui_test::SendButtonClick(*frame->VersionReport()->FindWindow(wxID_CANCEL));
    EXPECT_FALSE(frame->VersionReport()->IsShown());
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32781)), EndsWith<ModConvType>(3));
    EXPECT_FALSE(Page().Contains("kept")) << "the pane was blanked for the dialog";
}

// The description hides a shown report first.
TEST_F(GUIManagerToolsTest, DescriptionHidesTheReports) {
    OpenProgram({{kQvMaster, 15}});
    frame->TypeReport()->ShowReport(true);
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32787)),
                  EndsWith<ProgDescriptionDlg>(wxID_CANCEL));
    EXPECT_FALSE(frame->TypeReport()->IsShown());
    EXPECT_FALSE(ConvReportDialog::IsAnyShown());
}

TEST_F(GUIManagerToolsTest, ADoubleClickedReportRowSelectsItsParameterInTheView) {
    OpenProgram({{kQvMaster, 15}, {kPower, 12}});
    const auto [table, name] = SomeParameter();
    ASSERT_NE(table, nullptr);
    auto form = std::make_unique<stand_in_conversion::StandInForm>(ConversionKind::kType);
    form->failures = {{0, "No Such Parameter", "1", ""}, {1, name.ToStdString(), "2", "Adjust it"}};
    report = new ConvReportDialog(frame, std::move(form), [this](const std::string& parameter) {
        return frame->FindParameter(parameter);
    });
    report->ShowReport(true);
    wxListCtrl& list = *report->IssueList();
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
    activated.SetEventObject(&list);
    activated.m_itemIndex = 1;
    list.GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ(Tables().ActiveTable(), table);
    EXPECT_EQ(table->Grid()->SelectedRow(), 1);
    EXPECT_EQ(table->Grid()->SelectedColumn(), 1);
    EXPECT_FALSE(report->ActivateRow(0));
    report->ShowReport(false);
}

TEST_F(GUIManagerToolsTest, FindOffersTheViewsNamesAndSaysWhenTheCaseDiffers) {
    OpenProgram({{kQvMaster, 15}, {kPower, 12}});
    const auto [table, name] = SomeParameter();
    ASSERT_NE(table, nullptr);
    wxArrayString offered;
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32789)),
                  FindName(name.Upper().ToStdString(), offered),
                  gui_test::ExpectBox("No Param found", wxID_OK));
    EXPECT_NE(offered.Index(name), wxNOT_FOUND) << name;
    EXPECT_TRUE(
        std::is_sorted(offered.begin(), offered.end(),
                       [](const wxString& a, const wxString& b) { return a.CmpNoCase(b) < 0; }));

    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32789)),
                  FindName(name.ToStdString(), offered));
    EXPECT_EQ(Tables().ActiveTable(), table);
    EXPECT_EQ(table->Grid()->SelectedColumn(), 1);
}

TEST_F(GUIManagerToolsTest, ZemaShowsItsPageAndOutsideAQvSystemAnErrorBoxToo) {
    OpenProgram({{kQvMaster, 15}});
    gui_test::SendMenuCommand(*frame, WxId(32807));
    EXPECT_TRUE(Page().Contains("_ZEMA successfully added")) << Page();
    gui_test::SendMenuCommand(*frame, WxId(32807));
    EXPECT_TRUE(Page().Contains("_ZEMA successfully removed")) << Page();
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "GUIManager-zema-removed");

    OpenProgram({{kPower, 12}});
    std::string error;
    KI_OrvProg probe;
    probe.ResetProgram();
    ASSERT_TRUE(probe.AddModule(kPower, 12));
    ASSERT_EQ(probe.AddRemoveZEMA(), KI_OrvProg::eZEMA_NONE);
    probe.GetLastError(error);
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, WxId(32807)),
                  gui_test::ExpectBox(wxString::FromUTF8(error), wxID_OK));
    EXPECT_TRUE(Page().Contains(wxString::FromUTF8(error))) << Page();
}

// ---- Find by the keyboard, under a window manager -------------------------------------------

// A step of a technician's road: once the window shows what it waits for, the keys or the click.
struct Step {
    std::string awaited;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs the steps from a timer, which ticks inside the modal loops the keys open as well; the
// step whose awaited state never came, or empty when every step ran. A road stuck in a dialog is
// left by closing the dialog, so that the test goes on.
std::string Walk(const std::vector<Step>& steps) {
    std::size_t next = 0;
    bool stuck = false;
    const wxLongLong deadline = wxGetLocalTimeMillis() + gui_test::kWait.count();
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (next < steps.size() && steps[next].ready()) {
            steps[next].act();
            ++next;
        } else if (next < steps.size() && wxGetLocalTimeMillis() > deadline) {
            stuck = true;
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
                    dialog->EndModal(wxID_CANCEL);
                }
            }
        }
    });
    ticks.Start(50);
    gui_test::WaitFor([&] { return next == steps.size() || stuck; },
                      gui_test::kWait + std::chrono::seconds(5));
    ticks.Stop();
    return next == steps.size() ? std::string() : steps[next].awaited;
}

// The keys that type the text on a US keyboard: letters, digits and Enter ('\r').
std::vector<gui_test::BurstKey> KeysOf(const std::string& text, bool control = false) {
    std::vector<gui_test::BurstKey> keys;
    for (const char character : text) {
        const auto letter = static_cast<unsigned char>(character);
        if (character == '\r') {
            keys.push_back({"Return", false, control});
        } else {
            keys.push_back({std::string(1, static_cast<char>(std::tolower(letter))),
                            std::isupper(letter) != 0, control});
        }
    }
    return keys;
}

void Type(const std::string& text) {
    EXPECT_TRUE(gui_test::TypeInOneBurst(KeysOf(text))) << text;
}

void PressControl(char letter) {
    EXPECT_TRUE(gui_test::TypeInOneBurst(KeysOf(std::string(1, letter), true))) << letter;
}

void PressEscape() {
    EXPECT_TRUE(gui_test::TypeInOneBurst(std::vector<gui_test::BurstKey>{{"Escape"}}));
}

// The dialog of the class, shown and active: the window manager gave it the keys.
template <class Dialog> Dialog* ActiveDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<Dialog*>(window);
            dialog != nullptr && dialog->IsShown() && dialog->IsActive()) {
            return dialog;
        }
    }
    return nullptr;
}

template <class Dialog> bool AnyShown() {
    return std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* window) {
        return dynamic_cast<Dialog*>(window) != nullptr && window->IsShown();
    });
}

// The main window on a desktop with a window manager, with a program whose joystick fault delay
// (500, in steps of 10) a technician of the engineering mode, who may change it, finds by typing
// its name in small letters.
class FindByKeysUnderAWindowManager : public GUIManagerToolsTest {
protected:
    static constexpr const char* kName = "JoyFaultDelay";

    void SetUp() override {
        ASSERT_TRUE(m_windowManager.Running()) << "openbox did not start";
        GUIManagerToolsTest::SetUp();
        wxTheApp->SetAppDisplayName(kApplicationName);
        frame->SetSize(wxSize(1000, 700));
        OpenProgram({{kQvMaster, 15}, {kPower, 12}});
        const std::vector<std::unique_ptr<Table>>& tables = Tables().Tables();
        for (std::size_t index = 0; index < tables.size() && !m_index; ++index) {
            for (int row = 0; row < tables[index]->RowCount(); ++row) {
                ViewableElement* name = tables[index]->CellAt(row, 0);
                if (name != nullptr && name->GetText() == kName) {
                    m_index = index;
                    m_row = row;
                }
            }
        }
        ASSERT_TRUE(m_index) << kName;
        frame->Raise();
        // Where the window manager put the window and the view laid out its tables, before a
        // click aims at a title bar.
        ASSERT_TRUE(gui_test::WaitFor([this] { return MainWindowHasTheKeys(); }));
        gui_test::RepaintAndWait(*frame);
    }

    void TearDown() override {
        wxTheApp->SetAppDisplayName(m_displayName);
        GUIManagerToolsTest::TearDown();
    }

    // Only the main window is up, with the keys.
    bool MainWindowHasTheKeys() const {
        return frame->IsActive() && !AnyShown<FindParamDlg>() && !AnyShown<CAboutDlg>();
    }

    // Ctrl+F and the name in small letters, completed by the dialog.
    std::vector<Step> FindTheName() const {
        return {{"the main window with the keys", [this] { return MainWindowHasTheKeys(); },
                 [] { PressControl('f'); }},
                {"the find dialog", [] { return ActiveDialog<FindParamDlg>() != nullptr; },
                 [] { Type("joyfaultdelay"); }},
                {"the name completed",
                 [] {
                     FindParamDlg* dialog = ActiveDialog<FindParamDlg>();
                     return dialog != nullptr && dialog->NameBox()->GetValue() == kName;
                 },
                 [] {}}};
    }

    // The found table's title bar, on the screen, clicked; inside the view.
    void ClickTitleBar() {
        Surface& view = *frame->ProgramView();
        TableTitleBar& bar = *Found().TitleBar();
        const wxSize size = bar.GetClientSize();
        const wxPoint middle = view.ScreenPointOf(bar, wxPoint(size.x / 2, size.y / 2));
        EXPECT_TRUE(view.GetScreenRect().Contains(middle));
        EXPECT_TRUE(gui_test::ClickInOneBurst(middle));
    }

    Table& Found() { return *Tables().Tables().at(*m_index); }

    void SaveScreen(const std::string& name) const {
        gui_test::RepaintAndWait(*frame);
        gui_test::SaveScreenshot(*frame, name);
    }

    gui_test::WindowManager m_windowManager;
    gui_test::LetDialogsThrough m_shownForReal;
    // Made before the window, which takes its mode as it is made.
    UiModeScope m_mode{UIMODE_ENGINEERING};
    wxString m_displayName = wxTheApp->GetAppDisplayName();
    // The found table's place in the view, which an edit may rebuild, and the found row.
    std::optional<std::size_t> m_index;
    int m_row = 0;
};

// Each road in a suite of its own, so a process, an X server and a window manager of its own:
// the window manager's idea of which window is active does not carry over from a road before.
class FoldAfterFind : public FindByKeysUnderAWindowManager {};
class FindInAFoldedTable : public FindByKeysUnderAWindowManager {};
class NoParamFoundBox : public FindByKeysUnderAWindowManager {};

// Folding the found table by a click hides the grid that had the keys: the shortcuts still work
// at once, and the view's own keys too, with no key between to wake them.
TEST_F(FoldAfterFind, TheKeysStayWithTheMainWindow) {
    std::vector<Step> steps = FindTheName();
    steps.push_back({"the cell found", [] { return true; }, [] { Type("\r"); }});
    steps.push_back({"the found cell with the keys",
                     [this] {
                         return MainWindowHasTheKeys() && Tables().ActiveTable() == &Found() &&
                                wxWindow::FindFocus() == Found().Grid();
                     },
                     [this] {
                         SaveScreen("find-fold-1-found");
                         ClickTitleBar();
                     }});
    steps.push_back({"the table folded", [this] { return !Found().IsExpanded(); },
                     [this] {
                         SaveScreen("find-fold-2-folded");
                         PressControl('f');
                     }});
    steps.push_back({"the find dialog by Ctrl+F after the fold",
                     [] { return ActiveDialog<FindParamDlg>() != nullptr; },
                     [] { PressEscape(); }});
    steps.push_back({"the main window again", [this] { return MainWindowHasTheKeys(); },
                     [] { PressControl('i'); }});
    steps.push_back({"the about dialog by Ctrl+I after the fold",
                     [] { return ActiveDialog<CAboutDlg>() != nullptr; }, [] { PressEscape(); }});
    int scrolled = 0;
    steps.push_back({"the main window once more", [this] { return MainWindowHasTheKeys(); },
                     [&] {
                         int x = 0;
                         frame->ProgramView()->GetScrollPosition(x, scrolled);
                         EXPECT_TRUE(gui_test::TypeInOneBurst(
                             std::vector<gui_test::BurstKey>{{"Down"}, {"Down"}}));
                     }});
    steps.push_back({"the view scrolled by the arrow keys",
                     [&] {
                         int x = 0;
                         int y = 0;
                         frame->ProgramView()->GetScrollPosition(x, y);
                         return y > scrolled;
                     },
                     [] {}});
    EXPECT_EQ(Walk(steps), "");
    EXPECT_FALSE(Found().IsExpanded());
    SaveScreen("find-fold-3-after");
}

// A table folded before the find unfolds for it: the value typed at once after the find's Enter
// lands in the found cell, which is in view.
TEST_F(FindInAFoldedTable, UnfoldsItAndTheValueLandsInTheShownCell) {
    std::vector<Step> steps{{"the main window with the keys",
                             [this] { return MainWindowHasTheKeys(); },
                             [this] { ClickTitleBar(); }},
                            {"the table folded", [this] { return !Found().IsExpanded(); },
                             [this] { SaveScreen("find-folded-1-folded"); }}};
    for (Step& step : FindTheName()) {
        steps.push_back(std::move(step));
    }
    const auto value = [this] { return Found().CellAt(m_row, 1)->GetText(); };
    steps.push_back({"the cell found", [] { return true; }, [] { Type("\r550\r"); }});
    steps.push_back({"the value in the found cell",
                     [&] { return MainWindowHasTheKeys() && value() == "550"; }, [] {}});
    EXPECT_EQ(Walk(steps), "") << "the value: " << value();
    EXPECT_TRUE(Found().IsExpanded());
    ASSERT_TRUE(Found().Grid()->IsShownOnScreen());
    EXPECT_TRUE(frame->ProgramView()->GetScreenRect().Contains(Found().CellScreenRect(m_row, 1)));
    SaveScreen("find-folded-2-found-and-typed");
}

// The box of a name not found shows its whole caption, the program's: the window manager centres
// the caption over the frame, between its icon on one side and its three buttons (each about as
// wide as the title bar is high) on the other, so the box leaves that room on both sides.
TEST_F(NoParamFoundBox, ShowsItsWholeCaption) {
    std::optional<gui_test::OtherWindow> box;
    int titleBar = 0;
    const auto boxShown = [&] {
        for (const gui_test::OtherWindow& window : gui_test::StackedWindows()) {
            if (window.title == kApplicationName && window.screenRect.GetWidth() > 1 &&
                !frame->IsActive()) {
                box = window;
                titleBar = gui_test::TitleBarHeight(window);
                return true;
            }
        }
        return false;
    };
    const std::vector<Step> steps{
        {"the main window with the keys", [this] { return MainWindowHasTheKeys(); },
         [] { PressControl('f'); }},
        {"the find dialog", [] { return ActiveDialog<FindParamDlg>() != nullptr; },
         [] { Type("zz\r"); }},
        {"the box", boxShown,
         [] {
             gui_test::ReadScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()))
                 .SaveFile(std::string(KVT_TEST_SCREENS_DIR) + "/find-not-found-box.png",
                           wxBITMAP_TYPE_PNG);
             Type("\r");
         }},
        {"the main window after the box", [this] { return MainWindowHasTheKeys(); }, [] {}}};
    EXPECT_EQ(Walk(steps), "");
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(titleBar, 0);
    EXPECT_GE(box->screenRect.GetWidth(),
              gui_test::CaptionTextWidth(kApplicationName) + 2 * 3 * titleBar)
        << box->title << ", title bar " << titleBar;
    EXPECT_GE(box->screenRect.GetWidth(), CaptionRoom(kApplicationName)) << box->title;
}

} // namespace gui_manager_tools_test
