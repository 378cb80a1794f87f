// Every comms script of the sample QV modules, and every block read command, runs through the
// script interpreter against the simulator over a real serial transport.
#include "tools/kvt-sim/SimClient.h"

#include "comms/protocol/KS_ScriptedProtocolABC.h"
#include "services/files/KS_FileInfo.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The interpreter with the busy poll the QV protocol runs for macro 1: '.' until the module
// answers '?' and two characters.
class ScriptRunner : public KS_ScriptedProtocolABC {
private:
    // Macros other than 1 count as done without any traffic, so a script that uses one simply goes
    // on.
    bool ExecuteCOMprintfMacro(std::uint32_t macro) override {
        if (macro != 1) {
            return true;
        }
        // At most 25 polls, so a module that stays busy fails the script instead of hanging the
        // test.
        for (int attempt = 0; attempt < 25; ++attempt) {
            transport->TXchar('.');
            const int answer = transport->RXchar(100, -1);
            if (answer == '?') {
                return COMprintf("%2I");
            }
            // The two characters after a '!' have to be taken in before the next poll, or they
            // would be read as its answer. Anything but '?' or '!' ends the poll as a failure.
            if (answer != '!' || !COMprintf("%2I")) {
                return false;
            }
            transport->Delay(200);
        }
        return false;
    }
};

// The scripts of the module's CommsScripts record by attribute name.
std::map<std::string, std::string> ReadScripts(std::uint16_t moduleId, std::uint16_t version) {
    // The id goes into the file name as four lower-case hexadecimal digits, 0x0A00 giving
    // MDF0a00.XMKV, which matters where file names are case-sensitive.
    char name[32];
    std::snprintf(name, sizeof name, "/MDB/MDF%04x.XMKV", moduleId);
    KS_FileInfo file;
    file.SetFile(std::string(KVT_TEST_DATA_DIR) + name);
    KD_ModuleDefinition definition;
    // The definition is loaded only if the file opened. A failure is recorded without leaving the
    // function, so the caller still gets a map.
    EXPECT_TRUE(file.OpenForRead() && definition.LoadDefinition(&file)) << name;
    KD_RecIterator records(definition);
    // Start, version and filter are set before First(), which then settles on the protocol record
    // that the tag iterator below starts from.
    records.StartAtId(kModulePropertiesId);
    records.SetVersion(version);
    records.SetTagFilter("CommsProtocolRec");
    records.First();
    EXPECT_FALSE(records.IsDone());
    KD_TagIterator scripts(records);
    scripts.StartAtCurrent(records);
    scripts.SetTagFilter("CommsScripts");
    scripts.First();
    // 13 scripts of 128 bytes make 1664. The zero fill turns scripts that could not be read into
    // empty strings.
    char data[1664] = {};
    EXPECT_TRUE(!scripts.IsDone() && scripts.GetData(data, sizeof data));
    const char* names[] = {"EnterWrite",  "LeaveWrite",  "EnterRead", "LeaveRead",  "Logon",
                           "ResetComs",   "GetLogonStr", "Logoff",    "TestLogoff", "TestLogon",
                           "EraseEvents", "OtherModule", "GoToMaster"};
    std::map<std::string, std::string> byName;
    for (int i = 0; i < 13; ++i) {
        // The position in names gives the offset, so their order must follow the record:
        // "OtherModule" is number 11 and starts at byte 1408. strnlen keeps a script that fills
        // all 128 bytes from running into the next one.
        byName[names[i]] = std::string(data + 128 * i, strnlen(data + 128 * i, 128));
    }
    return byName;
}

struct Module {
    std::uint16_t id;
    std::uint16_t version;
    std::vector<std::pair<int, int>> reads; // block and sub-block numbers
};

// Id and version choose the definition record and must also match what the simulated module
// reports. Block 0x04 of module 0x0100 is listed twice to cover sub-blocks 0 and 3.
const Module kModules[] = {{0x0800, 15, {{0x01, 0}, {0x07, 0}, {0x08, 0}, {0x10, 0}}},
                           {0x0100, 12, {{0x03, 0}, {0x04, 0}, {0x04, 3}}},
                           {0x0A00, 3, {{0x20, 0}}},
                           {0xA000, 1, {{0x30, 0}}}};

// Only block 0x04 of module 0x0100 is read by 'V' with a sub-block number, 04 and 03 for sub-block
// 3. The caller passes both numbers every time; the 'U' form has one place for a number and leaves
// the second unused.
const char* ReadCommand(std::uint16_t moduleId, int block) {
    if (moduleId == 0x0100 && block == 0x04) {
        return "%300TV%10W%02X%02X%I";
    }
    return "%300TU%10W%02X%I";
}

TEST(SampleScripts, EveryScriptSucceedsThroughTheInterpreter) {
    RunningSim running(SampleOptions());
    SerialPort port(running.sim.SlavePath());
    ScriptRunner runner;
    runner.SetCommsInterface(&port.Transport());
    char logon[128] = {};

    const auto master = ReadScripts(0x0800, 15);
    ASSERT_TRUE(runner.COMprintf(master.at("ResetComs").c_str()));
    ASSERT_TRUE(runner.COMprintf(master.at("TestLogoff").c_str()));
    ASSERT_TRUE(runner.COMprintf(master.at("Logon").c_str(), ScriptBuffer(logon), "\n"));
    EXPECT_STREQ(logon, "ID=0800 DFVN=0F\r\n");
    ASSERT_TRUE(runner.COMprintf(master.at("TestLogon").c_str()));
    ASSERT_TRUE(runner.COMprintf(master.at("EnterRead").c_str()));
    ASSERT_TRUE(runner.COMprintf(master.at("LeaveRead").c_str()));

    for (const auto& module : kModules) {
        SCOPED_TRACE(module.id);
        const auto scripts = ReadScripts(module.id, module.version);
        if (module.id != 0x0800) {
            ASSERT_TRUE(runner.COMprintf(master.at("OtherModule").c_str(), module.id));
            // Cleared so that the previous module's identification cannot pass for this one's.
            std::memset(logon, 0, sizeof logon);
            ASSERT_TRUE(
                runner.COMprintf(scripts.at("GetLogonStr").c_str(), ScriptBuffer(logon), "\n"));
            char expected[64];
            std::snprintf(expected, sizeof expected, "ID=%04X DFVN=%02X\r\n", module.id,
                          module.version);
            EXPECT_STREQ(logon, expected);
        }
        ASSERT_TRUE(runner.COMprintf(scripts.at("TestLogon").c_str()));
        ASSERT_TRUE(runner.COMprintf(scripts.at("ResetComs").c_str()));
        // The erase has to stand between EnterWrite and LeaveWrite, and it runs once per module,
        // which the status check at the end relies on.
        ASSERT_TRUE(runner.COMprintf(scripts.at("EnterWrite").c_str()));
        ASSERT_TRUE(runner.COMprintf(scripts.at("EraseEvents").c_str()));
        ASSERT_TRUE(runner.COMprintf(scripts.at("LeaveWrite").c_str()));
        for (const auto& [block, sub] : module.reads) {
            ASSERT_TRUE(runner.COMprintf(scripts.at("ResetComs").c_str()));
            ASSERT_TRUE(runner.COMprintf(ReadCommand(module.id, block), block, sub)) << block;
            // The block text up to its '*', which ends the read.
            char data[16384] = {};
            // One byte is held back from the size, so the zero-filled buffer keeps a terminator.
            EXPECT_GT(runner.COMscanf(data, sizeof data - 1, "\x01", false), 0) << block;
        }
        ASSERT_TRUE(runner.COMprintf(scripts.at("TestLogon").c_str()));
        // The next module is addressed, and the final log-off made, with the master's scripts, so
        // the line has to be back with the master first.
        if (module.id != 0x0800) {
            ASSERT_TRUE(runner.COMprintf(scripts.at("GoToMaster").c_str()));
        }
    }
    ASSERT_TRUE(runner.COMprintf(master.at("Logoff").c_str()));
    EXPECT_TRUE(runner.COMprintf(master.at("TestLogoff").c_str()));
    bool quit = false;
    const std::string status = running.sim.Command("status", quit);
    // A count of exactly 1 for each module shows that every erase reached the module addressed at
    // the time and no other.
    for (const char* line :
         {"module 0x0800 version 15, erased 1 times", "module 0x0100 version 12, erased 1 times",
          "module 0x0A00 version 3, erased 1 times", "module 0xA000 version 1, erased 1 times"}) {
        EXPECT_NE(status.find(line), std::string::npos) << status;
    }
}

} // namespace
