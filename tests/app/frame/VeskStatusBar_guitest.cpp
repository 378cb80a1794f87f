// The status bar on a frame, fed as the comms thread feeds it: through the facade's own
// registrations, and end to end against the controller simulator on the port "SIM".
#include "frame/VeskStatusBar.h"

#include "base/VeskUserPrefs.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "core/program/connection/CommsManagerTest.h"
#include "facade/KI_OrvProg.h"
#include "frame/StatusIcons.h"
#include "support/GuiTest.h"
#include "support/SampleDatabaseScope.h"
#include "support/SimSystem.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace status_bar_test {

// A facade whose comms thread posts what a test asks, to the windows registered with it.
class StatusBarFacade : public KI_OrvProg {
public:
    StatusBarFacade() {
        // A loaded test machine may take longer than a technician would wait to suspend it.
        CommsThread().SetSuspendWaitMs(sim_system::kWaitMs);
    }
    void PostStatus(const char* text, WParam number) {
        CommsThread().Context().PostStatus(text, number);
    }
    void Notify(std::uint32_t code) { CommsThread().Context().m_observers.Notify(code, 0); }
};

// The main frame's part in the link: every comms notification it receives goes to the facade
// first, which is what makes the connected system known.
class HandingFrame : public wxFrame {
public:
    explicit HandingFrame(KI_OrvProg& facade)
        : wxFrame(nullptr, wxID_ANY, "status bar"), m_facade(facade), m_messages(*this) {
        Bind(EVT_WINDOW_MESSAGE, &HandingFrame::OnWindowMessage, this);
        m_facade.RegisterCommsObserver(m_messages.Handle(),
                                       registered_messages::Register().commsThread);
    }
    ~HandingFrame() override { m_facade.UnregisterCommsObserver(m_messages.Handle()); }

    // The codes in the order the frame handed them over, progress left out.
    const std::vector<WParam>& Codes() const { return m_codes; }

private:
    void OnWindowMessage(wxThreadEvent& event) {
        const WindowMessage message = MessageOf(event);
        if (message.message != registered_messages::Register().commsThread) {
            return;
        }
        if (message.wParam != eCommsProgress) {
            m_codes.push_back(message.wParam);
        }
        m_facade.OnCommsMessage(static_cast<unsigned int>(message.wParam),
                                static_cast<long>(message.lParam));
    }

    KI_OrvProg& m_facade;
    WxMessageTarget m_messages;
    std::vector<WParam> m_codes;
};

wxWindow* StateIcon(VeskStatusBar& bar) {
    return bar.FindWindow(VeskStatusBar::kIconWindowName);
}

// A point of the lamp clear of its highlight, also when the picture lands a pixel off.
const wxPoint kLampPoint(11, 12);

// As "#RRGGBB", so a failure shows the colours.
std::string PixelOf(const wxImage& image, wxPoint at) {
    if (!wxRect(image.GetSize()).Contains(at)) {
        return "outside the picture";
    }
    const wxColour colour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y),
                          image.GetBlue(at.x, at.y));
    return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

std::string LampOf(int iconId, const wxColour& background) {
    return PixelOf(status_icons::Draw(iconId, background).ConvertToImage(), kLampPoint);
}

// The colour the frame shows now at the lamp of the bar's state icon, centred in its window.
std::string ShownLamp(wxFrame& frame, VeskStatusBar& bar) {
    const wxRect place = StateIcon(bar)->GetScreenRect();
    const wxPoint at = place.GetPosition() - frame.GetScreenPosition() + kLampPoint +
                       wxPoint((place.width - status_icons::kWidth) / 2,
                               (place.height - status_icons::kHeight) / 2);
    return PixelOf(gui_test::ShownPicture(frame), at);
}

// Waits until the frame shows the lamp of the icon, then saves what it shows.
void ExpectLampShown(int iconId, wxFrame& frame, VeskStatusBar& bar, const std::string& name) {
    const std::string lamp = LampOf(iconId, bar.GetBackgroundColour());
    EXPECT_TRUE(gui_test::WaitFor([&] { return ShownLamp(frame, bar) == lamp; }))
        << "icon " << iconId << ": the frame shows " << ShownLamp(frame, bar) << " for " << lamp;
    gui_test::SaveScreenshot(frame, name);
}

// Puts the bar on the frame and shows the frame, as wide as a main frame may well be.
VeskStatusBar* ShowWithBar(wxFrame& frame, KI_OrvProg& facade) {
    VeskStatusBar* bar = VeskStatusBar::Create(frame, facade);
    frame.SetClientSize(frame.ConvertDialogToPixels(wxSize(400, 40)));
    gui_test::ShowAndWait(frame);
    return bar;
}

// A plain frame with the bar; the comms thread's posts come from the test.
class VeskStatusBarTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "status bar");
        m_bar = ShowWithBar(*m_frame, m_facade);
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override { gui_test::DeleteTestWindow(m_frame); }

    wxString StatusText() const { return m_bar->GetStatusText(1); }
    // Posts a marker after whatever the test posted, and waits until the bar shows it: by then
    // the bar has handled everything posted before it, in order.
    bool Settled(int step) {
        m_facade.PostStatus("Step %d", static_cast<WParam>(step));
        return gui_test::WaitFor([&] { return StatusText() == wxString::Format("Step %d", step); });
    }

    StatusBarFacade m_facade;
    wxFrame* m_frame = nullptr;
    VeskStatusBar* m_bar = nullptr;
};

TEST_F(VeskStatusBarTest, EachCommsCodeShowsTheIconOfTheStateItLeadsTo) {
    struct Step {
        std::uint32_t code;
        int icon;
    };
    // From the bar's first state (no system), each code in turn; codes of no state change
    // nothing.
    const std::vector<Step> steps = {
        {eCommsInfoReadStarted, 164}, {eCommsInfoReadDone, 165},   {eCommsScanFinished, 165},
        {eCommsProgramReadDone, 165}, {eCommsInfoReadFailed, 163}, {eCommsLoggedOnMaster, 164},
        {eCommsStopped, 163},         {eCommsLogonComplete, 164},  {eCommsNoSystem, 163},
        {eCommsProgress, 163},
    };
    EXPECT_EQ(m_bar->ShownIconId(), 163) << "before any code";
    ExpectLampShown(163, *m_frame, *m_bar, "VeskStatusBar-icon-163");
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code));
        m_facade.Notify(s.code);
        ASSERT_TRUE(Settled(++step));
        EXPECT_EQ(m_bar->ShownIconId(), s.icon);
        if (s.code == eCommsInfoReadStarted || s.code == eCommsInfoReadDone) {
            ExpectLampShown(s.icon, *m_frame, *m_bar,
                            "VeskStatusBar-icon-" + std::to_string(s.icon));
        }
    }
}

TEST_F(VeskStatusBarTest, AStatusTextIsShownWithOnlyItsNumberFilledIn) {
    struct Case {
        const char* text;
        WParam number;
        const char* shown;
    };
    // The texts outlive their handling, as the comms thread's own do.
    static const Case cases[] = {
        {"No system connected.", 12, "No system connected."},
        {"Found module 0x%04X", 0x0800, "Found module 0x0800"},
        {"Power Cycle in %d secends", 5, "Power Cycle in 5 secends"},
        {"%d%% done", 40, "40% done"},
        // A text directive has nothing to be filled from: it is shown as it stands.
        {"%s", 0x41, "%s"},
        {"%s and %s, then %d", 7, "%s and %s, then 7"},
        {"%d then %d", 3, "3 then %d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_facade.PostStatus(c.text, c.number);
        EXPECT_TRUE(gui_test::WaitFor([&] { return StatusText() == c.shown; }))
            << "shown: " << StatusText().utf8_string();
        if (std::string(c.text) == "%s and %s, then %d") {
            gui_test::SaveScreenshot(*m_frame, "VeskStatusBar-status-text");
        }
    }
}

TEST_F(VeskStatusBarTest, FieldsAreAsWideAsTheirBlanksAndTheIconStaysInItsField) {
    const auto blanks = [&](int count) { return m_bar->GetTextExtent(wxString(' ', count)).x; };
    ASSERT_EQ(m_bar->GetFieldsCount(), 4);
    EXPECT_EQ(m_bar->GetStatusWidth(0), -1) << "the help field takes only what is left";
    EXPECT_EQ(m_bar->GetStatusWidth(1), blanks(78));
    EXPECT_EQ(m_bar->GetStatusWidth(2), blanks(13));
    EXPECT_EQ(m_bar->GetStatusWidth(3), blanks(18));
    const int styles[] = {wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_FLAT};
    for (int field = 0; field < 4; ++field) {
        EXPECT_EQ(m_bar->GetStatusStyle(field), styles[field]) << "field " << field;
    }

    wxWindow* icon = StateIcon(*m_bar);
    ASSERT_NE(icon, nullptr);
    const int fixed = blanks(78) + blanks(13) + blanks(18);
    for (const int width : {fixed + 300, fixed + 40, fixed - 40}) {
        SCOPED_TRACE(width);
        m_frame->SetClientSize(width, m_frame->GetClientSize().y);
        wxRect field;
        EXPECT_TRUE(gui_test::WaitFor([&] {
            return m_bar->GetSize().x == width && m_bar->GetFieldRect(3, field) &&
                   icon->GetRect() == field;
        })) << "icon at "
            << icon->GetRect().x << ", field at " << field.x;
        EXPECT_GE(field.height, status_icons::kHeight) << "the picture is cut";
    }
}

TEST_F(VeskStatusBarTest, ThePortFieldFollowsTheChosenPort) {
    VeskUserPrefs& prefs = *VeskUserPrefs::Instance();
    EXPECT_EQ(m_bar->GetStatusText(2), wxString(prefs.comPortCurrent));
    prefs.comPortCurrent = "SIM";
    EXPECT_TRUE(gui_test::WaitFor([&] { return m_bar->GetStatusText(2) == "SIM"; }));
}

// The simulated system on the emulator link, and the port "SIM" offered (only the engineering
// GUI mode offers it). The link follows the comms thread's own pace: its log-on waits its
// delay in ticks of 200 ms, about a second and a half to a known system.
class StatusBarOnSim : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_sim.Load(error)) << error;
        m_sim.SetNotify([](const std::string&) {});
        // The test's runtime folder is its own, so the usual socket is private to it.
        ASSERT_TRUE(m_sim.StartSocket(KS_EmulatorInterface::SocketPath(), error)) << error;
        m_frame = new HandingFrame(m_facade);
        m_bar = ShowWithBar(*m_frame, m_facade);
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override {
        m_facade.CloseCommPort();
        gui_test::DeleteTestWindow(m_frame);
        m_sim.Stop();
    }

    // As the program chooses a port: the preference keeps it, the comms manager opens it.
    bool ChooseSim() {
        VeskUserPrefs::Instance()->comPortCurrent = KP_CommsManager::kEmulatorPortName;
        std::vector<std::string> ports;
        return m_facade.GetPortList(&ports) &&
               m_facade.SetCommPort(KP_CommsManager::kEmulatorPortName);
    }
    bool Handed(WParam code) const {
        const auto& codes = m_frame->Codes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    wxString StatusText() const { return m_bar->GetStatusText(1); }

    comms_manager_test::UiModeScope m_mode{UIMODE_ENGINEERING};
    SampleDatabaseScope m_database;
    kvt_sim::Simulator m_sim{sim_system::SimOptionsOf(sim_system::SimSystemOptions::Qv())};
    StatusBarFacade m_facade;
    HandingFrame* m_frame = nullptr;
    VeskStatusBar* m_bar = nullptr;
};

TEST_F(StatusBarOnSim, TheIconFollowsTheLinkUpAndDownAgain) {
    ASSERT_TRUE(ChooseSim());
    ASSERT_TRUE(gui_test::WaitFor([&] { return m_bar->ShownIconId() == 165; }));
    // The information read that ends in the connected state starts only because the frame
    // handed the log-on to the facade.
    const auto& codes = m_frame->Codes();
    const auto started = std::find(codes.begin(), codes.end(), eCommsInfoReadStarted);
    const auto done = std::find(codes.begin(), codes.end(), eCommsInfoReadDone);
    EXPECT_TRUE(started < done) << "the read's start came after its end, or never";
    EXPECT_FALSE(StatusText().empty());
    EXPECT_EQ(StatusText().Find('%'), wxNOT_FOUND) << StatusText().utf8_string();
    ExpectLampShown(165, *m_frame, *m_bar, "VeskStatusBar-sim-connected");

    m_sim.Stop();
    EXPECT_TRUE(gui_test::WaitFor(
        [&] { return m_bar->ShownIconId() == 163 && StatusText() == KS_StatusText::kNoSystem; }));
    EXPECT_TRUE(Handed(eCommsNoSystem) || Handed(eCommsInfoReadFailed));
    ExpectLampShown(163, *m_frame, *m_bar, "VeskStatusBar-sim-stopped");
}

} // namespace status_bar_test
