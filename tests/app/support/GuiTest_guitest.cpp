// The window-test harness itself: what it promises a window test, shown on real windows.
#include "support/GuiTest.h"
#include "support/OwnFolders.h"

#include "ui/MessageBox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstdlib>
#include <string>

namespace {

// A dialog laid out by the house rules: a text field, then OK (the default) and Cancel.
class SmallDialog : public wxDialog {
public:
    SmallDialog() : wxDialog(nullptr, wxID_ANY, "small") {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_text = new wxTextCtrl(this, wxID_ANY);
        sizer->Add(m_text, wxSizerFlags().Expand().Border());
        // With no wxNO_DEFAULT flag, wx makes OK the default button and gives it the focus, so a
        // test that types must first move the focus to the field.
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border());
        SetSizerAndFit(sizer);
        // Button events climb from OK and Cancel to the dialog, so one handler sees both. Skip
        // passes the event on to wxDialog's own handler, which closes the dialog; without it the
        // dialog would stay open.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            m_pressed = event.GetId();
            event.Skip();
        });
    }
    wxTextCtrl& Text() { return *m_text; }
    // The button pressed last, or the one Esc stands for.
    int Pressed() const { return m_pressed; }

private:
    wxTextCtrl* m_text;
    // Stays wxID_NONE until a button event arrives, so a key that pressed nothing cannot pass for
    // OK or Cancel.
    int m_pressed = wxID_NONE;
};

} // namespace

// Whatever session bus and settings store the run's caller had, the toolkit meets no bus (not
// the caller's, nor one it would launch), and what it stores, a file chooser's last folder and
// view, stays in the process's memory. Run again by CTest with a caller's bus and store set
// (GuiHarness.CallersBus).
TEST(GuiHarness, TheToolkitReachesNoSessionBusAndKeepsItsSettingsInMemory) {
    // Both variables are asserted before use, since a std::string must not be built from a null
    // pointer.
    const char* own = std::getenv(own_folders::kVariable);
    ASSERT_NE(own, nullptr);
    const char* address = std::getenv(own_folders::kSessionBusVariable);
    ASSERT_NE(address, nullptr) << "without an address GLib looks for a bus, and may launch one";
    EXPECT_EQ(std::string(address),
              std::string("unix:path=") + own + "/" + own_folders::kNoSessionBus);

    // GLib wants the error pointer null on entry. The expected outcome is a null bus with the
    // error filled in, which g_clear_error frees below; it does nothing if no error was set.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_EQ(bus, nullptr) << "a session bus answered at " << address;
    if (bus != nullptr) {
        g_object_unref(bus);
    }
    g_clear_error(&error);

    // g_settings_new aborts the whole process when a schema is not installed, so the schema is
    // looked up first and its absence fails just this test. The lookup returns a reference of its
    // own, dropped as soon as the check is done.
    GSettingsSchema* schema = g_settings_schema_source_lookup(
        g_settings_schema_source_get_default(), "org.gtk.Settings.FileChooser", TRUE);
    ASSERT_NE(schema, nullptr) << "the toolkit's file chooser settings are not installed";
    g_settings_schema_unref(schema);
    GSettings* fileChooser = g_settings_new("org.gtk.Settings.FileChooser");
    GSettingsBackend* backend = nullptr;
    // g_object_get hands out a new reference to the backend, so it is released separately from the
    // settings object.
    g_object_get(fileChooser, "backend", &backend, nullptr);
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend");
    g_object_unref(backend);
    g_object_unref(fileChooser);
}

TEST(GuiHarness, AWxAssertionFailsTheRunningTestWithWxsMessage) {
    // Passes only if the statement adds exactly one non-fatal failure containing this text. The
    // assert handler installed in main turns the wx assertion into that failure, message included.
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("the harness's own assertion"),
                            "the harness's own assertion");
}

TEST(GuiHarness, AScriptedAnswerGoesToTheBoxWithTheExpectedText) {
    // Starts at a value that is not wxID_NO, so the check below fails if the scripted answer never
    // comes back.
    int answer = 0;
    // The expectation is asked before the hook that refuses unexpected dialogs, because wx asks
    // the hook registered last first. ExpectBox compares the message and returns its answer in
    // place of a shown box.
    wxTEST_DIALOG(answer = ShowMessageBox("Continue?", wxYES_NO | wxICON_QUESTION),
                  gui_test::ExpectBox("Continue?", wxID_NO));
    EXPECT_EQ(answer, wxID_NO);
}

TEST(GuiHarness, ABoxNoTestExpectedFailsTheTestInsteadOfWaitingForAPerson) {
    // With no wxTEST_DIALOG around it and no LetDialogsThrough alive, the call reaches
    // RefuseUnexpectedDialogs, which reports the box's text as a failure and returns wxID_CANCEL
    // without opening it.
    EXPECT_NONFATAL_FAILURE(ShowMessageBox("Nobody expects this box."), "Nobody expects this box.");
}

TEST(GuiHarness, EscapeSentToADialogCancelsIt) {
    auto* dialog = new SmallDialog;
    gui_test::ShowAndWait(*dialog);
    // The event is handled within this call, so the checks need no wait. wxDialog answers Esc by
    // pressing its Cancel button, and that press is what the dialog's handler records.
    gui_test::SendCharHook(*dialog, WXK_ESCAPE);
    EXPECT_EQ(dialog->Pressed(), wxID_CANCEL);
    EXPECT_FALSE(dialog->IsShown());
    // The dialog was shown modelessly, so cancelling only hid it; it can still be queried above
    // and must be deleted here.
    gui_test::DeleteTestWindow(dialog);
}

TEST(GuiHarness, KeysTypedThroughTheXServerReachTheFocusedFieldAndEnterPressesTheDefault) {
    auto* dialog = new SmallDialog;
    gui_test::ShowAndWait(*dialog);
    ASSERT_TRUE(gui_test::WaitForFocus(dialog->Text()));

    wxUIActionSimulator keyboard;
    keyboard.Text("abc");
    // The keys go out to the X server and come back as events, so the field fills only while the
    // event loop runs.
    EXPECT_TRUE(gui_test::WaitFor([&] { return dialog->Text().GetValue() == "abc"; }))
        << "the field holds \"" << dialog->Text().GetValue().utf8_string() << '"';
    gui_test::SaveScreenshot(*dialog, "SmallDialog");
    // GTK itself turns Enter in the field into a press of the default button.
    keyboard.Char(WXK_RETURN);
    // The dialog's handler stores the id before the skipped event closes the dialog, so once it is
    // hidden Pressed is already set.
    EXPECT_TRUE(gui_test::WaitFor([&] { return !dialog->IsShown(); }));
    EXPECT_EQ(dialog->Pressed(), wxID_OK);
    gui_test::DeleteTestWindow(dialog);
}

TEST(GuiHarness, EachScreenshotShowsTheWindowAsItIsThen) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "colours", wxDefaultPosition, wxSize(120, 80));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(*wxRED);
    gui_test::ShowAndWait(*frame);
    // The colour in the middle of a screenshot of the frame, once the screen shows colour.
    const auto shows = [&](const wxColour& colour, const std::string& name) {
        // Each try takes a new screenshot over the same file, since a repaint may not have reached
        // the screen yet. A picture that does not load counts as not yet, until the wait's limit.
        // The point (60, 40) is the middle of the 120 by 80 frame.
        return gui_test::WaitFor([&] {
            wxImage shot;
            shot.LoadFile(gui_test::SaveScreenshot(*frame, name).string(), wxBITMAP_TYPE_PNG);
            return shot.IsOk() && wxColour(shot.GetRed(60, 40), shot.GetGreen(60, 40),
                                           shot.GetBlue(60, 40)) == colour;
        });
    };
    EXPECT_TRUE(shows(*wxRED, "Harness-Red"));
    panel->SetBackgroundColour(*wxBLUE);
    // Refresh only queues the repaint; the retries in the next check wait for it.
    panel->Refresh();
    EXPECT_TRUE(shows(*wxBLUE, "Harness-Blue")) << "a later screenshot repeated the first one";
    gui_test::DeleteTestWindow(frame);
}

// A frame's screenshot holds its menu bar and tool bar above the client area, and the client area
// down to the bottom edge.
TEST(GuiHarness, AFramesScreenshotHoldsItsMenuBarAndToolBar) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "furniture", wxDefaultPosition, wxSize(200, 160));
    auto* menus = new wxMenuBar;
    menus->Append(new wxMenu, "&Menu");
    frame->SetMenuBar(menus);
    wxToolBar* tools = frame->CreateToolBar();
    tools->AddTool(wxID_OPEN, "open", wxBitmap(24, 24));
    // Tools added to a tool bar appear only after Realize.
    tools->Realize();
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(*wxRED);
    gui_test::ShowAndWait(*frame);
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(gui_test::SaveScreenshot(*frame, "Harness-Furniture").string(),
                              wxBITMAP_TYPE_PNG));
    const auto colourAt = [&](int y) {
        return wxColour(shot.GetRed(100, y), shot.GetGreen(100, y), shot.GetBlue(100, y));
    };
    // The height of the bars, as the panel's distance from the frame's top edge. If it is 60, the
    // sample at y = 30 falls in the bars; a picture of the client area alone would be red there.
    const int panelTop = panel->GetScreenPosition().y - frame->GetScreenPosition().y;
    ASSERT_GT(panelTop, 10);
    EXPECT_NE(colourAt(panelTop / 2), *wxRED) << "no menu bar or tool bar above the client area";
    // Three rows up from the picture's height, so y = 157 in one 160 high, which keeps clear of
    // the very edge.
    EXPECT_EQ(colourAt(shot.GetHeight() - 3), *wxRED) << "the bottom is not the client area";
    gui_test::DeleteTestWindow(frame);
}

TEST(GuiHarness, EachScreenshotShowsWhatTheWindowShowsThen) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "colours");
    auto* panel = new wxPanel(frame);
    frame->SetClientSize(200, 100);
    const auto colourInTheMiddle = [frame](const char* name) {
        wxImage picture;
        EXPECT_TRUE(
            picture.LoadFile(gui_test::SaveScreenshot(*frame, name).string(), wxBITMAP_TYPE_PNG));
        // Taken from the picture's real size: one of 200 by 100 is sampled at (100, 50).
        const wxPoint middle(picture.GetWidth() / 2, picture.GetHeight() / 2);
        return wxColour(picture.GetRed(middle.x, middle.y), picture.GetGreen(middle.x, middle.y),
                        picture.GetBlue(middle.x, middle.y))
            .GetAsString(wxC2S_HTML_SYNTAX)
            .utf8_string();
    };
    panel->SetBackgroundColour(*wxRED);
    gui_test::ShowAndWait(*frame);
    EXPECT_EQ(colourInTheMiddle("ColoursRed"), "#FF0000");

    panel->SetBackgroundColour(*wxBLUE);
    // Waits on the panel, not the frame, because the paint event awaited is that of the window
    // passed in, and the panel is what changed. The screenshot after it is taken once, without
    // retries.
    gui_test::RepaintAndWait(*panel);
    EXPECT_EQ(colourInTheMiddle("ColoursBlue"), "#0000FF") << "not the first screenshot again";
    gui_test::DeleteTestWindow(frame);
}

// Every picture shows the window as it is at that moment, its bars included.
TEST(GuiHarness, EachPictureShowsTheWindowAsItIsNowWithItsBars) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pictures");
    auto* panel = new wxPanel(frame);
    auto* menus = new wxMenuBar;
    menus->Append(new wxMenu, "&File");
    frame->SetMenuBar(menus);
    frame->CreateToolBar()->AddTool(wxID_OPEN, "Open", wxBitmap(16, 16));
    frame->GetToolBar()->Realize();
    frame->CreateStatusBar()->SetBackgroundColour(*wxBLUE);
    gui_test::ShowAndWait(*frame);
    // Screen positions become picture positions by subtracting the frame's corner, which is the
    // picture's origin. A panel 60 below that corner is sampled at (5, 65). The window must be
    // shown first, so that the layout is settled.
    const wxPoint inPanel = panel->GetScreenPosition() - frame->GetScreenPosition() + wxPoint(5, 5);
    const wxWindow& bar = *frame->GetStatusBar();
    const wxPoint inBar = bar.GetScreenPosition() - frame->GetScreenPosition() + wxPoint(5, 5);
    // Right of the one menu, where the bar shows only its background.
    const wxPoint inMenus = menus->GetScreenPosition() - frame->GetScreenPosition() +
                            wxPoint(menus->GetSize().x - 5, 5);
    const auto colourAt = [](const wxImage& picture, wxPoint at) {
        return wxColour(picture.GetRed(at.x, at.y), picture.GetGreen(at.x, at.y),
                        picture.GetBlue(at.x, at.y))
            .GetAsString(wxC2S_HTML_SYNTAX)
            .utf8_string();
    };
    // Red comes back after green, so a return to an earlier colour is checked as well as a change
    // to a new one.
    for (const wxColour& colour : {*wxRED, *wxGREEN, *wxRED}) {
        const std::string expected = colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
        SCOPED_TRACE(expected);
        panel->SetBackgroundColour(colour);
        panel->Refresh();
        // Polls the screen without writing files until the new colour shows; the saved picture
        // taken next must then agree at the first attempt.
        EXPECT_TRUE(gui_test::WaitFor(
            [&] { return colourAt(gui_test::ShownPicture(*frame), inPanel) == expected; }));
        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(gui_test::SaveScreenshot(*frame, "Pictures").string(),
                                   wxBITMAP_TYPE_PNG));
        EXPECT_EQ(colourAt(saved, inPanel), expected);
        // The status bar's colour is set once and must stay the same while the panel's changes.
        EXPECT_EQ(colourAt(saved, inBar), "#0000FF");
        // The theme picks the menu bar's colour, so the check only rules out black.
        EXPECT_NE(colourAt(saved, inMenus), "#000000") << "the menu bar is missing";
    }
    gui_test::DeleteTestWindow(frame);
}
