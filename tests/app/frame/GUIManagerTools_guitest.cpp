// The main window's program tools through its menu commands, on programs of the sample module
// database: a type conversion, the shared shown flag of the reports, a report's row finding its
// parameter in the view, Find, the description and the ZEMA toggle.
#include "frame/GUIManager.h"

#include "dialogs/ConvReportDialog.h"
#include "dialogs/DialogControls.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ModConvDialog.h"
#include "dialogs/ProgDescriptionDlg.h"
#include "dialogs/StandInConversionForm.h"
#include "ui/CommandIds.h"
#include "views/InfoPane.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"
#include "support/SampleDatabaseScope.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <initializer_list>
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

} // namespace gui_manager_tools_test
