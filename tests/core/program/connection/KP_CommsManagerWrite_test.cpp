// The converted copy a write sends when a connected module does not take the program's version:
// built from hand-made programs against a connected system set into the comms thread's table.
#include "CommsManagerTest.h"

#include "core/program/methods/ProgramMethods.h"
#include "model/items/KM_Module.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Reaches the comms manager's converted copy, which only its write makes.
class KP_CommsManagerPeer {
public:
    static std::unique_ptr<KP_Program> CopyConvertAndMinimize(KP_CommsManager& manager,
                                                              KP_Program* source) {
        return manager.CopyConvertAndMinimize(source);
    }
    static const std::map<std::uint16_t, MOD_INFO>& LogonModules(const KP_CommsManager& manager) {
        return manager.m_connectedModuleInfo;
    }
};

namespace {

using comms_manager_test::TestCommsManager;
using program_methods_test::Info;
using program_methods_test::kPower;
using program_methods_test::kQvMaster;
using program_methods_test::kSeating;

class CopyConvertTest : public program_methods_test::ProgramMethodsTest {
protected:
    // The modules the comms thread's current table lists, as a connected system reports them.
    void Connect(const KP_ModuleInfoMap& modules) {
        KS_CommsContext& context = manager.Context();
        {
            std::lock_guard<std::mutex> guard(context.m_moduleLock);
            context.m_connectedModules = std::make_unique<MOD_TABLE>(modules);
        }
        context.SetCurrentModuleTable(KS_ModuleTable::eConnectedModules);
    }
    std::map<std::uint16_t, std::uint16_t> VersionsOf(const KP_Program& program) {
        std::map<std::uint16_t, std::uint16_t> versions;
        for (const std::uint16_t moduleId : program_methods_test::ModuleIds(program)) {
            versions[moduleId] = program_methods_test::ModuleOf(program, moduleId)->GetVersion();
        }
        return versions;
    }

    TestCommsManager manager;
};

const KP_ModuleInfoMap kProgramAt15 = {
    {kQvMaster, Info(15, 1)}, {kPower, Info(12, 1)}, {kSeating, Info(3, 1)}};

// Each module goes to the lowest version its connected module takes, the settings with it; a
// module the system lacks, or one no version of which the connected module takes, gives no copy.
TEST_F(CopyConvertTest, TheCopyTakesTheLowestVersionsTheConnectedModulesAccept) {
    struct Case {
        const char* what;
        KP_ModuleInfoMap connected;
        std::map<std::uint16_t, std::uint16_t> versions; // empty: no copy
        KP_Errors::eERROR error;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"a master at 13",
         {{kQvMaster, Info(13, 1)}, {kPower, Info(12, 1)}, {kSeating, Info(3, 1)}},
         {{kQvMaster, 13}, {kPower, 11}, {kSeating, 2}},
         KP_Errors::eERROR_UNKNOWN,
         ""},
        {"the seating module missing",
         {{kQvMaster, Info(13, 1)}, {kPower, Info(12, 1)}},
         {},
         KP_Errors::eERROR_WRITE_MODULE_MISSING,
         "Missing Module: 0x0A00"},
        {"a master no version of the database suits",
         {{kQvMaster, Info(9, 1)}, {kPower, Info(12, 1)}, {kSeating, Info(3, 1)}},
         {},
         KP_Errors::eERROR_WRITE_INCOMPATIBLE_VALUE,
         "Module's version incompatible or mismatch to database  0x0800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KP_Program> source = program_methods_test::MakeProgram(kProgramAt15);
        KM_Module* master = program_methods_test::ModuleOf(*source, kQvMaster);
        const std::uint32_t sleepTimer = program_methods_test::Value(master, "SleepTimer") + 5;
        program_methods_test::SetValue(master, "SleepTimer", sleepTimer);
        Connect(c.connected);
        manager.ClearLastError();

        const std::unique_ptr<KP_Program> copy =
            KP_CommsManagerPeer::CopyConvertAndMinimize(manager, source.get());
        EXPECT_EQ(manager.GetLastError(), c.error);
        EXPECT_TRUE(KP_CommsManagerPeer::LogonModules(manager).empty())
            << "what the log-on found is not the copy's to change";
        if (c.versions.empty()) {
            EXPECT_EQ(copy, nullptr);
            const std::vector<std::string> frame =
                program_methods_test::FrameOf("KP_CommsManager::CopyConvertAndMinimize");
            EXPECT_TRUE(program_methods_test::Contains(frame, c.detail)) << c.detail;
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(VersionsOf(*copy), c.versions);
        EXPECT_EQ(program_methods_test::Value(program_methods_test::ModuleOf(*copy, kQvMaster),
                                              "SleepTimer"),
                  sleepTimer);
        EXPECT_EQ(VersionsOf(*source), (std::map<std::uint16_t, std::uint16_t>{
                                           {kQvMaster, 15}, {kPower, 12}, {kSeating, 3}}))
            << "the source stays as it was";
    }
}

} // namespace
