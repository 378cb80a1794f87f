// The conversion dialog and the conversion report over a stand-in conversion form: the lists
// they show, the results they end with, what a forced conversion leads to, and the shown flag
// both reports share.
#include "dialogs/ConvReportDialog.h"
#include "dialogs/ModConvDialog.h"

#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"

#include "dialogs/StandInConversionForm.h"
#include "support/GuiTest.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace conversion_dialogs_test {

using stand_in_conversion::Call;
using stand_in_conversion::StandInForm;

// Keeps the list's own order, so comparing with a fixed vector also checks the sorting.
std::vector<std::string> Entries(const wxListBox& list) {
    std::vector<std::string> entries;
    for (const wxString& entry : list.GetStrings()) {
        entries.push_back(entry.ToStdString());
    }
    return entries;
}

// SetSelection sends no event, so the choice event a user's click would cause is built by hand. It
// goes through the box's own handler and, being a command event, travels on up to the dialog.
void ChooseModule(ModConvDialog& dialog, int index) {
    dialog.ModuleBox()->SetSelection(index);
    wxCommandEvent choice(wxEVT_CHOICE, dialog.ModuleBox()->GetId());
    choice.SetEventObject(dialog.ModuleBox());
    choice.SetInt(index);
    dialog.ModuleBox()->GetEventHandler()->ProcessEvent(choice);
}

class ConversionDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Conversions", wxDefaultPosition, wxSize(600, 400));
        // Stands in for the main window as receiver: it counts only the message announcing a
        // completed conversion and ignores the others.
        frame->Bind(EVT_WINDOW_MESSAGE, [this](wxThreadEvent& event) {
            if (MessageOf(event).message == registered_messages::Register().conversionComplete) {
                ++completions;
            }
        });
        gui_test::ShowAndWait(*frame);
    }
    // The dialogs go before the frame, because deleting a parent window deletes its children and
    // would leave these pointers dangling. A test that deletes one of them itself must set its
    // pointer to null, or it would be deleted twice here.
    void TearDown() override {
        gui_test::DeleteTestWindow(dialog);
        gui_test::DeleteTestWindow(report);
        gui_test::DeleteTestWindow(otherReport);
        gui_test::DeleteTestWindow(frame);
    }

    // Power offers B and A, Seating one version, Lone none.
    ModConvDialog& OpenDialog(ConversionKind kind) {
        auto form = std::make_unique<StandInForm>(kind);
        form->infos = {{"QV2 Power Module", "T1", "", {{"B", ""}, {"A", ""}}},
                       {"QV Seating Module", "V2", "", {{"V3", ""}}},
                       {"Lone Module", "T9", "", {}}};
        // Taken before the move, since the unique pointer is empty afterwards. The test uses it to
        // set results and read calls, and must not touch it once the dialog is deleted.
        dialogForm = form.get();
        dialog = new ModConvDialog(frame, std::move(form));
        gui_test::ShowAndWait(*dialog);
        return *dialog;
    }
    ConvReportDialog& OpenReport(ConversionKind kind,
                                 std::vector<ConversionFailureStruct> failures) {
        auto form = std::make_unique<StandInForm>(kind);
        form->failures = std::move(failures);
        reportForm = form.get();
        // Plays the view's parameter search: it records the name and always reports it as found.
        report = new ConvReportDialog(frame, std::move(form), [this](const std::string& name) {
            found.push_back(name);
            return true;
        });
        // Sets the flag that IsAnyShown reads, which the tests below rely on.
        report->ShowReport(true);
        gui_test::ShowAndWait(*report);
        return *report;
    }

    wxFrame* frame = nullptr;
    ModConvDialog* dialog = nullptr;
    StandInForm* dialogForm = nullptr;
    ConvReportDialog* report = nullptr;
    ConvReportDialog* otherReport = nullptr;
    StandInForm* reportForm = nullptr;
    std::vector<std::string> found;
    // Completion messages received by the frame. It isn't reset between the cases of one test, so
    // a loop has to clear it itself.
    int completions = 0;
};

TEST_F(ConversionDialogsTest, TargetsAreSortedTheFirstChosenAndAnotherModuleRefillsThem) {
    ModConvDialog& shown = OpenDialog(ConversionKind::kType);
    EXPECT_EQ(shown.GetTitle(), "_Type Conversion");
    EXPECT_EQ(shown.ModuleBox()->GetCount(), 3U);
    EXPECT_EQ(shown.ModuleBox()->GetSelection(), 0);
    // The form offers B before A, so this order can only come from the dialog's sorting.
    EXPECT_EQ(Entries(*shown.TargetList()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(shown.TargetList()->GetSelection(), 0);
    EXPECT_EQ(shown.CurrentName()->GetLabel(), "T1");
    EXPECT_TRUE(shown.ConvertButton()->IsEnabled());
    EXPECT_EQ(shown.GetDefaultItem(), shown.ConvertButton());
    gui_test::RepaintAndWait(shown);
    gui_test::SaveScreenshot(shown, "ModConvDialog-type");

    ChooseModule(shown, 1);
    EXPECT_EQ(Entries(*shown.TargetList()), std::vector<std::string>{"V3"});
    EXPECT_EQ(shown.CurrentName()->GetLabel(), "V2");
    // A module offering nothing: an empty list and nothing to convert.
    ChooseModule(shown, 2);
    EXPECT_TRUE(shown.TargetList()->IsEmpty());
    EXPECT_EQ(shown.CurrentName()->GetLabel(), "T9");
    EXPECT_FALSE(shown.ConvertButton()->IsEnabled());
    // Going back to a module with targets must enable the button again; an empty list disables it
    // only while it is shown.
    ChooseModule(shown, 0);
    EXPECT_TRUE(shown.ConvertButton()->IsEnabled());
}

TEST_F(ConversionDialogsTest, ConvertEndsWithTheMappedResultAndCloseOrEscWithThree) {
    // The numbers are the results the tool commands act on: 0 done, 1 nothing offered, 2 failed, 4
    // values needing a report. Closing gives 3, tested further down.
    const std::vector<std::pair<CONVERSION_RESULT, int>> cases = {{CONVERSION_DONE, 0},
                                                                  {CONVERSION_NOT_OFFERED, 1},
                                                                  {CONVERSION_VALUES_ISSUE, 4},
                                                                  {CONVERSION_FAILED, 2}};
    for (const auto& [facadeResult, dialogResult] : cases) {
        SCOPED_TRACE(facadeResult);
        ModConvDialog& shown = OpenDialog(ConversionKind::kVersion);
        EXPECT_EQ(shown.GetTitle(), "_Version Conversion");
        dialogForm->results = {facadeResult};
        // Row 1 is B after sorting, although the form lists B first. The recorded call has to name
        // B, so the target must be taken from the shown list and not from the form's order.
        shown.TargetList()->SetSelection(1);
        gui_test::SendButtonClick(*shown.ConvertButton());
        EXPECT_FALSE(shown.IsShown());
        EXPECT_EQ(shown.GetReturnCode(), dialogResult);
        // The last value is the force flag: a conversion from this dialog is never forced, while
        // the one from the report is.
        EXPECT_EQ(dialogForm->calls, (std::vector<Call>{{"QV2 Power Module", "T1", "B", false}}));
        gui_test::DeleteTestWindow(dialog);
        // Cleared because each case opens its own dialog, and TearDown would otherwise delete the
        // last one a second time.
        dialog = nullptr;
    }

    ModConvDialog& closed = OpenDialog(ConversionKind::kType);
    gui_test::SendButtonClick(*closed.FindWindow(wxID_CANCEL));
    EXPECT_EQ(closed.GetReturnCode(), 3);
    closed.Show();
    // The Close button has already left a 3 here. Clearing it makes sure that the 3 checked below
    // was set by Esc.
    closed.SetReturnCode(0);
    gui_test::SendCharHook(closed, WXK_ESCAPE);
    EXPECT_FALSE(closed.IsShown());
    EXPECT_EQ(closed.GetReturnCode(), 3);
    EXPECT_TRUE(dialogForm->calls.empty());
}

TEST_F(ConversionDialogsTest, AFormWithoutModulesEndsAtOnceWithNoConversion) {
    dialog = new ModConvDialog(frame, std::make_unique<StandInForm>(ConversionKind::kType));
    // Run shows nothing: an unexpected modal dialog would fail the test.
    EXPECT_EQ(dialog->Run(), 1);
}

TEST_F(ConversionDialogsTest, TheReportShowsEachIssueWithTheIconOfItsKind) {
    // Kinds 0, 1 and 2 have icons of their own. Any other kind, such as the 5 in the last row,
    // gets icon 3, so no issue is left without an image.
    ConvReportDialog& shown = OpenReport(
        ConversionKind::kType, {{0, "CurrentLimit", "100 %", "Set to 90 %"},
                                {1, "BoostCurrent", "60 A", "Depends on the current limit"},
                                {2, "MotorType", "Dual", "Not available"},
                                {5, "Other", "?", "Unknown issue"}});
    EXPECT_TRUE(ConvReportDialog::IsAnyShown());
    EXPECT_EQ(shown.GetTitle(), "_Type Conversion");
    EXPECT_EQ(shown.ModuleText(), "QV2 Power Module");
    EXPECT_EQ(shown.FromText(), "40 A");
    EXPECT_EQ(shown.ToText(), "60 A");
    wxListCtrl& list = *shown.IssueList();
    // The counts are asserted first because the loop and the calls after it address rows and
    // columns directly.
    ASSERT_EQ(list.GetItemCount(), 4);
    ASSERT_EQ(list.GetColumnCount(), 3);
    const std::vector<std::pair<std::string, int>> rows = {
        {"CurrentLimit", 0}, {"BoostCurrent", 1}, {"MotorType", 2}, {"Other", 3}};
    for (int row = 0; row < 4; ++row) {
        wxListItem item;
        item.SetId(row);
        // GetItem fills in only the fields named in the mask; without both flags the text or the
        // image would stay unset.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        ASSERT_TRUE(list.GetItem(item));
        EXPECT_EQ(item.GetText(), rows[static_cast<std::size_t>(row)].first);
        EXPECT_EQ(item.GetImage(), rows[static_cast<std::size_t>(row)].second);
    }
    EXPECT_EQ(list.GetItemText(0, 1), "100 %");
    EXPECT_EQ(list.GetItemText(1, 2), "Depends on the current limit");
    EXPECT_EQ(list.GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount(), 4);
    gui_test::RepaintAndWait(shown);
    gui_test::SaveScreenshot(shown, "ConvReportDialog-type");

    // A double-click on a row finds its parameter in the view.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
    activated.SetEventObject(&list);
    // The event carries the row: index 2 is the third issue, so "MotorType" is the name the search
    // must receive.
    activated.m_itemIndex = 2;
    list.GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ(found, std::vector<std::string>{"MotorType"});
}

// Convert converts anyway; what came of it decides whether the report stays.
TEST_F(ConversionDialogsTest, AForcedConversionHidesTheReportUnlessValuesStillNeedAttention) {
    struct Case {
        CONVERSION_RESULT result;
        wxString box;
        bool staysShown;
        int completions;
    };
    // Only a completed conversion sends the message to the frame, and only remaining value issues
    // keep the report open. The other two results show a box and hide the report.
    const std::vector<Case> cases = {
        {CONVERSION_DONE, "", false, 1},
        {CONVERSION_NOT_OFFERED, "_No type conversions available", false, 0},
        {CONVERSION_VALUES_ISSUE, "", true, 0},
        {CONVERSION_FAILED, "_version conversion fail, check type compatibility", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Cleared for each case, since the frame and its counter live through the whole loop.
        completions = 0;
        ConvReportDialog& shown =
            OpenReport(ConversionKind::kVersion, {{0, "CurrentLimit", "100 %", "Set to 90 %"}});
        EXPECT_EQ(shown.GetTitle(), "_Version Conversion");
        reportForm->results = {c.result};
        // A second pass leaves a different list: the report reads it again.
        reportForm->failures.push_back({1, "BoostCurrent", "60 A", "Adjust"});
        if (c.box.empty()) {
            gui_test::SendButtonClick(*shown.GetDefaultItem());
        } else {
            // The box is modal and would block the test, so the click runs under an expectation
            // that answers it with OK and fails if no box appears.
            wxTEST_DIALOG(gui_test::SendButtonClick(*shown.GetDefaultItem()),
                          gui_test::ExpectBox(c.box, wxID_OK));
        }
        EXPECT_EQ(reportForm->calls,
                  (std::vector<Call>{{"QV2 Power Module", "40 A", "60 A", true}}));
        EXPECT_EQ(shown.IsShown(), c.staysShown);
        EXPECT_EQ(ConvReportDialog::IsAnyShown(), c.staysShown);
        // The report was opened with one issue and a second was added to the form afterwards. Two
        // rows prove that the report read the list again; a report that is hidden keeps its one
        // row.
        EXPECT_EQ(shown.IssueList()->GetItemCount(), c.staysShown ? 2 : 1);
        // The wait gives a message still on its way time to arrive; with 0 expected it is met at
        // once. Running the pending events before the exact comparison then brings in any surplus
        // message.
        gui_test::WaitFor([&] { return completions >= c.completions; });
        gui_test::RunPendingEvents();
        EXPECT_EQ(completions, c.completions);
        gui_test::DeleteTestWindow(report);
        report = nullptr;
    }
}

// One flag for both forms: showing either sets it, hiding either (Close, Esc) clears it.
TEST_F(ConversionDialogsTest, BothReportsShareOneShownFlag) {
    ConvReportDialog& type = OpenReport(ConversionKind::kType, {});
    // Built but not shown yet, and given an empty search function. The flag is true at this point
    // only because of the first report.
    otherReport =
        new ConvReportDialog(frame, std::make_unique<StandInForm>(ConversionKind::kVersion), {});
    EXPECT_TRUE(ConvReportDialog::IsAnyShown());
    // Closing the first report clears the flag for both, as there is one flag and not one for each
    // report.
    gui_test::SendButtonClick(*type.FindWindow(wxID_CANCEL));
    EXPECT_FALSE(type.IsShown());
    EXPECT_FALSE(ConvReportDialog::IsAnyShown());

    otherReport->ShowReport(true);
    EXPECT_TRUE(ConvReportDialog::IsAnyShown());
    gui_test::SendCharHook(*otherReport, WXK_ESCAPE);
    EXPECT_FALSE(otherReport->IsShown());
    EXPECT_FALSE(ConvReportDialog::IsAnyShown());

    // A report destroyed while shown leaves the flag clear for the next window.
    otherReport->ShowReport(true);
    gui_test::DeleteTestWindow(otherReport);
    otherReport = nullptr;
    EXPECT_FALSE(ConvReportDialog::IsAnyShown());
}

} // namespace conversion_dialogs_test
