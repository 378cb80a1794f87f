#include "shell/App.h"

#include "shell/GUIManager.h"
#include "shell/VeskStatusBar.h"
#include "shell/base/VeskUserPrefs.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/SimSystem.h"

#include <string>

namespace app_start_up_test {

// The window tests run inside a class derived from the program's application class.
App& TheApp() { return static_cast<App&>(*wxTheApp); }

// The program's own start-up, in this test's own folders: it makes the facade, chooses the
// preferred port and shows the main window. Closing the window ends the test as it ends the
// program.
class AppStartUp : public testing::Test {
protected:
    void TearDown() override { CloseProgram(); }

    // What exit does: the window closes and the port with it, so the connected system gives
    // back the module definitions it borrowed.
    static void CloseProgram() {
        if (GUIManager* frame = MainWindow()) {
            frame->Close();
            EXPECT_TRUE(gui_test::WaitFor([] { return MainWindow() == nullptr; }));
        }
        if (KI_OrvProg* facade = TheApp().Facade()) {
            facade->CloseCommPort();
        }
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    static GUIManager* MainWindow() {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* frame = dynamic_cast<GUIManager*>(window);
                frame != nullptr && !frame->IsBeingDeleted()) {
                return frame;
            }
        }
        return nullptr;
    }
};

TEST_F(AppStartUp, ShowsTheMainWindowAfterReportingAPortThatIsNotThere) {
    VeskUserPrefs::Instance()->comPortCurrent = "COM200";
    bool started = false;
    wxTEST_DIALOG(started = TheApp().App::OnInit(),
                  gui_test::ExpectBox("COM200_Port not available", wxID_OK));
    EXPECT_TRUE(started);
    ASSERT_NE(TheApp().Facade(), nullptr);
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TheApp().GetTopWindow(), frame);
    gui_test::ShowAndWait(*frame);
    EXPECT_EQ(frame->GetTitle(), "_Orvane Enhanced Dealer (Std)");
    gui_test::SaveScreenshot(*frame, "Orvane6-started");
}

// What a user does to see the window follow a controller system: the data folder holding the
// module database, and the simulator's port as the preferred one.
TEST_F(AppStartUp, FindsTheSystemOnThePreferredPortWithTheModuleDatabaseOfTheDataFolder) {
    sim_system::SimSystem sim(sim_system::SimSystemOptions::Tq());
    // The emulator's port is offered in the engineering mode only.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
    VeskUserPrefs* prefs = VeskUserPrefs::Instance();
    prefs->sharedDataDirectory = KVT_TEST_DATA_DIR;
    prefs->comPortCurrent = KP_CommsManager::kEmulatorPortName;
    ASSERT_TRUE(TheApp().App::OnInit());
    GUIManager* frame = MainWindow();
    ASSERT_NE(frame, nullptr);
    std::string name;
    EXPECT_TRUE(gui_test::WaitFor([&] { return TheApp().Facade()->GetConnectedSystemName(name); }));
    EXPECT_TRUE(gui_test::WaitFor(
        [&] { return frame->CommsStatusBar()->ShownIconId() == VeskStatusBar::kIconConnected; }));
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, "Orvane6-on-the-simulator");
    // Before the simulator's sample database is taken out of the module database again.
    CloseProgram();
}

} // namespace app_start_up_test
