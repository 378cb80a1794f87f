#include "dialogs/ProgressDialog.h"

#include "base/VeskUserPrefs.h"
#include "ui/InterfaceTextIds.h"
#include "ui/LangString.h"
#include "ui/RegisteredMessages.h"
#include "ui/Tone.h"
#include "ui/WindowMessages.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerSession.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"
#include "support/SimSystem.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace progress_dialog_test {

// What the main frame does with every notification: hands it to its controller session, which
// hands it to the facade (so it comes to know the system and fills the program a read brings)
// and then to the command the dialog shows.
class FacadeHandOver : public wxFrame {
public:
    explicit FacadeHandOver(KI_OrvProg& facade)
        : wxFrame(nullptr, wxID_ANY, "Orvane 6"), session(facade), m_messages(*this) {
        Bind(EVT_WINDOW_MESSAGE, [this](wxThreadEvent& event) {
            const WindowMessage message = MessageOf(event);
            if (message.message == registered_messages::Register().commsThread) {
                session.Deliver(KI_CommsNotification(message.wParam, message.lParam));
            }
        });
        session.Observe(m_messages.Handle(), registered_messages::Register().commsThread);
    }
    ~FacadeHandOver() override { session.StopObserving(); }

    KI_ControllerSession session;

private:
    WxMessageTarget m_messages;
};

// A facade that on a pseudo-terminal tries only the module types one can take.
class TestFacade : public KI_OrvProg {
public:
    explicit TestFacade(bool pseudoTerminal)
        : KI_OrvProg(pseudoTerminal ? std::make_shared<sim_system::PseudoTerminalLogonSource>()
                                    : std::make_shared<KS_LogonSource>()) {}
};

// A simulated system and a facade connected to it: the TQ system on the emulator's port "SIM",
// or the QV system, whose master carries the descriptions a test changes, on the serial port
// pointed at a pseudo-terminal. The dialog's tones are counted.
class ProgressDialogOnSim : public testing::Test {
protected:
    static sim_system::SimSystemOptions TqOnSocket(bool throttle = false) {
        sim_system::SimSystemOptions options = sim_system::SimSystemOptions::Tq();
        options.throttle = throttle;
        return options;
    }

    void SetUp() override {
        // The emulator's port is offered in the engineering mode only.
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
        ProgressDialog::RunModelessForTests(true);
        m_previousTone = SetTonePlayer([this](unsigned int hertz, unsigned int milliseconds) {
            tones.emplace_back(hertz, milliseconds);
        });
    }
    void TearDown() override {
        ProgressDialog::SetShownHook({});
        ProgressDialog::RunModelessForTests(false);
        SetTonePlayer(std::move(m_previousTone));
        if (m_facade != nullptr) {
            m_facade->CloseCommPort();
        }
        gui_test::DeleteTestWindow(frame);
        m_facade.reset();
        m_sim.reset();
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    // The facade and the frame, without a system.
    void MakeFacade(bool pseudoTerminal = false) {
        m_facade = std::make_unique<TestFacade>(pseudoTerminal);
        frame = new FacadeHandOver(*m_facade);
        gui_test::ShowAndWait(*frame);
    }
    // The simulated system first (the facade finds the sample database it points at), then
    // the facade on its port, waiting until the system may be read.
    void Connect(sim_system::SimSystemOptions options) {
        const bool pseudoTerminal = !options.socket;
        m_sim = std::make_unique<sim_system::SimSystem>(std::move(options));
        MakeFacade(pseudoTerminal);
        KI_OrvProg& facade = *m_facade;
        std::vector<std::string> ports;
        ASSERT_TRUE(facade.GetPortList(&ports));
        ASSERT_TRUE(facade.SetCommPort(pseudoTerminal
                                           ? "COM" + std::to_string(sim_system::kSerialPort)
                                           : KP_CommsManager::kEmulatorPortName));
        std::string name;
        ASSERT_TRUE(gui_test::WaitFor([&] {
            return facade.GetConnectedSystemName(name) && facade.CanRead();
        })) << "the system never became known";
    }

    // Until every module is found, as diagnostics and writing want.
    bool WaitForScan() {
        return gui_test::WaitFor([&] { return m_facade->CanRead() && m_facade->CanDiag(); });
    }

    // Runs the dialog as the frame does; the hook runs once it is shown. How the command ended,
    // as the session tells the frame.
    KI_OperationOutcome RunDialog(bool write, TRANSFER_CLASS transferClass,
                                  ProgressDialog::ShownHook whileShown = {}) {
        // A dialog whose end never comes would wait for a person: the test fails and cancels.
        ProgressDialog::SetShownHook([whileShown](ProgressDialog& dialog) {
            if (whileShown) {
                whileShown(dialog);
            }
            if (!gui_test::WaitFor([&] { return dialog.Logic().Ended(); })) {
                ADD_FAILURE() << "the dialog did not end";
                gui_test::SendButtonClick(*dialog.CancelButton());
            }
        });
        // The frame starts the command, a write with the power cycle the preference asks for.
        KI_ControllerCommand command = KI_ControllerCommand::Read;
        if (write) {
            command = KI_ControllerCommand::Write;
        } else if (transferClass == TRANSFER_CLASS_DIAG) {
            command = KI_ControllerCommand::Diagnose;
        }
        frame->session.Start(command, write && VeskUserPrefs::Instance()->performPowerCycle);
        ProgressDialog dialog(frame, frame->session, write);
        const KI_CommandOutcome outcome = dialog.Run();
        ProgressDialog::SetShownHook({});
        return outcome.end;
    }

    static wxString Text(std::uint32_t id) {
        wxString text;
        LangString::Instance()->Get(id, text);
        return text;
    }

    KI_OrvProg& Facade() { return *m_facade; }

    FacadeHandOver* frame = nullptr;
    std::vector<std::pair<unsigned int, unsigned int>> tones;

private:
    std::unique_ptr<sim_system::SimSystem> m_sim;
    std::unique_ptr<TestFacade> m_facade;
    TonePlayer m_previousTone;
};

using Tones = std::vector<std::pair<unsigned int, unsigned int>>;
const Tones kOneTone{{440U, 200U}};

// A read fills a new program through the facade; the bar ends full, one tone sounds, and the
// diagnostics are read the same way.
TEST_F(ProgressDialogOnSim, ReadsTheProgramAndTheDiagnostics) {
    ASSERT_NO_FATAL_FAILURE(Connect(TqOnSocket()));
    KI_OrvProg& facade = Facade();
    wxString caption;
    wxString cancelText;
    const KI_OperationOutcome read =
        RunDialog(false, TRANSFER_CLASS_PROG, [&](ProgressDialog& dialog) {
            caption = dialog.GetTitle();
            cancelText = dialog.CancelButton()->GetLabel();
            gui_test::SaveScreenshot(dialog, "ProgressDialog-reading");
        });
    EXPECT_EQ(read, KI_OperationOutcome::Done);
    EXPECT_EQ(caption, Text(text_ids::kReading));
    EXPECT_EQ(cancelText, Text(text_ids::kCancel));
    EXPECT_EQ(tones, kOneTone);
    EXPECT_TRUE(gui_test::WaitFor([&] { return facade.ReadOkay() && facade.HasProgLoaded(); }));

    tones.clear();
    ASSERT_TRUE(WaitForScan());
    EXPECT_EQ(RunDialog(false, TRANSFER_CLASS_DIAG), KI_OperationOutcome::Done);
    EXPECT_EQ(tones, kOneTone);
}

// A throttled read is cancelled half-way, by the button and then by Esc: the comms thread is
// told to abort, no tone sounds, and the bar stood where the transfer had got to.
TEST_F(ProgressDialogOnSim, CancelStopsAReadHalfWay) {
    ASSERT_NO_FATAL_FAILURE(Connect(TqOnSocket(true)));
    const auto cancelHalfWay = [&](const char* screenshot,
                                   const std::function<void(ProgressDialog&)>& cancel) {
        int shownAtCancel = 0;
        int range = 0;
        const KI_OperationOutcome result =
            RunDialog(false, TRANSFER_CLASS_PROG, [&](ProgressDialog& dialog) {
                EXPECT_TRUE(gui_test::WaitFor([&] { return dialog.Bar()->GetValue() > 0; }))
                    << "no progress arrived";
                gui_test::RepaintAndWait(dialog);
                if (screenshot != nullptr) {
                    gui_test::SaveScreenshot(dialog, screenshot);
                }
                shownAtCancel = dialog.Bar()->GetValue();
                range = dialog.Bar()->GetRange();
                cancel(dialog);
            });
        EXPECT_EQ(result, KI_OperationOutcome::Cancelled);
        EXPECT_GT(shownAtCancel, 0);
        EXPECT_LT(shownAtCancel, range);
    };
    cancelHalfWay("ProgressDialog-read-half-way", [](ProgressDialog& dialog) {
        gui_test::SendButtonClick(*dialog.CancelButton());
    });
    cancelHalfWay(nullptr,
                  [](ProgressDialog& dialog) { gui_test::SendCharHook(dialog, WXK_ESCAPE); });
    EXPECT_TRUE(tones.empty());
}

// A second read finds every program block in the comms thread's cache, which the first read and
// the background read after it filled: it announces nothing, and the dialog shows a second of
// progress before it ends with its tone; the done code within that second ends nothing.
TEST_F(ProgressDialogOnSim, AnEmptyReadShowsASecondOfProgress) {
    ASSERT_NO_FATAL_FAILURE(Connect(TqOnSocket()));
    ASSERT_EQ(RunDialog(false, TRANSFER_CLASS_PROG), KI_OperationOutcome::Done);
    tones.clear();
    unsigned long announced = 1;
    int lastTimer = 0;
    const KI_OperationOutcome result =
        RunDialog(false, TRANSFER_CLASS_PROG, [&](ProgressDialog& dialog) {
            EXPECT_TRUE(gui_test::WaitFor(
                [&] { return dialog.Operation().Outcome() != KI_OperationOutcome::Running; }));
            announced = dialog.Operation().Announced();
            lastTimer = dialog.Logic().RunningTimer();
            EXPECT_TRUE(tones.empty()) << "the done code ended the empty read";
            gui_test::SaveScreenshot(dialog, "ProgressDialog-empty-read");
        });
    EXPECT_EQ(announced, 0U);
    EXPECT_EQ(lastTimer, ProgressLogic::kEmptyTransferTimer);
    EXPECT_EQ(result, KI_OperationOutcome::Done);
    EXPECT_EQ(tones, kOneTone);
}

// A write of a program whose master alone changed: with the preference on, the short power
// cycle follows under its own caption and ends the dialog without a tone; with it off, the
// write ends at once with its tone; a power cycle the comms thread reports failed ends with
// the failure and a tone.
TEST_F(ProgressDialogOnSim, WritesAndPowerCyclesTheSystem) {
    ASSERT_NO_FATAL_FAILURE(Connect(sim_system::SimSystemOptions::Qv()));
    KI_OrvProg& facade = Facade();
    ASSERT_EQ(RunDialog(false, TRANSFER_CLASS_PROG), KI_OperationOutcome::Done);
    ASSERT_TRUE(WaitForScan());
    const auto changeMaster = [&](const char* text) {
        ASSERT_TRUE(facade.SetStdProgDescription(text));
    };
    const auto waitForCycling = [&](ProgressDialog& dialog) {
        EXPECT_TRUE(gui_test::WaitFor([&] {
            return dialog.GetTitle() == Text(text_ids::kPowerCycling);
        })) << "no power cycle started";
        gui_test::RepaintAndWait(dialog);
    };

    VeskUserPrefs::Instance()->performPowerCycle = true;
    ASSERT_NO_FATAL_FAILURE(changeMaster("cycled"));
    tones.clear();
    wxString writingCaption;
    int cycleRange = 0;
    EXPECT_EQ(RunDialog(true, TRANSFER_CLASS_PROG,
                        [&](ProgressDialog& dialog) {
                            writingCaption = dialog.GetTitle();
                            waitForCycling(dialog);
                            cycleRange = dialog.Bar()->GetRange();
                            gui_test::SaveScreenshot(dialog, "ProgressDialog-power-cycling");
                        }),
              KI_OperationOutcome::PowerCycled);
    EXPECT_EQ(writingCaption, Text(text_ids::kWriting));
    EXPECT_EQ(cycleRange, ProgressLogic::kPowerCycleTicks);
    EXPECT_TRUE(tones.empty());
    ASSERT_TRUE(WaitForScan()) << "the system did not come back";

    VeskUserPrefs::Instance()->performPowerCycle = false;
    ASSERT_NO_FATAL_FAILURE(changeMaster("not cycled"));
    EXPECT_EQ(RunDialog(true, TRANSFER_CLASS_PROG), KI_OperationOutcome::Done);
    EXPECT_EQ(tones, kOneTone);

    VeskUserPrefs::Instance()->performPowerCycle = true;
    ASSERT_NO_FATAL_FAILURE(changeMaster("cycle fails"));
    tones.clear();
    EXPECT_EQ(RunDialog(true, TRANSFER_CLASS_PROG,
                        [&](ProgressDialog& dialog) {
                            waitForCycling(dialog);
                            dialog.InjectNotification(eCommsPowerCycleFailed, 0);
                        }),
              KI_OperationOutcome::PowerCycleFailed);
    EXPECT_EQ(tones, kOneTone);
}

// Without a system the facade refuses the read: the dialog is never shown and says so.
TEST_F(ProgressDialogOnSim, AReadWithoutASystemIsNotStarted) {
    MakeFacade();
    bool shown = false;
    EXPECT_EQ(RunDialog(false, TRANSFER_CLASS_PROG, [&](ProgressDialog&) { shown = true; }),
              KI_OperationOutcome::NotStarted);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(tones.empty());
}

} // namespace progress_dialog_test
