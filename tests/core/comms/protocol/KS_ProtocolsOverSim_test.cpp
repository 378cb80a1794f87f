// The QV and TQ protocols end to end: the real serial transport on a pseudo-terminal whose
// other end the controller simulator serves, with the sample module database on both sides.
#include "comms/protocol/KS_QVProtocol.h"
#include "comms/protocol/KS_TQProtocol.h"

#include "Simulator.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/transport/KS_SerialInterface.h"
#include "support/AbortFlagsReset.h"
#include "support/PatientClock.h"
#include "support/ProgressWindow.h"
#include "support/SampleDatabaseScope.h"
#include "support/SimSystem.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSimPort = sim_system::kSerialPort;

kvt_sim::SimOptions Options(bool tq) {
    return sim_system::SimOptionsOf(tq ? sim_system::SimSystemOptions::Tq()
                                       : sim_system::SimSystemOptions::Qv());
}

// A started simulator reached through the serial transport as port kSimPort.
class SimLine {
public:
    // The simulator has to serve the pseudo-terminal before the port can be opened, so it is
    // started in the initialiser list and the port is opened in the body.
    explicit SimLine(const kvt_sim::SimOptions& options)
        : started(options, StartedSimulator::Line::PseudoTerminal(kSimPort)) {
        EXPECT_TRUE(serial.Open(kSimPort));
    }
    ~SimLine() { serial.Close(); }
    // A copy's sim would still refer to the first object's simulator, and both destructors would
    // close a port.
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // The simulator's own account of its state. Tests search it for words such as "asleep" to see
    // what really reached the controller, apart from what the protocol object believes.
    std::string Status() { return started.Console("status"); }

    // The order of these members matters: sim is initialised from started, and serial is destroyed
    // before the simulator it talks to.
    StartedSimulator started;
    kvt_sim::Simulator& sim = started.Sim();
    KS_SerialInterface serial;
};

using sim_system::FormatFlags;
using sim_system::SampleModule;
using sim_system::WithoutParity;

// ---- QV ----

class QVOverSim : public ::testing::Test {
protected:
    // Loads the settings of 0x0800 from the sample database, sets the port up with them and only
    // then hands the port to the protocol. Log-on is left to the tests. Derived fixtures pass
    // other options to change the simulated system.
    explicit QVOverSim(kvt_sim::SimOptions options = Options(false)) : line(options) {
        EXPECT_TRUE(qv.LoadProtocol(0x0800));
        EXPECT_TRUE(line.serial.Configure(qv.GetProtocolData()));
        qv.SetCommsInterface(&line.serial);
    }
    void LogOn() {
        ASSERT_TRUE(qv.Logon());
        ASSERT_EQ(qv.GetMasterModule(), 0x0800);
    }

    // Set before the line opens and put back after it closes.
    PatientClockScope patience;
    // Members are built from top to bottom and destroyed in reverse: the database is in place
    // before the simulator and the protocol need it, and progress, which refers to qv, goes first.
    SampleDatabaseScope database;
    AbortFlagsReset flags;
    SimLine line;
    KS_QVProtocol qv;
    ProgressWindow progress{qv};
};

TEST_F(QVOverSim, LogOnKeepAliveAndLogOff) {
    EXPECT_TRUE(qv.TestLoggedOff());
    LogOn();
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    // 0xFFFF is what a protocol reports before it knows a version, so any other value shows that
    // log-on learned it.
    EXPECT_NE(qv.GetModuleDFVN(), 0xFFFF);
    EXPECT_TRUE(qv.TestLoggedOn());
    EXPECT_TRUE(qv.Logoff());
    EXPECT_EQ(qv.GetTalkingModule(), 0);
    EXPECT_TRUE(qv.TestLoggedOff());
    EXPECT_FALSE(qv.TestLoggedOn());
}

TEST_F(QVOverSim, ProgramModeAndEventLogErasure) {
    LogOn();
    ASSERT_TRUE(qv.EnterProgramMode());
    EXPECT_NE(line.Status().find("program"), std::string::npos) << line.Status();
    ASSERT_TRUE(qv.LeaveProgramMode());
    // Called after program mode has been left; whatever mode the erasure needs, it must not leave
    // the protocol in program mode.
    EXPECT_TRUE(qv.EraseEventLog());
    EXPECT_EQ(qv.programMode, 0);
}

// Every block of every module on the bus reads back as the simulated module holds it (the
// sample database's defaults, and the master's system backup): the framings of the sample
// database are ones a QV module sends (whole words, a 16-bit length). The two
// master blocks with a variable segment keep framings for an odd length, which no QV read
// takes; they are named here so that no other block joins them unnoticed.
TEST_F(QVOverSim, EveryBlockOfEveryModuleReads) {
    LogOn();
    // Pairs of module ID and version; the version picks the sample definition whose blocks are
    // walked.
    const std::pair<std::uint16_t, std::uint16_t> modules[] = {
        {0x0800, 15}, {0x0100, 12}, {0x0A00, 3}, {0xA000, 1}};
    int read = 0;
    for (const auto& [moduleId, version] : modules) {
        const kvt_sim::SimModule module = SampleModule(moduleId, version);
        ASSERT_TRUE(qv.SetTalkingModule(moduleId, 3)) << moduleId;
        for (const kvt_sim::SimBlock& block : module.blocks) {
            if (block.readCommand.empty()) {
                continue;
            }
            for (const auto& entry : block.frames) {
                const std::uint16_t subBlock = entry.first;
                SCOPED_TRACE(std::to_string(moduleId) + " " + block.name + " sub-block " +
                             std::to_string(subBlock));
                // The sample module only supplies the list of blocks and sub-blocks. The expected
                // bytes come from the running simulator, because the master's system backup is not
                // among the definition's defaults.
                const std::vector<std::uint8_t> frame =
                    sim_system::HeldFrame(line.sim, moduleId, block.block, subBlock);
                // A QV module sends whole words: no frame of the system may be odd.
                EXPECT_EQ(frame.size() % 2, 0U);
                // Eight bytes larger than the length given to ReadBlock, so if stored came back
                // slightly too big, the comparison below would fail without reading past the
                // vector.
                std::vector<std::uint8_t> buffer(frame.size() + 8, 0);
                std::uint16_t stored = 0;
                EXPECT_TRUE(qv.ReadBlock(block.readCommand.c_str(), block.block, subBlock,
                                         buffer.data(), static_cast<std::uint16_t>(frame.size()),
                                         FormatFlags(block), &stored));
                EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + stored),
                          frame);
                ++read;
            }
        }
    }
    // Keeps the test from passing because the loops found next to nothing to read.
    EXPECT_GT(read, 30);
    // The 64-bit start value makes accumulate add in 64 bits; a plain 0 would add in int.
    const std::vector<std::int64_t> deltas = progress.Deltas();
    EXPECT_GT(std::accumulate(deltas.begin(), deltas.end(), std::int64_t{0}), 0);
}

TEST_F(QVOverSim, AWrittenBlockReadsBack) {
    LogOn();
    const kvt_sim::SimModule master = SampleModule(0x0800, qv.GetModuleDFVN());
    const kvt_sim::SimBlock* plain = nullptr;
    for (const kvt_sim::SimBlock& block : master.blocks) {
        // Looks for the first writable block without transfer framing that holds at least four
        // bytes, so the data can be read back with format flags of 0.
        if (!block.hasTransferFraming && !block.writeCommand.empty() && !block.frames.empty() &&
            block.frames.begin()->second.size() >= 4) {
            plain = &block;
            break;
        }
    }
    ASSERT_NE(plain, nullptr);
    const auto& [subBlock, frame] = *plain->frames.begin();
    std::vector<std::uint8_t> data(frame.size());
    // Counts up from 0x21, so four bytes are 21 22 23 24 in hex and a swapped or shifted byte
    // shows up.
    std::iota(data.begin(), data.end(), std::uint8_t{0x21});
    ASSERT_TRUE(qv.EnterProgramMode());
    ASSERT_TRUE(qv.WriteBlock(plain->writeCommand.c_str(), plain->block, subBlock, data.data(),
                              static_cast<std::uint16_t>(data.size())));
    ASSERT_TRUE(qv.LeaveProgramMode());
    std::vector<std::uint8_t> back(data.size());
    std::uint16_t stored = 0;
    // Reading after program mode has been left also shows that the written data outlasts that
    // step.
    ASSERT_TRUE(qv.ReadBlock(plain->readCommand.c_str(), plain->block, subBlock, back.data(),
                             static_cast<std::uint16_t>(back.size()), 0, &stored));
    EXPECT_EQ(back, data);
}

TEST_F(QVOverSim, AddressingModulesOfTheSystem) {
    LogOn();
    // 0xFF21 is the TQ controller and not part of this system. The calls that follow show that the
    // refusal does not disturb the session.
    EXPECT_FALSE(qv.SetTalkingModule(0xFF21, 3));
    ASSERT_TRUE(qv.SetTalkingModule(0x0100, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0100);
    EXPECT_TRUE(qv.TestLoggedOn());
    // An ID of 0 selects the master, here 0x0800.
    ASSERT_TRUE(qv.SetTalkingModule(0, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
}

class QVOverSimWithoutAddOn : public QVOverSim {
protected:
    // Static because its result is an argument of the base constructor, which runs before this
    // object has any usable members.
    static kvt_sim::SimOptions WithoutAddOn() {
        kvt_sim::SimOptions options = Options(false);
        // Takes the add-on 0xA000 out of the simulated system.
        options.changes.push_back({0xA000, 0, 0, true});
        return options;
    }
    QVOverSimWithoutAddOn() : QVOverSim(WithoutAddOn()) {}
};

TEST_F(QVOverSimWithoutAddOn, AModuleOffTheBusFailsAndTheMasterAnswersAgain) {
    LogOn();
    EXPECT_FALSE(qv.SetTalkingModule(0xA000, 2));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    EXPECT_TRUE(qv.TestLoggedOn());
}

TEST_F(QVOverSimWithoutAddOn, TheBackgroundScanFindsThePresentModules) {
    LogOn();
    KS_CommsContext context;
    // The master is entered into the connected modules and then copied to the system ones, so both
    // tables start from it. 0x0A00 is queued by hand; 0x0100, which is expected below, is not.
    context.RestartModuleScan();
    qv.AddMasterModule(context.m_connectedModules.get());
    *context.m_systemModules = *context.m_connectedModules;
    context.AddModuleToScan(0x0A00);
    int steps = 0;
    // DoBackgroundWork returns true while there is more to do. The loop gives up after ten calls,
    // and the check of m_scanFinished then tells a finished scan from an abandoned one.
    while (qv.DoBackgroundWork(&context) && ++steps < 10) {
    }
    EXPECT_TRUE(context.m_scanFinished);
    std::set<std::uint16_t> system;
    for (const auto& [id, info] : *context.m_systemModules) {
        system.insert(id);
    }
    EXPECT_EQ(system, (std::set<std::uint16_t>{0x0100, 0x0800, 0x0A00}));
    MOD_INFO info;
    EXPECT_TRUE(context.FindConnectedModule(0x0A00, info));
    EXPECT_FALSE(context.FindConnectedModule(0xA000, info));
    // The scan addresses other modules, so the master has to be the talking module again at the
    // end.
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
}

TEST_F(QVOverSim, PowerSleepThenPowerCycle) {
    LogOn();
    // Without this check a drive that was asleep from the start would make the next one
    // meaningless.
    EXPECT_NE(qv.GetPKEDriveState(), KS_QVProtocol::eSLEP);
    ASSERT_TRUE(qv.PowerSleep());
    EXPECT_EQ(qv.GetPKEDriveState(), KS_QVProtocol::eSLEP);
    EXPECT_NE(line.Status().find("asleep"), std::string::npos) << line.Status();
    ASSERT_TRUE(qv.PowerCycle());
    // Cycling the power ends the session, so no module is being talked to until the next log-on.
    EXPECT_EQ(qv.GetTalkingModule(), 0);
    // The system comes back after its power-off time and can be logged on to again.
    EXPECT_TRUE(sim_system::Eventually([&] { return qv.TestLoggedOff(); }));
    EXPECT_NE(line.Status().find("awake"), std::string::npos) << line.Status();
}

class QVOverFastSim : public QVOverSim {
protected:
    static kvt_sim::SimOptions Fast() {
        kvt_sim::SimOptions options = Options(false);
        options.knobs.fastCapable = true;
        return options;
    }
    QVOverFastSim() : QVOverSim(Fast()) {}
};

TEST_F(QVOverFastSim, SwitchToTheHighSpeedAndBack) {
    LogOn();
    ASSERT_TRUE(qv.SwitchToHighSpeedComm());
    // The stored settings keep the ordinary 9600 while the line itself runs at 19200, which is why
    // they can be used below to return.
    EXPECT_EQ(qv.GetProtocolData()->BaudRate, 9600u);
    EXPECT_NE(line.Status().find("19200"), std::string::npos) << line.Status();
    EXPECT_TRUE(qv.TestLoggedOn());
    qv.ResetHighSpeedComm();
    // Configuring the port with the stored settings brings the line back to 9600, and the session
    // must survive the change.
    ASSERT_TRUE(line.serial.Configure(qv.GetProtocolData()));
    EXPECT_NE(line.Status().find("9600"), std::string::npos) << line.Status();
    EXPECT_TRUE(qv.TestLoggedOn());
}

TEST_F(QVOverSim, ASlowModuleStaysAtItsSpeed) {
    LogOn();
    // This fixture does not set fastCapable, so the switch is refused and the session carries on
    // at the old speed.
    EXPECT_FALSE(qv.SwitchToHighSpeedComm());
    EXPECT_TRUE(qv.TestLoggedOn());
}

// ---- TQ ----

class TQOverSim : public ::testing::Test {
protected:
    static kvt_sim::SimOptions Version(std::uint16_t version, int restartMs) {
        kvt_sim::SimOptions options = Options(true);
        options.knobs.restartTimeMs = restartMs;
        // The sample system already holds version 4, so only another version needs a change entry.
        if (version != 4) {
            options.changes.push_back({0xFF21, version, 1, false});
        }
        return options;
    }
    explicit TQOverSim(std::uint16_t version = 4, int restartMs = 1000)
        : line(Version(version, restartMs)) {
        // The count of missed heartbeats is static and shared by the protocol objects, so it is
        // cleared here and again in the destructor to keep tests independent.
        KS_TQProtocol::SetHeartbeatMisses(0);
        EXPECT_TRUE(tq.LoadProtocol(0xFF21));
        // A pseudo-terminal refuses any parity setting (and carries no parity bit): the line is
        // set up without the module's even parity.
        const COMMS_PROTOCOL_DATA settings = WithoutParity(*tq.GetProtocolData());
        EXPECT_TRUE(line.serial.Configure(&settings));
        tq.SetCommsInterface(&line.serial);
    }
    ~TQOverSim() override { KS_TQProtocol::SetHeartbeatMisses(0); }

    SampleDatabaseScope database;
    AbortFlagsReset flags;
    SimLine line;
    KS_TQProtocol tq;
    ProgressWindow progress{tq};
};

TEST_F(TQOverSim, LogOnToVersionFourReadsWritesAndErases) {
    ASSERT_TRUE(tq.Logon());
    EXPECT_EQ(tq.GetModuleDFVN(), 4);
    EXPECT_EQ(tq.GetMasterModule(), 0xFF21);
    EXPECT_TRUE(tq.TestLoggedOn());
    // The controller is the only module on this line: another ID is refused, while 0 is accepted.
    EXPECT_FALSE(tq.SetTalkingModule(0x0800, 3));
    EXPECT_TRUE(tq.SetTalkingModule(0, 3));

    std::uint8_t block[4] = {};
    std::uint16_t stored = 0;
    // The command is given as decimal text; "34", for example, travels as the single byte 34, as
    // the heartbeat test checks.
    ASSERT_TRUE(tq.ReadBlock("33", 0, 0, block, 4, 0, &stored));
    EXPECT_EQ(stored, 4);
    const std::uint8_t written[4] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_TRUE(tq.EnterProgramMode());
    ASSERT_TRUE(tq.WriteBlock("65", 0, 0, written, 4));
    ASSERT_TRUE(tq.LeaveProgramMode());
    // Command 33 reads the block that command 65 has just written.
    ASSERT_TRUE(tq.ReadBlock("33", 0, 0, block, 4, 0, &stored));
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 4),
              std::vector<std::uint8_t>(written, written + 4));
    // A read, a write and another read of four bytes each report 4; the log-on and the mode
    // changes add no entries.
    EXPECT_EQ(progress.Deltas(), (std::vector<std::int64_t>{4, 4, 4}));

    EXPECT_TRUE(tq.EraseEventLog());
    EXPECT_EQ(tq.programMode, 0);
}

// What the tool sent since the mark: the request frame, then five heartbeats 20 ms apart
// that tell the controller the tool is still there.
void ExpectFrameThenFiveHeartbeats(kvt_sim::Simulator& sim, std::size_t mark,
                                   std::uint8_t command) {
    // The last heartbeat may still be on its way when the operation returns.
    sim_system::Eventually([&] { return sim.BytesIn().size() >= mark + 13; });
    // The wait above ends as soon as 13 bytes have arrived, so a surplus heartbeat could still
    // follow. 50 ms covers two more intervals of 20 ms before the exact count is checked.
    std::this_thread::sleep_for(50ms);
    const std::vector<std::uint8_t> in = sim.BytesIn();
    // Eight bytes of request and five heartbeats make 13. Within the request, 0x02 is at offset 0,
    // the command at 1 and 0x03 at 6; the heartbeats, each 0xFF, fill offsets 8 to 12.
    ASSERT_EQ(in.size() - mark, 13U);
    EXPECT_EQ(in[mark], 0x02);
    EXPECT_EQ(in[mark + 1], command);
    EXPECT_EQ(in[mark + 6], 0x03);
    EXPECT_EQ(
        std::vector<std::uint8_t>(in.begin() + static_cast<std::ptrdiff_t>(mark) + 8, in.end()),
        std::vector<std::uint8_t>(5, 0xFF));
}

TEST_F(TQOverSim, EveryReadAndWriteIsFollowedByFiveHeartbeats) {
    ASSERT_TRUE(tq.Logon());
    std::uint8_t block[4] = {};
    // Taken after log-on, so that its traffic is not counted with the read.
    std::size_t mark = line.sim.BytesIn().size();
    ASSERT_TRUE(tq.ReadBlock("34", 0, 0, block, 4, 0, nullptr));
    ExpectFrameThenFiveHeartbeats(line.sim, mark, 34);
    ASSERT_TRUE(tq.EnterProgramMode());
    const std::uint8_t written[4] = {9, 8, 7, 6};
    // Taken anew once program mode has been entered, so only the write's own bytes are counted.
    mark = line.sim.BytesIn().size();
    ASSERT_TRUE(tq.WriteBlock("66", 0, 0, written, 4));
    ExpectFrameThenFiveHeartbeats(line.sim, mark, 66);
    mark = line.sim.BytesIn().size();
    ASSERT_TRUE(tq.ReadBlock("34", 0, 0, block, 4, 0, nullptr));
    ExpectFrameThenFiveHeartbeats(line.sim, mark, 34);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 4),
              std::vector<std::uint8_t>(written, written + 4));
}

// The fixture's controller restarts in one second.
TEST_F(TQOverSim, LeavingProgramModeWaitsOutTheRestart) {
    ASSERT_TRUE(tq.Logon());
    ASSERT_TRUE(tq.EnterProgramMode());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tq.LeaveProgramMode());
    const auto waited = std::chrono::steady_clock::now() - start;
    // Not before the controller is back, and well within the wait's own limit.
    EXPECT_GE(waited, 1000ms);
    EXPECT_LT(waited, 5000ms);
    EXPECT_EQ(tq.programMode, 0);
    EXPECT_TRUE(tq.TestLoggedOn());
    EXPECT_EQ(line.Status().find("program mode"), std::string::npos) << line.Status();
}

class TQVersionThree : public TQOverSim {
protected:
    TQVersionThree() : TQOverSim(3) {}
};

TEST_F(TQVersionThree, ReadsInProgramModeAndCannotErase) {
    ASSERT_TRUE(tq.Logon());
    EXPECT_EQ(tq.GetModuleDFVN(), 3);
    // Version 3 is read in program mode, so entering read mode also sets programMode and leaving
    // it clears it again.
    ASSERT_TRUE(tq.EnterReadMode());
    EXPECT_EQ(tq.programMode, 1);
    std::uint8_t block[4] = {};
    EXPECT_TRUE(tq.ReadBlock("33", 0, 0, block, 4, 0, nullptr));
    ASSERT_TRUE(tq.LeaveReadMode());
    EXPECT_EQ(tq.programMode, 0);
    // The unchanged byte count shows that the erasure is refused on the tool's side, before
    // anything is sent.
    const auto before = line.sim.BytesIn().size();
    EXPECT_FALSE(tq.EraseEventLog());
    EXPECT_EQ(line.sim.BytesIn().size(), before);
}

class TQNeverRestarts : public TQOverSim {
protected:
    // A restart of 60 seconds lies far beyond the time LeaveProgramMode is prepared to wait.
    TQNeverRestarts() : TQOverSim(4, 60000) {}
};

TEST_F(TQNeverRestarts, LeavingFailsWhenHeartbeatsNeverResume) {
    ASSERT_TRUE(tq.Logon());
    ASSERT_TRUE(tq.EnterProgramMode());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tq.LeaveProgramMode());
    // The lower bound shows that the call waited for the controller and did not fail at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5000ms);
}

} // namespace
