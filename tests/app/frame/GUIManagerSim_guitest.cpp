#include "frame/GUIManager.h"

#include "frame/VeskStatusBar.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/SimSystem.h"

#include <string>
#include <vector>

namespace gui_manager_sim_test {

// The comms thread posts its notifications to the windows; only the frame hands them to the
// comms manager, which reads the system's information and so comes to know it.
class GUIManagerOnSim : public testing::Test {
protected:
    void SetUp() override {
        // The emulator's port is offered in the engineering mode only.
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
        frame = new GUIManager(facade);
        gui_test::ShowAndWait(*frame);
    }
    void TearDown() override {
        facade.CloseCommPort();
        gui_test::DeleteTestWindow(frame);
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    // The simulator on the emulator socket, its own comms thread never started.
    sim_system::SimSystem sim{sim_system::SimSystemOptions::Tq()};
    KI_OrvProg facade;
    GUIManager* frame = nullptr;
};

TEST_F(GUIManagerOnSim, HandsTheCommsCodesToTheCommsManagerSoTheSystemBecomesKnown) {
    std::vector<std::string> ports;
    ASSERT_TRUE(facade.GetPortList(&ports));
    ASSERT_TRUE(facade.SetCommPort(KP_CommsManager::kEmulatorPortName));
    std::string name;
    EXPECT_TRUE(gui_test::WaitFor([&] { return facade.GetConnectedSystemName(name); }))
        << "the comms manager never learned of the system";
    EXPECT_TRUE(facade.CanRead());
    EXPECT_TRUE(gui_test::WaitFor(
        [&] { return frame->CommsStatusBar()->ShownIconId() == VeskStatusBar::kIconConnected; }));
    gui_test::SaveScreenshot(*frame, "GUIManager-sim-connected");
}

} // namespace gui_manager_sim_test
