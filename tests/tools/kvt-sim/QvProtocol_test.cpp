// The core's QV protocol over its serial transport against the simulated QV system: log-on,
// addressing, program mode, erasing, a block read and a whole power cycle.
#include "tools/kvt-sim/SimClient.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "support/SampleDatabaseScope.h"

namespace {

TEST(QvProtocolAgainstSim, LogsOnAddressesReadsErasesAndPowerCycles) {
    SampleDatabaseScope database;
    RunningSim running(SampleOptions());
    SerialPort port(running.sim.SlavePath());
    KS_QVProtocol qv;
    ASSERT_TRUE(qv.LoadProtocol(0x0800));
    qv.SetCommsInterface(&port.Transport());
    ASSERT_TRUE(port.Transport().Configure(qv.GetProtocolData()));

    EXPECT_TRUE(qv.ResetModComs());
    EXPECT_TRUE(qv.TestLoggedOff());
    ASSERT_TRUE(qv.Logon());
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);
    EXPECT_EQ(qv.GetModuleDFVN(), 15);
    EXPECT_TRUE(qv.TestLoggedOn());
    EXPECT_FALSE(qv.TestLoggedOff());

    // The event block: length word counting itself and the checksum, words summing to 0xFFFF.
    std::uint8_t buffer[64] = {};
    std::uint16_t stored = 0;
    EXPECT_TRUE(qv.ReadBlock("%300TU%10W%02X%I", 0x10, 0, buffer, sizeof buffer, 0x6F, &stored));
    EXPECT_EQ(stored, 22);
    EXPECT_TRUE(qv.EraseEventLog());

    ASSERT_TRUE(qv.SetTalkingModule(0x0100, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0100);
    EXPECT_EQ(qv.GetModuleDFVN(), 12);
    EXPECT_TRUE(qv.EraseEventLog());
    ASSERT_TRUE(qv.SetTalkingModule(0, 3));
    EXPECT_EQ(qv.GetTalkingModule(), 0x0800);

    ASSERT_TRUE(qv.PowerSleep());
    EXPECT_TRUE(qv.TestSleep());
    ASSERT_TRUE(qv.PowerCycle());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(qv.TestLoggedOff());
    ASSERT_TRUE(qv.Logon());
    EXPECT_TRUE(qv.TestLoggedOn());
    EXPECT_FALSE(qv.TestSleep());

    bool quit = false;
    const std::string status = running.sim.Command("status", quit);
    EXPECT_NE(status.find("module 0x0800 version 15, erased 1 times"), std::string::npos) << status;
    EXPECT_NE(status.find("module 0x0100 version 12, erased 1 times"), std::string::npos) << status;
    EXPECT_TRUE(qv.Logoff());
}

} // namespace
