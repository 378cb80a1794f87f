// The service data on a scripted line with the simulated power module behind it, on a manual
// clock: the blocks read and written through the module's service write as the module stores
// them, its faults, the keep-alive and the way back after the link was lost.
#include "Caretrack/QvServiceLink.h"

#include "QvEngine.h"
#include "QvServiceBlocks.h"
#include "ServicePanel.h"
#include "support/AbortFlagsReset.h"
#include "support/ManualClockScope.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScriptedTransport.h"
#include "support/SimSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace caretrack;
using caretrack_test::FakeView;
using caretrack_test::Hex;
using caretrack_test::Panel;
using Bytes = std::vector<std::uint8_t>;

// Block 0E after EditAndWrite: bytes 7 and 8 hold 600 and bytes 13 to 16 hold 1800000 s, with the
// checksum renewed. The other bytes are those the module started with.
const Bytes kGolden14 = Hex("01 01 0F 06 18 12 34 02 58 00 05 7E 40 00 1B 77 40 00 AA EF");

// Runs the real protocol and link against the simulator engine in one process. Each byte the
// protocol sends goes through the responder into the engine, and the engine's output comes back as
// the line's answer, so the tests can look at both the sent text and the module's stored blocks.
class ServiceLine : public testing::Test {
protected:
    ServiceLine() {
        // The divisors outlive a ServiceData object, so they are reset before and after each test;
        // otherwise debug mode switched on elsewhere would change the scaling here.
        Divisors::ResetForTest();
        modules.push_back(sim_system::SampleModule(0x0800, 15));
        // Held and the fault test reach this module as modules[1], so it has to stay second in the
        // list.
        modules.push_back(sim_system::SampleModule(0x0100, 12));
        engine =
            std::make_unique<kvt_sim::QvEngine>(modules, knobs, faults, [](const std::string&) {});
        // The optional is filled even when the engine has nothing to say; the answer is then an
        // empty string. The responder must be in place before Logon, which already talks to the
        // engine.
        line.SetResponder([this](std::uint8_t byte) {
            std::vector<std::uint8_t> out;
            engine->Receive(byte, kvt_sim::Clock::now(), 0, out);
            return std::optional<std::string>(std::string(out.begin(), out.end()));
        });
        EXPECT_TRUE(qv.LoadProtocol(0x0800));
        qv.SetCommsInterface(&line);
        EXPECT_TRUE(qv.Logon());
        EXPECT_TRUE(qv.SetTalkingModule(0x0100, 3));
    }
    ~ServiceLine() override { Divisors::ResetForTest(); }

    void Arm(const std::string& spec) {
        std::string error;
        EXPECT_TRUE(kvt_sim::ArmSystemFault(*engine, faults, spec, kvt_sim::Clock::now(), error))
            << error;
    }
    // The reference points into the module's live storage. A test that needs the state before a
    // write has to copy it, as start15 does.
    const Bytes& Held(std::uint16_t block) { return modules[1].FindBlock(block)->frames.at(0); }
    // Reads, types 6.5 hours into the first battery field and writes.
    void EditAndWrite() {
        data.ReadData();
        // A failed ASSERT leaves only this helper; the calling test goes on without the write.
        ASSERT_EQ(view.Status(), texts::kReceived);
        panel.Type(1005, "6.5");
        panel.Type(1002, "600");
        data.UpdateTimeToService();
        // Marks where the read's traffic ends, so that SentByWrite returns only what the write
        // sent.
        sentBeforeWrite = line.SentText().size();
        data.WriteData();
    }
    std::string SentByWrite() const { return line.SentText().substr(sentBeforeWrite); }

    SampleDatabaseScope database;
    ManualClockScope clock;
    AbortFlagsReset flags;
    std::vector<kvt_sim::SimModule> modules;
    kvt_sim::SimKnobs knobs;
    // The engine works on this very object: Arm changes it after the engine is built, and
    // assigning a fresh SimFaults lifts the faults again.
    kvt_sim::SimFaults faults;
    std::unique_ptr<kvt_sim::QvEngine> engine;
    ScriptedTransport line;
    KS_QVProtocol qv;
    QvServiceLink link{qv};
    FakeView view;
    Panel panel;
    // Declared after the link, view and panel because it is built from them.
    ServiceData data{link, view, panel.fields};
    std::size_t sentBeforeWrite = 0;
};

TEST_F(ServiceLine, AnEditIsStoredByTheModuleAsWorkedOutByHand) {
    const Bytes start15 = Held(0x0F);
    EditAndWrite();
    EXPECT_EQ(view.Status(), texts::kWritten);
    EXPECT_EQ(Held(0x0E), kGolden14);
    const Bytes& held15 = Held(0x0F);
    EXPECT_EQ(Bytes(held15.begin(), held15.begin() + 5), Hex("01 00 00 5B 68"));
    EXPECT_EQ(Bytes(held15.end() - 5, held15.end()), Hex("04 D2 00 54 54"));
    // Past the first counter and up to the checksum, block 0F has to be the same as before the
    // write.
    EXPECT_EQ(Bytes(held15.begin() + 5, held15.end() - 2),
              Bytes(start15.begin() + 5, start15.end() - 2));
    // The service write around program mode, then the polls: '?' twice, then '3'.
    const std::string sent = SentByWrite();
    EXPECT_EQ(sent.rfind("S1", 0), 0u) << sent;
    EXPECT_NE(sent.find("@0E"), std::string::npos);
    EXPECT_LT(sent.find("@0E"), sent.find("@0F"));
    EXPECT_LT(sent.find("@0F"), sent.find("S2"));
    std::size_t polls = 0;
    for (std::size_t at = sent.find("S3"); at != std::string::npos; at = sent.find("S3", at + 1)) {
        ++polls;
    }
    // The poll is sent as "S3" and repeated while the module answers '?', so two such answers and
    // the final '3' make three.
    EXPECT_EQ(polls, 3u);
    EXPECT_EQ(engine->Status(kvt_sim::Clock::now()).find("program mode"), std::string::npos);

    // Read back, the module shows what was written.
    Panel again;
    FakeView againView;
    ServiceData reread(link, againView, again.fields);
    reread.ReadData();
    EXPECT_EQ(again.Shown(1005), "6.50");
    EXPECT_EQ(again.Shown(1002), "600");
    EXPECT_EQ(again.Shown(1008), "500.00");
    EXPECT_EQ(again.Shown(1004), "4660");
}

struct FaultCase {
    const char* fault;
    const char* status;
    bool stored;
    bool blocksSent;
};

TEST_F(ServiceLine, TheModulesFaultsFailTheWrite) {
    // A refused write sends the blocks without storing them. With service-fail and service-busy
    // the module does store them, yet the status is a failure because the result poll never ends
    // in '3'.
    const FaultCase cases[] = {
        {"service-not-ready", texts::kNotReady, false, false},
        {"refuse-write", texts::kWriteFailed, false, true},
        {"service-fail", texts::kWriteFailed, true, true},
        {"service-busy", texts::kWriteFailed, true, true},
    };
    for (const FaultCase& row : cases) {
        SCOPED_TRACE(row.fault);
        // Faults and block 0E are put back for each row, since a row that stored the block would
        // make the next one look stored too.
        faults = kvt_sim::SimFaults{};
        engine->ClearOwnFaults();
        modules[1].FindBlock(0x0E)->frames[0] =
            Hex("01 01 0F 06 18 12 34 01 F4 00 05 7E 40 00 15 F9 00 00 54 6E");
        Arm(row.fault);
        EditAndWrite();
        EXPECT_EQ(view.Status(), row.status);
        EXPECT_EQ(Held(0x0E) == kGolden14, row.stored);
        EXPECT_EQ(SentByWrite().find("@0E") != std::string::npos, row.blocksSent);
    }
}

TEST_F(ServiceLine, ABlockWithAWrongSumIsAReadError) {
    Arm("bad-checksum 0100 0F");
    data.ReadData();
    EXPECT_EQ(view.Status(), texts::kReadFailed);
    // Block 0E is read first and arrives whole, so its due value is shown although the read as a
    // whole fails.
    EXPECT_EQ(panel.Shown(1002), "500");
    data.WriteData();
    EXPECT_EQ(view.Status(), texts::kNotRead);
}

TEST_F(ServiceLine, KeepAliveAndLoggingOnAgain) {
    EXPECT_TRUE(link.KeepAlive());
    Arm("silent");
    EXPECT_FALSE(link.KeepAlive());
    // Logging on again has to fail while the module is silent, and once it answers must also
    // select module 0x0100 again, not just the master.
    EXPECT_FALSE(link.LogOnAgain());
    faults = kvt_sim::SimFaults{};
    EXPECT_TRUE(link.LogOnAgain());
    EXPECT_EQ(qv.GetTalkingModule(), 0x0100);
    EXPECT_TRUE(link.KeepAlive());
}

} // namespace
