// The main window's controller commands end to end: the window, its progress dialog and the
// facade against the simulated system on the emulator's port "SIM"; the result a transfer
// cannot be made to give is handed in through the window's progress runner.
#include "frame/GUIManager.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/ProgressDialog.h"
#include "frame/VeskStatusBar.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"
#include "ui/Tone.h"
#include "views/InfoPane.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/SimSystem.h"

#include <wx/button.h>
#include <wx/gauge.h>

#include <string>
#include <vector>

namespace gui_manager_controller_test {

constexpr std::uint16_t kQvMaster = 0x0800;

int WxId(std::uint32_t commandId) {
    return *command_ids::WxIdOf(commandId);
}

wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

// A facade whose comms thread tries the module types of the source (on a pseudo-terminal only
// those it can take), and waits as long as a loaded test machine may take to suspend it for a
// transfer.
class SimFacade : public KI_OrvProg {
public:
    explicit SimFacade(std::shared_ptr<KS_LogonSource> logonSource)
        : KI_OrvProg(std::move(logonSource)) {
        CommsThread().SetSuspendWaitMs(sim_system::kWaitMs);
    }
};

// The QV system is reached on a serial port pointed at a pseudo-terminal, the TQ system on the
// emulator's port "SIM".
sim_system::SimSystemOptions Qv() {
    return sim_system::SimSystemOptions::Qv();
}
sim_system::SimSystemOptions Tq() {
    return sim_system::SimSystemOptions::Tq();
}

class GUIManagerControllerOnSim : public testing::Test {
protected:
    void SetUp() override {
        // The emulator's port is offered in the engineering mode only.
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
        ProgressDialog::RunModelessForTests(true);
        m_previousTone = SetTonePlayer([](unsigned int, unsigned int) {});
        VeskUserPrefs::Instance()->performPowerCycle = true;
    }
    void TearDown() override {
        Disconnect();
        ProgressDialog::SetShownHook({});
        ProgressDialog::RunModelessForTests(false);
        SetTonePlayer(std::move(m_previousTone));
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    // The window over a facade of its own, without a system.
    void OpenWindow(bool pseudoTerminal = false) {
        m_facade = std::make_unique<SimFacade>(
            pseudoTerminal ? std::make_shared<sim_system::PseudoTerminalLogonSource>()
                           : std::make_shared<KS_LogonSource>());
        frame = new GUIManager(*m_facade);
        gui_test::ShowAndWait(*frame);
    }
    // The simulated system first (the facade's log-on reads the sample database it points at),
    // then the window, connected; waits until the system may be read, diagnosed and written.
    void Connect(sim_system::SimSystemOptions options) {
        const bool pseudoTerminal = !options.socket;
        m_sim = std::make_unique<sim_system::SimSystem>(std::move(options));
        OpenWindow(pseudoTerminal);
        std::vector<std::string> ports;
        ASSERT_TRUE(Facade().GetPortList(&ports));
        ASSERT_TRUE(Facade().SetCommPort(pseudoTerminal
                                             ? "COM" + std::to_string(sim_system::kSerialPort)
                                             : KP_CommsManager::kEmulatorPortName));
        ASSERT_TRUE(gui_test::WaitFor([&] { return Facade().CanRead() && Facade().CanDiag(); }))
            << "the system never became known";
        // The connection's own page comes by a posted code: waited for, it cannot replace the
        // page of the command a test runs next.
        ASSERT_TRUE(gui_test::WaitFor([&] { return PageShows(Text(106)); })) << Page();
    }
    void Disconnect() {
        if (m_facade != nullptr) {
            m_facade->CloseCommPort();
            m_facade->ResetProgram();
        }
        gui_test::DeleteTestWindow(frame);
        frame = nullptr;
        m_facade.reset();
        m_sim.reset();
    }
    KI_OrvProg& Facade() { return *m_facade; }
    sim_system::SimSystem& Sim() { return *m_sim; }
    void Command(std::uint32_t commandId) {
        ASSERT_TRUE(frame->IsCommandEnabled(commandId)) << commandId;
        gui_test::SendMenuCommand(*frame, WxId(commandId));
        gui_test::RunPendingEvents();
    }
    wxString Page() const { return frame->InformationPane()->Page(); }
    bool PageShows(const wxString& text) const { return Page().Contains(text); }
    void Screenshot(const std::string& name) {
        gui_test::RepaintAndWait(*frame);
        gui_test::SaveScreenshot(*frame, name);
    }

    GUIManager* frame = nullptr;

private:
    std::unique_ptr<sim_system::SimSystem> m_sim;
    std::unique_ptr<KI_OrvProg> m_facade;
    TonePlayer m_previousTone;
};

// Connecting shows its pages; a read makes an untitled program, a diagnose untitled
// diagnostics, and the program read is written back.
TEST_F(GUIManagerControllerOnSim, ReadDiagnoseAndWriteTheTqSystem) {
    ASSERT_NO_FATAL_FAILURE(Connect(Tq()));
    KI_OrvProg& facade = Facade();

    Command(32773);
    // The rebuilt view selects a value; the success stays in sight over its page.
    EXPECT_TRUE(frame->CurrentLayout() != nullptr &&
                frame->CurrentLayout()->TableExpandedStates().size() > 1);
    EXPECT_TRUE(PageShows(Text(92))) << Page();
    EXPECT_TRUE(facade.HasProgLoaded());
    EXPECT_EQ(frame->Document().kind, eDocProgram);
    EXPECT_EQ(frame->Document().title, Text(61));
    EXPECT_FALSE(frame->Document().hasFile);
    EXPECT_TRUE(frame->Document().path.empty());
    EXPECT_NE(frame->CurrentLayout(), nullptr);
    Screenshot("GUIManager-read-success");

    Command(32775);
    EXPECT_TRUE(PageShows(Text(100))) << Page();
    EXPECT_EQ(frame->Document().kind, eDocDiagnostics);
    EXPECT_FALSE(frame->IsCommandEnabled(32774)) << "diagnostics are never written";

    Command(32773);
    ASSERT_EQ(frame->Document().kind, eDocProgram);
    Command(32774);
    EXPECT_TRUE(PageShows(Text(96))) << Page();
    EXPECT_EQ(frame->Document().title, Text(61));
    Screenshot("GUIManager-write-success");
}

// A block that is not critical and never passes its checksum is left out of the read, which
// still succeeds: the page names the block, also once the rebuilt view has selected its first
// value.
TEST_F(GUIManagerControllerOnSim, ABlockLeftOutIsNamedOnTheQvSystem) {
    sim_system::SimSystemOptions options = Qv();
    options.faults = {"bad-checksum 800 16"};
    ASSERT_NO_FATAL_FAILURE(Connect(options));
    Command(32773);
    EXPECT_TRUE(PageShows(Text(92))) << Page();
    EXPECT_TRUE(PageShows("module 0x0800 block 22 sub-block 0")) << Page();
    EXPECT_EQ(frame->Document().kind, eDocProgram);
    Screenshot("GUIManager-read-block-left-out");
}

// Cancel while the read is under way: the error page, and the document as it was. The link
// falls silent at the read's first block, so that the read is still waiting for it when the
// cancel comes (a read of the simulator ends before the dialog has shown). A silence armed
// before the read would meet the keep-alive first on a loaded machine, which then refuses the
// read before it starts; armed while the background read of the event logs that the scan's end
// starts is still to come, it would end that read instead, and the link's restart would refuse
// the read. So the fault waits until the link is polled again after the background read's last
// block.
TEST_F(GUIManagerControllerOnSim, ACancelledReadKeepsTheDocument) {
    ASSERT_NO_FATAL_FAILURE(Connect(Qv()));
    ASSERT_TRUE(gui_test::WaitFor([&] {
        const std::string received = Sim().ReceivedText(0, true);
        const std::size_t eventBlock = received.rfind("U10");
        return eventBlock != std::string::npos &&
               received.find('.', eventBlock) != std::string::npos;
    })) << "no background read of the event log";
    frame->Document().title = "chair.opr";
    frame->Document().kind = eDocProgram;
    ASSERT_TRUE(Sim().AddFault("link-lost 0"));
    // Cancelled as soon as it shows (the lost link ends the read as failed once the protocol has
    // waited long enough); the picture is taken before the dialog goes.
    ProgressDialog::SetShownHook([&](ProgressDialog& dialog) {
        gui_test::SendButtonClick(*dialog.CancelButton());
        gui_test::RepaintAndWait(dialog);
        gui_test::SaveScreenshot(dialog, "GUIManager-read-under-way");
    });
    Command(32773);
    EXPECT_TRUE(PageShows(Text(90))) << Page();
    EXPECT_EQ(frame->Document().title, "chair.opr");
    EXPECT_EQ(frame->Document().kind, eDocProgram);
    Screenshot("GUIManager-read-cancelled");
}

// The facade refuses a read without a system; its error says why.
TEST_F(GUIManagerControllerOnSim, AReadWithoutASystemShowsTheFacadesError) {
    OpenWindow();
    KI_OrvProg& facade = Facade();
    EXPECT_FALSE(frame->IsCommandEnabled(32773));
    frame->Controller().Read();
    std::string error;
    facade.GetLastError(error);
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
    EXPECT_TRUE(PageShows(wxString(error))) << Page();
    Screenshot("GUIManager-read-no-system");
}

// The QV system read and written back as in the demonstration: the status bar's text says what
// the link does once the write is over (its keep-alive, "Idle"), not a step of the search for
// modules left from before, beside the connected lamp.
TEST_F(GUIManagerControllerOnSim, AfterAWriteTheStatusBarSaysTheLinkIsIdle) {
    VeskUserPrefs& prefs = *VeskUserPrefs::Instance();
    const bool powerCycle = prefs.performPowerCycle;
    for (const bool cycle : {true, false}) {
        SCOPED_TRACE(cycle ? "with the power cycle" : "without the power cycle");
        prefs.performPowerCycle = cycle;
        ASSERT_NO_FATAL_FAILURE(Connect(Qv()));
        Command(32773);
        ASSERT_EQ(frame->Document().kind, eDocProgram);
        Command(32774);
        EXPECT_TRUE(PageShows(Text(cycle ? 196 : 96))) << Page();
        const auto statusText = [&] { return frame->CommsStatusBar()->GetStatusText(1); };
        EXPECT_TRUE(gui_test::WaitFor([&] { return statusText() == "Idle"; })) << statusText();
        EXPECT_EQ(frame->CommsStatusBar()->ShownIconId(), VeskStatusBar::kIconConnected);
        Screenshot(std::string("GUIManager-after-write-status-") + (cycle ? "cycled" : "plain"));
        Disconnect();
    }
    prefs.performPowerCycle = powerCycle;
}

// A write that moved fewer bytes than it announced is partial only where several modules were
// to take it. The simulator moves every byte: the runner starts the window's write in its
// session and hands a short transfer in ahead of the real one, which then ends unheard by it.
TEST_F(GUIManagerControllerOnSim, AShortWriteIsPartialOnlyOnASystemOfSeveralModules) {
    struct Case {
        sim_system::SimSystemOptions options;
        std::uint32_t text;
    };
    const std::vector<Case> cases = {{Tq(), 96}, {Qv(), 114}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Connect(c.options));
        Command(32773);
        ASSERT_EQ(frame->Document().kind, eDocProgram) << Page();
        KI_ControllerSession& session = frame->Session();
        frame->Controller().SetProgressRunner([&session](KI_ControllerCommand command) {
            EXPECT_TRUE(session.Start(command, false));
            session.Deliver(KI_CommsNotification(eCommsProgramWriteStarted, 1000));
            session.Deliver(KI_CommsNotification(eCommsProgress, 900));
            session.Deliver(KI_CommsNotification(eCommsProgramWriteDonePowerCycleNext, 0));
            return session.Outcome();
        });
        Command(32774);
        EXPECT_TRUE(PageShows(Text(c.text))) << Facade().NumConnectedModules() << Page();
        if (c.text == 114) {
            Screenshot("GUIManager-write-partial");
        }
        // The real write goes on in the simulator, its power cycle too: the next case starts
        // once the link is at rest again.
        EXPECT_TRUE(gui_test::WaitFor([&] {
            return frame->CommsStatusBar()->GetStatusText(1) == "Idle";
        })) << frame->CommsStatusBar()->GetStatusText(1);
        Disconnect();
    }
}

// A program with an add-on module that the system lacks: the rest of the program is written,
// and the page says the write was partial, not a success.
TEST_F(GUIManagerControllerOnSim, AWriteThatLeavesOutAModuleTheSystemLacksIsPartial) {
    VeskUserPrefs::Instance()->performPowerCycle = false;
    ASSERT_NO_FATAL_FAILURE(Connect(Qv()));
    Command(32773);
    ASSERT_EQ(frame->Document().kind, eDocProgram);
    ASSERT_EQ(Facade().AddRemoveZEMA(), KI_OrvProg::eZEMA_ADDED);
    frame->RefreshView();
    Command(32774);
    EXPECT_TRUE(PageShows(Text(114))) << Page();
    EXPECT_EQ(Facade().GetLastError(), KP_Errors::eERROR_WRITE_MODULE_MISSING);
    Screenshot("GUIManager-write-module-missing");
}

// No: the blank page only. Yes on a TQ controller of version 3, which keeps no event log:
// error 17's page. Yes on version 4: erased once the comms thread says so.
TEST_F(GUIManagerControllerOnSim, EraseAsksAndShowsWhatTheSystemAnswered) {
    sim_system::SimSystemOptions version3 = Tq();
    version3.modules.push_back({0xFF21, 3, 1, false});
    {
        ASSERT_NO_FATAL_FAILURE(Connect(version3));
        KI_OrvProg& facade = Facade();
        ASSERT_TRUE(gui_test::WaitFor([&] { return PageShows(Text(106)); }));
        wxTEST_DIALOG(Command(32779), gui_test::ExpectBox(Text(49), wxID_NO));
        EXPECT_EQ(Page(), "<HTML></HTML>");
        wxTEST_DIALOG(Command(32779), gui_test::ExpectBox(Text(49), wxID_YES));
        std::string error;
        facade.GetLastError(error);
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_ERASE_NOT_SUPPORTED);
        EXPECT_TRUE(PageShows(wxString(error))) << Page();
        Screenshot("GUIManager-erase-not-supported");
        Disconnect();
    }
    ASSERT_NO_FATAL_FAILURE(Connect(Tq()));
    wxTEST_DIALOG(Command(32779), gui_test::ExpectBox(Text(49), wxID_YES));
    EXPECT_TRUE(PageShows(Text(104)) || PageShows(Text(50))) << Page();
    EXPECT_TRUE(gui_test::WaitFor([&] { return PageShows(Text(50)); })) << Page();
    Screenshot("GUIManager-erased");
}

} // namespace gui_manager_controller_test
