/*
 * Tests how the builder's phases and its cleanup behave as a whole: return values, log lines,
 * module fields and the loan of the definition. A module is first built untyped, which borrows its
 * definition tree, then typed at most once, and DestroyModule gives the tree back. BuiltModule
 * does the destroying when its scope ends, so the tests use inner scopes to look at the database
 * afterwards. The log is captured after a BuiltModule is constructed, because its constructor
 * scans the database.
 */
#include "model/builder/KM_ModuleBuilder.h"

#include "core/model/builder/BuilderDatabase.h"
#include "model/items/KM_Module.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using builder_test::BuilderLines;
using builder_test::BuiltModule;
using builder_test::DefinitionIsLoaded;

namespace {

// Counts the lines that equal the text as a whole; a line that merely contains it does not count.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

} // namespace

// A version, module or type the database does not hold fails with one line and leaves nothing
// behind: no module, and the definition's use count where it was (its tree is freed again).
TEST(KM_ModuleBuilder, UnknownVersionOrModuleFailsCleanly) {
    // 0x0B13 is a module whose version 3 builds below, so asking for version 4 fails on the
    // version.
    for (const auto& [moduleId, version] : {std::pair<std::uint16_t, std::uint16_t>{0x0B13, 4},
                                            std::pair<std::uint16_t, std::uint16_t>{0x0B1F, 3}}) {
        BuiltModule module;
        LogCapture log(KS_LogType::All);
        EXPECT_FALSE(module.BuildUntyped(moduleId, version));
        EXPECT_EQ(module.Get(), nullptr);
        const auto lines = log.CloseToLines();
        EXPECT_EQ(CountLines(lines, "BuildUntypedVersionOfModule: - Failed"), 1u);
        EXPECT_EQ(lines.size(), 2u) << "the start line and the failure line";
    }
    EXPECT_FALSE(DefinitionIsLoaded(0x0B13));
    {
        BuiltModule module;
        ASSERT_TRUE(module.BuildUntyped(0x0B13, 3));
        // The check borrows and frees the definition itself before it looks, so it is true here
        // because of the module's own loan.
        EXPECT_TRUE(DefinitionIsLoaded(0x0B13)) << "borrowed while the module lives";
    }
    EXPECT_FALSE(DefinitionIsLoaded(0x0B13)) << "given back by DestroyModule";
    // Null pointers for the descriptor and for the result are refused with false.
    EXPECT_FALSE(KM_ModuleBuilder::BuildUntypedVersionOfModule(0x0B13, nullptr, true, nullptr));
}

// The fields phase 1 writes, the start lines of both phases and the type's texts.
TEST(KM_ModuleBuilder, PhasesSetTheModulesFields) {
    BuiltModule module;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(module.BuildUntyped(0x0B13, 3));
    EXPECT_EQ(module->GetModuleID(), 0x0B13);
    EXPECT_EQ(module->GetVersion(), 3);
    // Slot 7 is the last of the eight descriptor words; BuildUntyped sets word 0 to the version
    // and leaves the others at 0xFFFF.
    EXPECT_EQ(module->GetVerDescriptor()[7], 0xFFFF);
    EXPECT_EQ(module->GetType(), KM_Module::kTypeUnknown);
    std::string name;
    module->GetModuleStrings(&name, nullptr, nullptr);
    EXPECT_EQ(name, "Handlers fixture");
    ASSERT_TRUE(module.AddType(0));
    EXPECT_EQ(module->GetType(), 0);
    EXPECT_EQ(module->GetTypeInfoId(), 21u);
    EXPECT_FALSE(module.InvalidValue());
    // The read lines of the container are dropped first, so that the builder's start line is at
    // index 0.
    const auto lines = BuilderLines(log.CloseToLines());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "BuildUntypedVersionOfModule: ModID=0xb13  VerDescriptor[]=3 65535 65535 65535");
    EXPECT_EQ(lines[1], "BuildUntypedVersionOfModule: Processing records ...");
    EXPECT_EQ(CountLines(lines, "AddTypeSpecificInformationToModule: ModID=0x0B13 adding type 0 "
                                "information"),
              1u);
    EXPECT_EQ(CountLines(lines, "AddTypeSpecificInformationToModule: Processing records ..."), 1u);
    // The copy set without a list stops its pass.
    EXPECT_EQ(CountLines(lines, "AddTypeSpecificInformationToModule: Error during processing of "
                                "CopySetRec in CopySets."),
              1u);
}

// A typed module refuses a second type; a type the version does not offer leaves it untyped;
// a type the type parameter cannot take fails after typing.
TEST(KM_ModuleBuilder, TypingRules) {
    {
        BuiltModule module;
        ASSERT_TRUE(module.BuildUntyped(0x0B13, 3));
        ASSERT_TRUE(module.AddType(0));
        LogCapture log(KS_LogType::All);
        // The refusal comes before any change: the type stays 0, and the log ends with the error
        // line.
        EXPECT_FALSE(module.AddType(2));
        EXPECT_EQ(module->GetType(), 0);
        EXPECT_FALSE(module.InvalidValue());
        const std::vector<std::string> expected = {
            "AddTypeSpecificInformationToModule: ModID=0x0B13 adding type 2 information",
            "AddTypeSpecificInformationToModule: Error - module 0x0B13 already has type",
        };
        EXPECT_EQ(log.CloseToLines(), expected);
    }
    {
        BuiltModule module;
        ASSERT_TRUE(module.BuildUntyped(0x0B13, 3));
        // Taken before the attempt, to show that a type the version lacks adds no items.
        const std::size_t items = module->GetItemMap().Size();
        LogCapture log(KS_LogType::All);
        EXPECT_FALSE(module.AddType(1));
        EXPECT_EQ(module->GetType(), KM_Module::kTypeUnknown);
        EXPECT_EQ(module->GetItemMap().Size(), items);
        const auto lines = log.CloseToLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "AddTypeSpecificInformationToModule: - Failed");
    }
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(0x0B13, 3));
    LogCapture log(KS_LogType::All);
    EXPECT_FALSE(module.AddType(2)) << "a module without a type parameter takes only type 0";
    // The type was already set when the failure came, so false from AddType does not mean that the
    // module is still untyped.
    EXPECT_EQ(module->GetType(), 2);
    const auto lines = log.CloseToLines();
    EXPECT_EQ(lines.back(), "AddTypeSpecificInformationToModule: - Failed");
}

// DestroyModule accepts a null argument and a pointer that is already null, and it sets the
// caller's pointer to null after destroying.
TEST(KM_ModuleBuilder, DestroyModuleSetsThePointerToNull) {
    KM_ModuleBuilder::DestroyModule(nullptr);
    KM_Module* none = nullptr;
    KM_ModuleBuilder::DestroyModule(&none);
    BuiltModule module;
    ASSERT_TRUE(module.BuildUntyped(0x0B10, 1));
    // Slot passes the address of the member itself, so the destructor of BuiltModule later finds
    // null there and does not destroy the module twice.
    KM_ModuleBuilder::DestroyModule(module.Slot());
    EXPECT_EQ(module.Get(), nullptr);
    EXPECT_FALSE(DefinitionIsLoaded(0x0B10));
}
