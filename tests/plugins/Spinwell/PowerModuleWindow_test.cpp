// The frame of the power module's windows: the module addressed before the window, the master
// after it; a module that cannot be addressed is a warning box and no window.
#include "common/PowerModuleWindow.h"

#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the order of steps around a power module window. The fake protocol, the box handler and
// the window callback write into one list, so comparing that list checks their sequence as well as
// the calls. Module 256 is addressed first, and module 0 at the end whether or not the window
// opened.
class AddressingProtocol : public KS_QVProtocol {
public:
    bool powerModuleAnswers = true;
    // Has to be set before the first SetTalkingModule, which writes through it.
    std::vector<std::string>* calls = nullptr;

    bool SetTalkingModule(std::uint16_t moduleId, int retries) override {
        calls->push_back("address " + std::to_string(moduleId) + " " + std::to_string(retries));
        // Module 0 answers even when the power module does not, so the way back to the master
        // succeeds in both rows.
        return moduleId == 0 || powerModuleAnswers;
    }
};

struct FrameCase {
    bool powerModuleAnswers;
    std::vector<std::string> calls;
};

TEST(PowerModuleWindow, AddressesThePowerModuleAroundTheWindow) {
    const PluginRow row{"Frame Test", false, {}, {}, nullptr};
    const FrameCase cases[] = {
        {true, {"address 256 3", "window", "address 0 3"}},
        {false, {"address 256 3", "box Fail to connect the power module. warning", "address 0 3"}},
    };
    for (const FrameCase& frame : cases) {
        SCOPED_TRACE(frame.powerModuleAnswers);
        std::vector<std::string> calls;
        SetPluginBoxHandlerForTest([&](const wxString& text, const wxString& caption, long style) {
            EXPECT_EQ(caption, "Frame Test");
            EXPECT_EQ(style & (wxOK | wxYES_NO | wxCANCEL), wxOK);
            calls.push_back("box " + text.ToStdString() +
                            ((style & wxICON_WARNING) != 0 ? " warning" : ""));
            return wxID_OK;
        });
        ScriptedTransport line;
        AddressingProtocol protocol;
        protocol.powerModuleAnswers = frame.powerModuleAnswers;
        protocol.calls = &calls;
        PluginContext context{row, line, protocol, protocol};
        RunOnPowerModule(context, [&] { calls.push_back("window"); });
        // The handler holds a reference to this row's list, so it is taken out before the list
        // goes out of scope.
        SetPluginBoxHandlerForTest(nullptr);
        EXPECT_EQ(calls, frame.calls);
    }
}

} // namespace
