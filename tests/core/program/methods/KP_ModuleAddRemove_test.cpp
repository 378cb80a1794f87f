/*
 * Tests adding modules to a program and removing them by position, through AddModule and
 * RemoveModule. Successful calls are checked by the order of the module IDs and by the type and
 * values of the new module. Failed calls must leave the program unchanged and report themselves
 * twice, as log lines and as an error frame read through FrameOf.
 */
#include "program/methods/KP_ModuleAddRemove.h"

#include "core/program/methods/ProgramMethods.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace program_methods_test;

class ModuleAddRemove : public ProgramMethodsTest {};

// With version 12 and type 3 the module gets that type and its default values, such as a
// PowerRating of 80. The ZEMA module, added with version 0 and no type given, is still accepted
// but stays of unknown type. New modules go to the end of the list.
TEST_F(ModuleAddRemove, AddedModulesAreTypedWithDefaultsOrLeftUntyped) {
    auto program = MakeProgram({{kQvMaster, Info(15, 1)}});
    KM_Module* added = nullptr;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(KP_ProgramMethods::AddModule(program.get(), kPower, Info(12, 3), true, &added));
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "AddModule: adding Module=0x0100 Ver=12 Type=3 DefaultModule=1"));
    ASSERT_EQ(added, ModuleOf(*program, kPower));
    EXPECT_EQ(added->GetType(), 3);
    EXPECT_EQ(Value(added, "PowerRating"), 80u);

    ASSERT_TRUE(KP_ProgramMethods::AddModule(program.get(), kZema, Info(0), true, &added));
    EXPECT_EQ(added->GetType(), KM_Module::kTypeUnknown);
    EXPECT_EQ(ModuleIds(*program), (std::vector<std::uint16_t>{kQvMaster, kPower, kZema}));
}

// Covers a module already present and a type or version that the database lacks. The duplicate
// asks for version 13, so a master still at version 15 and at the same address shows that it was
// not replaced.
TEST_F(ModuleAddRemove, AFailedAddLeavesTheProgramAsItWas) {
    struct Case {
        const char* what;
        std::uint16_t moduleId;
        MOD_INFO info;
        const char* line;
        std::vector<std::string> frame;
    };
    const Case cases[] = {
        {"already in the program",
         kQvMaster,
         Info(13, 1),
         "AddModule: failed to adding Module 0x0800  Ver=13  Type=1",
         {"KP_ProgramMethods::AddModule", "Fail on Module: 0x0800", "Version: 13", "Type: 1"}},
        {"a type the database lacks",
         kPower,
         Info(11, 3),
         "AddModule: failed to adding Module 0x0100  Ver=11  Type=3",
         {"KP_ProgramMethods::AddModule", "Fail on Module: 0x0100", "Version: 11", "Type: 3"}},
        {"a version the database lacks",
         kPower,
         Info(40, 1),
         "AddModule: failed to adding Module 0x0100  Ver=40  Type=1",
         {"KP_ProgramMethods::AddModule", "Fail on Module: 0x0100", "Version: 40", "Type: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = MakeProgram({{kQvMaster, Info(15, 1)}});
        KM_Module* master = ModuleOf(*program, kQvMaster);
        // The result is dropped: the call is made so that error information from an earlier case
        // does not mix with the frame checked below.
        KP_Errors::GetAdditionalErrorInfo();
        // Starts as a valid pointer, so the null check below proves that a failed add resets it.
        KM_Module* added = master;
        LogCapture log(KS_LogType::All);
        EXPECT_FALSE(KP_ProgramMethods::AddModule(program.get(), c.moduleId, c.info, true, &added));
        const std::vector<std::string> lines = log.CloseToLines();
        EXPECT_EQ(added, nullptr);
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(FrameOf("KP_ProgramMethods::AddModule"), c.frame);
        EXPECT_EQ(ModuleIds(*program), std::vector<std::uint16_t>{kQvMaster});
        EXPECT_EQ(ModuleOf(*program, kQvMaster), master);
        EXPECT_EQ(master->GetVersion(), 15);
    }
    EXPECT_FALSE(KP_ProgramMethods::AddModule(nullptr, kPower, Info(12, 1), true));
}

// The middle one of three modules is removed, so the neighbours on both sides must stay in order.
TEST_F(ModuleAddRemove, RemovingTakesTheModuleAtTheIndex) {
    auto program = MakeProgram({{kPower, Info(12, 1)}, {kQvMaster, Info(15, 1)}, {kZema, Info(1)}});
    int index = -1;
    ASSERT_TRUE(KP_ProgramMethods::FindModuleIndex(program.get(), kQvMaster, index));
    LogCapture log(KS_LogType::All);
    EXPECT_TRUE(KP_ProgramMethods::RemoveModule(program.get(), index));
    EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{"RemoveModuleFromProgram:"});
    EXPECT_EQ(ModuleIds(*program), (std::vector<std::uint16_t>{kPower, kZema}));
    // Destroying the removed module must also release its definition.
    EXPECT_FALSE(builder_test::DefinitionIsLoaded(kQvMaster)) << "given back when destroyed";
}

// With two modules the valid positions are 0 and 1, so -1 and 2 are the nearest ones outside.
TEST_F(ModuleAddRemove, RemovingOutsideTheListFails) {
    auto program = MakeProgram({{kPower, Info(12, 1)}, {kZema, Info(1)}});
    for (const int index : {-1, 2}) {
        SCOPED_TRACE(index);
        KP_Errors::GetAdditionalErrorInfo();
        LogCapture log(KS_LogType::All);
        EXPECT_FALSE(KP_ProgramMethods::RemoveModule(program.get(), index));
        EXPECT_EQ(log.CloseToLines(),
                  (std::vector<std::string>{"RemoveModuleFromProgram:",
                                            "RemoveModuleFromProgram: - FAILED"}));
        EXPECT_EQ(FrameOf("KP_ProgramMethods::RemoveModule"),
                  std::vector<std::string>{"KP_ProgramMethods::RemoveModule"});
        EXPECT_EQ(program->NumModules(), 2);
    }
    // A null program is reported as a failure even with position 0.
    EXPECT_FALSE(KP_ProgramMethods::RemoveModule(nullptr, 0));
}

} // namespace
