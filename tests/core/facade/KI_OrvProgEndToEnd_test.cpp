// The facade's program changes end to end against the simulated QV system: a program read, saved,
// opened, converted by type and version, written and read back; a program built module by module
// with a copy set taken from another saved program, written and read back; ZEMA added, written
// to a system without it, removed and written again; failures on the way ending in their error;
// a block that neither the system nor the master's backup brings left unread and unwritten.
#include "core/facade/FacadeOnSim.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace facade_test {
namespace {

using program_methods_test::SetValue;
using program_methods_test::Value;

using Values = std::map<ValueKey, std::uint32_t>;

std::string Place(const std::pair<std::uint16_t, std::uint16_t>& key) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(key.first),
                  static_cast<unsigned>(key.second));
    return text;
}

// "MMMM:IIII A -> B" for each value that both sides hold and that differs. (A module read from
// the system holds only what its program and information lists bring, not every item of a module
// built whole.)
std::vector<std::string> Differences(const Values& a, const Values& b) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : a) {
        const auto other = b.find(key);
        if (other != b.end() && other->second != value) {
            lines.push_back(Place(key) + " " + std::to_string(value) + " -> " +
                            std::to_string(other->second));
        }
    }
    return lines;
}

Values MasterOnly(const Values& values) {
    Values master;
    for (const auto& [key, value] : values) {
        if (key.first == kQvMaster) {
            master[key] = value;
        }
    }
    return master;
}

// The modules as "MMMM version V type T", in ascending ID.
std::vector<std::string> ModuleLines(const KP_Program& program) {
    std::vector<std::string> lines;
    for (int index = 0; index < program.NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (program.GetModulePtr(index, module) && module != nullptr) {
            char line[48];
            std::snprintf(line, sizeof line, "%04X version %u type %u",
                          static_cast<unsigned>(module->GetModuleID()),
                          static_cast<unsigned>(module->GetVersion()),
                          static_cast<unsigned>(module->GetType()));
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class FacadeEndToEnd : public FacadeOnSimTest {
protected:
    void SetUp() override { CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING); }
    void TearDown() override {
        FacadeOnSimTest::TearDown();
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    }

    // Connects to the QV system with the changes and waits until the system is known and its
    // background scan has ended.
    void ConnectScanned(const std::vector<kvt_sim::ModuleChoice>& changes = {},
                        const std::string& mdbFolder = {}) {
        sim_system::SimSystemOptions options = sim_system::SimSystemOptions::Qv();
        options.modules = changes;
        options.mdbFolder = mdbFolder;
        Connect(options);
        ASSERT_TRUE(WaitForSystem(true)) << KI_OrvProgPeer::CommsThread(linked).StartFailure();
    }
    void ReadProgram() { ASSERT_TRUE(m_connection.ReadProgram()) << linked.GetLastError(); }
    // Writes the current program without a power cycle; the error the write recorded.
    KP_Errors::eERROR WriteProgram() {
        EXPECT_TRUE(linked.Write(false)) << linked.GetLastError();
        const KP_Errors::eERROR recorded = linked.GetLastError();
        EXPECT_EQ(PumpUntilOneOf({eCommsProgramWriteDone, eCommsProgramWriteFailed,
                                  eCommsProgramWriteDonePowerCycleNext}),
                  eCommsProgramWriteDone);
        EXPECT_FALSE(linked.PostWrite(false));
        return recorded;
    }
    // Reads the system back through a connection of its own, whose block cache holds nothing
    // this connection wrote (a module kept in the cache is read from it), and compares the
    // modules and the master's values with what was written; the values read into readBack.
    // The port is closed first: one connection at a time talks to the system.
    void ExpectReadBack(const Values& written, const std::vector<std::string>& modules,
                        Values* readBack = nullptr) {
        linked.CloseCommPort();
        SimConnection reader;
        ASSERT_TRUE(reader.Open());
        ASSERT_TRUE(reader.WaitForSystem(true));
        ASSERT_TRUE(reader.ReadProgram()) << reader.facade.GetLastError();
        const KP_Program& back = *reader.facade.GetCurrentProgram();
        EXPECT_EQ(ModuleLines(back), modules);
        EXPECT_EQ(Differences(MasterOnly(written), ValuesOf(back)), std::vector<std::string>{});
        if (readBack != nullptr) {
            *readBack = ValuesOf(back);
        }
    }
    KM_Module& Module(std::uint16_t moduleId) {
        KM_Module* module = program_methods_test::ModuleOf(*linked.GetCurrentProgram(), moduleId);
        EXPECT_NE(module, nullptr) << std::hex << moduleId;
        return *module;
    }
    void Save(const std::string& path) { ASSERT_TRUE(linked.Save(path.c_str())) << path; }
    void Open(const std::string& path) { ASSERT_TRUE(linked.Open(path.c_str())) << path; }
    std::vector<ConversionInfoStruct> Offers(bool types) {
        std::vector<ConversionInfoStruct> infos;
        EXPECT_TRUE(types ? linked.GetTypeConversionInfo(infos)
                          : linked.GetVersionConversionInfo(infos));
        return infos;
    }

    TempFolder folder;
};

TEST_F(FacadeEndToEnd, AProgramReadSavedOpenedAndConvertedIsWrittenAndReadBackAsConverted) {
    ConnectScanned();
    ReadProgram();
    const std::string saved = folder / "read.opr";
    Save(saved);
    // Saving prepares the program for output, as a write does: its values are taken after.
    const Values read = ValuesOf(*linked.GetCurrentProgram());
    linked.ResetProgram();
    Open(saved);
    EXPECT_EQ(Differences(read, ValuesOf(*linked.GetCurrentProgram())), std::vector<std::string>{});

    Offers(true);
    ASSERT_EQ(linked.DoTypeConversion("QV PKE Master", "DBG Type 1", "DBG Type 2", false),
              CONVERSION_DONE);
    Offers(false);
    ASSERT_EQ(linked.DoVersionConversion("QV Seating Module", "DBG Ver 3", "DBG Ver 2", false),
              CONVERSION_DONE);
    const std::vector<std::string> converted = {"0100 version 12 type 1", "0800 version 15 type 2",
                                                "0A00 version 2 type 2"};
    EXPECT_EQ(ModuleLines(*linked.GetCurrentProgram()), converted);
    EXPECT_EQ(Module(kQvMaster).ReadTypeParam(), 2);
    EXPECT_TRUE(linked.IsChanged());
    EXPECT_NE(Differences(read, ValuesOf(*linked.GetCurrentProgram())), std::vector<std::string>{});

    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_UNKNOWN);
    ExpectReadBack(ValuesOf(*linked.GetCurrentProgram()), converted);
}

TEST_F(FacadeEndToEnd, AProgramBuiltModuleByModuleWithACopiedSetIsWrittenAndReadBack) {
    ConnectScanned();
    linked.ResetProgram();
    for (const auto& [moduleId, version] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
             {kQvMaster, 15}, {kPower, 12}, {kSeating, 3}}) {
        ASSERT_TRUE(linked.AddModule(moduleId, version)) << std::hex << moduleId;
    }
    const std::string made = folder / "made.opr";
    Save(made);
    // The source of the copy differs in the motor gain, which the motor copy set carries, and
    // in the ramp, which it does not.
    KP_Program& program = *KI_OrvProgPeer::Program(linked);
    SetValue(program_methods_test::ModuleOf(program, kPower), "MotorGain1", 7);
    SetValue(program_methods_test::ModuleOf(program, kPower), "RampUp", 12);
    const std::string from = folder / "from.opr";
    Save(from);
    Open(made);
    const std::uint32_t ramp = Value(&Module(kPower), "RampUp");

    std::vector<ModuleCopySets> sets;
    ASSERT_TRUE(linked.GetCopySets(sets));
    std::map<std::uint16_t, std::vector<std::uint16_t>> request;
    for (const ModuleCopySets& set : sets) {
        const auto motor = set.copySets.find("CSMotor");
        if (set.moduleId == kPower && motor != set.copySets.end()) {
            request[kPower] = motor->second.itemIds;
        }
    }
    ASSERT_EQ(request.size(), 1u);
    ASSERT_TRUE(linked.DoCopyItems(from.c_str(), request));
    EXPECT_EQ(Value(&Module(kPower), "MotorGain1"), 7u);
    EXPECT_EQ(Value(&Module(kPower), "RampUp"), ramp);

    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_UNKNOWN);
    const std::pair<std::uint16_t, std::uint16_t> gain{
        kPower, program_methods_test::Param(&Module(kPower), "MotorGain1")->GetID()};
    Values back;
    ExpectReadBack(ValuesOf(*linked.GetCurrentProgram()),
                   {"0100 version 12 type 1", "0800 version 15 type 1", "0A00 version 3 type 1"},
                   &back);
    // The power module's motor block comes back through the master's system backup.
    EXPECT_EQ(back[gain], 7u);
}

TEST_F(FacadeEndToEnd, ZemaAddedIsWrittenToASystemWithoutItWithItsErrorThenRemovedAndWritten) {
    ConnectScanned({{KI_OrvProg::kZemaModuleId, 0, 0, true}});
    ReadProgram();
    // Prepared for output as the writes will prepare it.
    Save(folder / "read.opr");
    const Values read = ValuesOf(*linked.GetCurrentProgram());
    const std::vector<std::string> modules = ModuleLines(*linked.GetCurrentProgram());

    ASSERT_EQ(linked.AddRemoveZEMA(), KI_OrvProg::eZEMA_ADDED);
    EXPECT_EQ(ModuleLines(*linked.GetCurrentProgram()).back(), "A000 version 0 type 0");
    // The write goes on without the module the system lacks, and says so.
    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_WRITE_MODULE_MISSING);

    ASSERT_EQ(linked.AddRemoveZEMA(), KI_OrvProg::eZEMA_REMOVED);
    EXPECT_EQ(ModuleLines(*linked.GetCurrentProgram()), modules);
    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_UNKNOWN);
    // The master's tables and every other value are as the program was read.
    EXPECT_EQ(Differences(read, ValuesOf(*linked.GetCurrentProgram())), std::vector<std::string>{});
    ExpectReadBack(read, modules);
}

TEST_F(FacadeEndToEnd, FailuresOnTheWayEndInTheirErrorAndLeaveTheProgram) {
    ConnectScanned();
    ReadProgram();
    const KP_Program* program = linked.GetCurrentProgram();
    const Values read = ValuesOf(*program);
    const std::string missing = folder / "missing.opr";

    std::map<std::uint16_t, std::vector<std::uint16_t>> request{{kPower, {0x0026}}};
    EXPECT_FALSE(linked.DoCopyItems(missing.c_str(), request));
    EXPECT_EQ(linked.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    EXPECT_FALSE(linked.Open(missing.c_str()));
    EXPECT_EQ(linked.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    Offers(true);
    EXPECT_EQ(linked.DoTypeConversion("QV PKE Master", "DBG Type 1", "DBG Type 9", true),
              CONVERSION_NOT_OFFERED);
    // A version offer is gone once types were asked for.
    EXPECT_EQ(linked.DoVersionConversion("QV Seating Module", "DBG Ver 3", "DBG Ver 2", true),
              CONVERSION_NOT_OFFERED);
    EXPECT_EQ(linked.GetCurrentProgram(), program);
    EXPECT_EQ(Differences(read, ValuesOf(*program)), std::vector<std::string>{});
}

// The first read after connecting builds the program from the modules found at log-on, the QV
// master alone: the other modules come from the master's system backup only, so the power
// module's drive block, which holds RampUp, must come from there too.
// (A read after a write on the same connection would find it in its block cache.)
TEST_F(FacadeEndToEnd, TheFirstReadTakesTheBlocksOfEveryModule) {
    ConnectScanned();
    ReadProgram();
    // The sample database's default, which the simulated power module holds.
    EXPECT_EQ(Value(&Module(kPower), "RampUp"), 40u);
}

// The fixture module 0x0120 is the sample power module whose backup block nests the power block
// but not the drive block (block 5). The first read takes the module from the master's backup
// alone, so the drive block comes from nowhere: the read names it as not in sync, its values do
// not read, and writing the program back, also once saved and opened, leaves the system's block
// as it was.
TEST_F(FacadeEndToEnd, ABlockNeitherTheSystemNorTheBackupHoldsIsLeftUnreadAndUnwritten) {
    constexpr std::uint16_t kGapped = 0x0120;
    constexpr std::uint16_t kDriveBlock = 5;
    const SampleDatabaseWith& database =
        m_fixtureDatabase.emplace(std::string(KVT_TEST_FIXTURES_DIR) + "/backup-gap");
    database.Register();
    ConnectScanned({{kGapped, 12, 1, false}}, database.MdbFolder());
    const std::vector<std::uint8_t> held =
        sim_system::HeldFrame(m_sim->Sim(), kGapped, kDriveBlock, 0);

    LogCapture log(KS_LogType::W | KS_LogType::E);
    ReadProgram();
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(linked.BlocksNotInSync(), (std::vector<KS_BlockKey>{{kGapped, kDriveBlock, 0}}));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CommsManager - block not in sync: ModID=0x0120 Block=5 SubBlock=0"),
              lines.end());
    std::uint32_t value = 0;
    for (const char* drive : {"RampUp", "RampDown", "StallTimeout"}) {
        KM_ValueParamABC* param = program_methods_test::Param(&Module(kGapped), drive);
        ASSERT_NE(param, nullptr) << drive;
        EXPECT_FALSE(param->GetValue(value)) << drive << " read as " << value;
    }
    // The power block came back from the backup, and the sample's own module came back whole.
    EXPECT_EQ(Value(&Module(kGapped), "CurrentLimit"), Value(&Module(kPower), "CurrentLimit"));
    EXPECT_EQ(Value(&Module(kPower), "RampUp"), 40u);

    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_UNKNOWN);
    EXPECT_EQ(sim_system::HeldFrame(m_sim->Sim(), kGapped, kDriveBlock, 0), held);

    // The file holds no drive block: opened, the program holds what the read brought and no
    // more, and written from there it still leaves the system's block as it was.
    const std::string saved = folder / "gap.opr";
    Save(saved);
    const Values read = ValuesOf(*linked.GetCurrentProgram());
    linked.ResetProgram();
    Open(saved);
    EXPECT_EQ(ValuesOf(*linked.GetCurrentProgram()), read);
    EXPECT_EQ(WriteProgram(), KP_Errors::eERROR_UNKNOWN);
    EXPECT_EQ(sim_system::HeldFrame(m_sim->Sim(), kGapped, kDriveBlock, 0), held);
}

} // namespace
} // namespace facade_test
