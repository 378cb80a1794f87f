// The base every plug-in window derives from: the display name as its title, sizes in dialog
// units, the named face or the desktop's monospaced one, its Close button and Escape ending it
// with the button's id, and timers that stop with the window.
#include "common/PluginDialog.h"

#include "common/PluginRow.h"

#include "support/GuiTest.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace plugin_dialog_test {
namespace {

const PluginRow kRow{"Dialog Base Test", false, {}, {}, nullptr};
constexpr int kCloseId = 2;
constexpr int kTimerId = 77;

class SmallDialog : public PluginDialog {
public:
    explicit SmallDialog(const wxString& title = {}) : PluginDialog(kRow, title) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* text = new wxStaticText(this, 1001, "Line of the controller");
        text->SetFont(PartFont("Lucida Console", 9, true));
        sizer->Add(text, 0, wxALL, 8);
        sizer->Add(new wxButton(this, kCloseId, "Close"), 0, wxALL | wxALIGN_RIGHT, 8);
        sizer->SetMinSize(DialogUnits(120, 40));
        SetSizerAndFit(sizer);
        SetCancelButton(kCloseId);
        AddTimer(kTimerId).Start(5);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { ++ticks; }, kTimerId);
    }
    wxSize Units(int width, int height) const { return DialogUnits(width, height); }
    static wxFont Font(const wxString& face, double points, bool bold) {
        return PartFont(face, points, bold);
    }
    static double Twips(int twips) { return PointsOfTwips(twips); }

    int ticks = 0;
};

// Runs the dialog as ShowModal would show it, waits for its timer, takes the screenshot and
// ends it the way the test says; its answer is the dialog's.
class DriveSmallDialog : public wxExpectModalBase<SmallDialog, DriveSmallDialog> {
public:
    DriveSmallDialog(std::function<void(SmallDialog&)> end, const char* screenshot)
        : m_end(std::move(end)), m_screenshot(screenshot) {}

protected:
    int OnInvoked(SmallDialog* dialog) const override {
        dialog->Show();
        gui_test::ShowAndWait(*dialog);
        EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->ticks > 0; })) << "no timer";
        if (m_screenshot != nullptr) {
            gui_test::SaveScreenshot(*dialog, m_screenshot);
        }
        m_end(*dialog);
        EXPECT_FALSE(dialog->IsShown());
        return dialog->GetReturnCode();
    }
    wxString GetDefaultDescription() const override { return "the plug-in dialog"; }

private:
    std::function<void(SmallDialog&)> m_end;
    const char* m_screenshot;
};

TEST(PluginDialogBase, IsTitledSizedAndEndedAsThePluginsWindowsNeed) {
    wxWindow* const parent = ParentWindow();
    SmallDialog dialog;
    EXPECT_EQ(dialog.GetTitle(), "Dialog Base Test");
    EXPECT_EQ(dialog.GetParent(), parent);
    EXPECT_EQ(dialog.Units(120, 40), dialog.ConvertDialogToPixels(wxSize(120, 40)));
    EXPECT_GE(dialog.GetClientSize().GetWidth(), dialog.Units(120, 40).GetWidth());
    EXPECT_EQ(SmallDialog(" Own ").GetTitle(), " Own ");

    int answer = 0;
    wxTEST_DIALOG(answer = dialog.ShowModal(),
                  DriveSmallDialog([](SmallDialog& d) { gui_test::SendCharHook(d, WXK_ESCAPE); },
                                   "plugin-dialog-base"));
    EXPECT_EQ(answer, kCloseId) << "Escape";
    wxTEST_DIALOG(
        answer = dialog.ShowModal(),
        DriveSmallDialog([](SmallDialog& d) { gui_test::SendButtonClick(*d.FindWindow(kCloseId)); },
                         nullptr));
    EXPECT_EQ(answer, kCloseId) << "the Close button";
}

// Destroyed with its timer running: the timer stops first, and nothing fires afterwards into
// the half-destroyed window (the sanitizers would see it).
TEST(PluginDialogBase, StopsItsTimersWhenDestroyed) {
    auto* dialog = new SmallDialog;
    dialog->Show();
    ASSERT_TRUE(gui_test::WaitFor([&] { return dialog->ticks > 0; }));
    gui_test::DeleteTestWindow(dialog);
    for (int i = 0; i < 5; ++i) {
        wxMilliSleep(10);
        gui_test::RunPendingEvents();
    }
}

TEST(PluginDialogBase, UsesTheNamedFaceWhereTheSystemHasItElseTheMonospacedOne) {
    const wxFont missing = SmallDialog::Font("No Such Face At All", 9.5, true);
    EXPECT_TRUE(missing.IsFixedWidth()) << missing.GetFaceName();
    EXPECT_DOUBLE_EQ(missing.GetFractionalPointSize(), 9.5);
    EXPECT_EQ(missing.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_DOUBLE_EQ(SmallDialog::Twips(190), 9.5);

    const wxArrayString faces = wxFontEnumerator::GetFacenames();
    ASSERT_FALSE(faces.empty());
    const wxFont present = SmallDialog::Font(faces[0], 12, false);
    EXPECT_EQ(present.GetFaceName(), faces[0]);
    EXPECT_EQ(present.GetWeight(), wxFONTWEIGHT_NORMAL);
}

} // namespace
} // namespace plugin_dialog_test
