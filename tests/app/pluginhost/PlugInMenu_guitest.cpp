// The plug-ins in the main window: their sub-menu at the end of the Tools menu, and a chosen
// item running its plug-in with the port released and taken back.
#include "pluginhost/PlugInManager.h"

#include "PlugInFolder.h"
#include "base/VeskUserPrefs.h"
#include "frame/GUIManager.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"
#include "views/Surface.h"

#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/SimSystem.h"

#include "common/plugin_api.h"
#include "fixtures/plugins/RecordingPlugIn.h"

#include <wx/menu.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plugin_menu_test {
namespace {

int WxId(std::uint32_t commandId) {
    return command_ids::WxIdOf(commandId).value();
}

wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

// The Tools menu's last item when it is a sub-menu; null otherwise.
wxMenuItem* PlugInItem(GUIManager& frame) {
    wxMenu* tools = frame.GetMenuBar()->GetMenu(1);
    const wxMenuItemList& items = tools->GetMenuItems();
    return !items.empty() && items.back()->IsSubMenu() ? items.back() : nullptr;
}

// The sub-menu's items as (command id, label).
std::vector<std::pair<std::uint32_t, std::string>> ItemsOf(const wxMenu& menu) {
    std::vector<std::pair<std::uint32_t, std::string>> items;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        items.emplace_back(command_ids::CommandIdOf(item->GetId()).value_or(0),
                           item->GetItemLabelText().ToStdString());
    }
    return items;
}

class PlugInMenu : public testing::Test {
protected:
    void TearDown() override {
        if (frame != nullptr) {
            gui_test::DeleteTestWindow(frame);
        }
        facade->CloseCommPort();
        plugIns.reset();
        facade.reset();
        sim.reset();
    }
    // The simulator's sample database must be in place before the facade is made.
    void StartSimulator() {
        facade.reset();
        sim = std::make_unique<sim_system::SimSystem>(sim_system::SimSystemOptions::Tq());
        facade = std::make_unique<KI_OrvProg>();
    }
    GUIManager& OpenFrame() {
        frame = new GUIManager(*facade);
        gui_test::ShowAndWait(*frame);
        return *frame;
    }

    PlugInFolder folder;
    std::unique_ptr<sim_system::SimSystem> sim;
    std::unique_ptr<KI_OrvProg> facade = std::make_unique<KI_OrvProg>();
    std::unique_ptr<PlugInManager> plugIns;
    GUIManager* frame = nullptr;
};

TEST_F(PlugInMenu, OffersTheKeptPlugInsUnderTheirSubMenuInByteOrder) {
    folder.AddEveryCase();
    plugIns = std::make_unique<PlugInManager>(folder.Path(), *facade);
    GUIManager& window = OpenFrame();

    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {0xB000, "Zeta Tool"}, {0xB001, "Alpha tool with a name longer than the "}};
    wxMenuItem* item = PlugInItem(window);
    ASSERT_NE(item, nullptr) << "no plug-in sub-menu";
    EXPECT_EQ(item->GetItemLabel(), Text(15));
    const wxMenuItemList& tools = window.GetMenuBar()->GetMenu(1)->GetMenuItems();
    ASSERT_GE(tools.size(), 2U);
    EXPECT_TRUE((*std::prev(tools.end(), 2))->IsSeparator());
    EXPECT_EQ(ItemsOf(*item->GetSubMenu()), expected);
    for (const auto& [commandId, label] : expected) {
        EXPECT_TRUE(window.IsCommandEnabled(commandId)) << label;
    }

    // Opened as a user would: F10 opens the first menu and Right the Tools menu; the pointer
    // resting on the last item, the plug-ins' (where the screenshot of the open Tools menu shows
    // it), opens the sub-menu.
    ASSERT_TRUE(gui_test::WaitForFocus(*window.ProgramView()));
    wxUIActionSimulator input;
    for (const int key : {WXK_F10, WXK_RIGHT}) {
        input.Char(key);
        gui_test::RunPendingEvents();
    }
    const wxPoint plugInsItem = window.GetScreenRect().GetTopLeft() + wxPoint(150, 318);
    for (int step = 0; step < 10; ++step) {
        input.MouseMove(plugInsItem + wxPoint(step, 0));
        wxMilliSleep(50);
        gui_test::RunPendingEvents();
    }
    gui_test::SaveScreenshot(window, "PlugInMenu-open");
    for (int i = 0; i < 3; ++i) {
        input.Char(WXK_ESCAPE);
        gui_test::RunPendingEvents();
    }

    // A rebuilt menu (another mode, another language) gives each plug-in its id again.
    window.ApplyGUIMode();
    item = PlugInItem(window);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ItemsOf(*item->GetSubMenu()), expected);
}

TEST_F(PlugInMenu, WithoutPlugInsTheToolsMenuEndsAsTheModeBuiltIt) {
    plugIns = std::make_unique<PlugInManager>(folder.Path(), *facade);
    GUIManager& window = OpenFrame();
    EXPECT_EQ(PlugInItem(window), nullptr);
    const wxMenuItemList& tools = window.GetMenuBar()->GetMenu(1)->GetMenuItems();
    ASSERT_FALSE(tools.empty());
    EXPECT_FALSE(tools.back()->IsSeparator());
}

TEST_F(PlugInMenu, TheItemRunsItsPlugInWhileThePortIsReleasedAndReopensIt) {
    StartSimulator();
    const std::string path = folder.Add("recording", "recording.o6p");
    plugIns = std::make_unique<PlugInManager>(folder.Path(), *facade);
    ASSERT_EQ(plugIns->Count(), 1U);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto reset = reinterpret_cast<RecordingResetFn>(dlsym(library, "RecordingReset"));
    auto calls = reinterpret_cast<RecordingCallsFn>(dlsym(library, "RecordingCalls"));
    ASSERT_TRUE(reset != nullptr && calls != nullptr);
    reset(O6P_ACCEPTED);

    // The emulator's port is offered in the engineering mode only.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
    const std::string previousPort = VeskUserPrefs::Instance()->comPortCurrent;
    VeskUserPrefs::Instance()->comPortCurrent = KP_CommsManager::kEmulatorPortName;
    GUIManager& window = OpenFrame();
    std::vector<std::string> ports;
    facade->GetPortList(&ports);
    ASSERT_TRUE(facade->SetCommPort(KP_CommsManager::kEmulatorPortName));
    std::string name;
    ASSERT_TRUE(gui_test::WaitFor([&] { return facade->GetConnectedSystemName(name); }));

    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    gui_test::SendMenuCommand(window, WxId(0xB000));
    EXPECT_EQ(calls()->executeCalls, 1);
    EXPECT_STREQ(calls()->port, "SIM");
    EXPECT_FALSE(facade->GetConnectedSystemName(name)) << "the system was forgotten with the port";
    EXPECT_TRUE(gui_test::WaitFor([&] { return facade->GetConnectedSystemName(name); }))
        << "the port was not reopened";
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" : Plug in executed") != std::string::npos;
    })) << testing::PrintToString(lines);

    // An id no plug-in took runs nothing.
    gui_test::SendMenuCommand(window, WxId(0xB001));
    EXPECT_EQ(calls()->preExecuteCalls, 1);

    facade->CloseCommPort();
    VeskUserPrefs::Instance()->comPortCurrent = previousPort;
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    dlclose(library);
}

} // namespace
} // namespace plugin_menu_test
