/*
 * Checks the path from a map of module versions and types to a filled program: modules are made
 * untyped, then given their types, and only then take settings from a source program. The last
 * test adds the linkages that a conversion can carry along. Results are read from the modules
 * themselves, from captured log lines and from the error frame kept under the failing function's
 * name. Shared helpers keep the source and the call the same, so the tests of the two finding
 * modes differ in the mode alone.
 */
#include "program/methods/KP_ModuleConversion.h"

#include "core/program/methods/Linkages.h"
#include "core/program/methods/ProgramMethods.h"
#include "model/items/KM_NetVar.h"
#include "model/items/KM_PublicItems.h"
#include "support/LogCapture.h"
#include "support/ModuleItems.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace program_methods_test;

class ModuleConversion : public ProgramMethodsTest {};

TEST_F(ModuleConversion, ModuleInfoAndIndexFollowTheProgramsModules) {
    auto program = MakeProgram({{kQvMaster, Info(14, 2)}, {kZema, Info(1)}});
    KM_Module* zema = ModuleOf(*program, kZema);
    ASSERT_NE(zema, nullptr);
    RANGE_LIST ranges;
    ranges.count = 1;
    ranges.pairs[0] = {3, 5};
    zema->SetCompatibleTypes(ranges);

    // The entry for 0x1234 belongs to no module of the program. The size of 2 below shows that
    // GetModuleInfo replaces the map's old content instead of adding to it.
    KP_ModuleInfoMap info{{0x1234, Info(1)}};
    KP_ProgramMethods::GetModuleInfo(program.get(), info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[kQvMaster].versions[0], 14);
    EXPECT_EQ(info[kQvMaster].versions[1], 0xFFFF);
    EXPECT_EQ(info[kQvMaster].type, 2);
    EXPECT_EQ(info[kZema].type, 0);
    EXPECT_EQ(+info[kZema].compatibleTypes.count, 1);
    EXPECT_EQ(+info[kZema].compatibleTypes.pairs[0].high, 5);

    // A null program is accepted and empties the map, so no entry of the earlier program is left
    // in it.
    KP_ProgramMethods::GetModuleInfo(nullptr, info);
    EXPECT_TRUE(info.empty());

    // Starts at a value that neither lookup should give: the hit must write 1 and the miss must
    // write -1, so an index left untouched shows up.
    int index = 7;
    EXPECT_TRUE(KP_ProgramMethods::FindModuleIndex(program.get(), kZema, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(KP_ProgramMethods::FindModuleIndex(program.get(), kPower, index));
    EXPECT_EQ(index, -1);
}

TEST_F(ModuleConversion, AnEmptyMapBuildsNothingAndTypesNothing) {
    KP_Program program;
    EXPECT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, {}, true));
    EXPECT_TRUE(KP_ProgramMethods::AddTypeToModules(&program, {}, true, true));
    EXPECT_EQ(program.NumModules(), 0);
}

TEST_F(ModuleConversion, AVersionTheDatabaseLacksIsLeftOut) {
    KP_Program program;
    // Version 99 does not make the call fail: the power module is skipped and the master is still
    // made. The gap comes to light in the typing step, which fails when a module of the map is
    // missing.
    EXPECT_TRUE(KP_ProgramMethods::CreateUntypedModules(
        &program, {{kPower, Info(99)}, {kQvMaster, Info(15)}}, true));
    EXPECT_EQ(ModuleIds(program), std::vector<std::uint16_t>{kQvMaster});
    EXPECT_EQ(ModuleOf(program, kQvMaster)->GetType(), KM_Module::kTypeUnknown);
}

TEST_F(ModuleConversion, AnIdAlreadyInTheProgramFailsAndKeepsWhatWasThere) {
    auto program = MakeProgram({{kQvMaster, Info(13, 1)}});
    // The entries are taken in order of ID: power (0x0100) is made, the master (0x0800) is refused
    // as a duplicate, and seating (0x0A00) is never reached. Nothing is rolled back, so a caller
    // that gets false may hold a program with some of the modules added.
    EXPECT_FALSE(KP_ProgramMethods::CreateUntypedModules(
        program.get(), {{kPower, Info(11)}, {kQvMaster, Info(15)}, {kSeating, Info(3)}}, true));
    EXPECT_EQ(ModuleIds(*program), (std::vector<std::uint16_t>{kQvMaster, kPower}));
    EXPECT_EQ(ModuleOf(*program, kQvMaster)->GetVersion(), 13) << "the earlier master stays";
}

TEST_F(ModuleConversion, TypesComeFromTheMapThroughLinksOrAreZero) {
    // 0x0780 links its type to the master's and lies below it: it must wait for the master.
    const KP_ModuleInfoMap info{{kLinkedBelow, Info(1, 1)},
                                {kPower, Info(12, 3)},
                                {kQvMaster, Info(15, 2)},
                                {kSeating, Info(3, 1)},
                                {kZema, Info(1, 1)}};
    auto program = MakeProgram(info);
    EXPECT_EQ(ModuleOf(*program, kQvMaster)->GetType(), 2);
    // Typing also writes the type parameter, which holds a setting and not the type number: the
    // master's type 2 is stored as 1, and the power module's type 3 as a rating of 80.
    EXPECT_EQ(Value(ModuleOf(*program, kQvMaster), "ChairType"), 1u);
    EXPECT_EQ(ModuleOf(*program, kPower)->GetType(), 3);
    EXPECT_EQ(Value(ModuleOf(*program, kPower), "PowerRating"), 80u);
    // Linked modules follow the master whatever their map entry says.
    EXPECT_EQ(ModuleOf(*program, kLinkedBelow)->GetType(), 2);
    EXPECT_EQ(ModuleOf(*program, kSeating)->GetType(), 2);
    EXPECT_EQ(ModuleOf(*program, kZema)->GetType(), 0) << "no type parameter";
}

TEST_F(ModuleConversion, WithoutTheMapTheTypeParameterDecides) {
    const KP_ModuleInfoMap info{{kPower, Info(12, 1)}};
    KP_Program program;
    ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, info, true));
    // Must be set between the two steps: the item exists once the module is made, and the typing
    // reads it.
    SetValue(ModuleOf(program, kPower), "PowerRating", 60);
    // With both flags false the entry's type 1 is ignored and the rating of 60 decides, which
    // gives type 2.
    ASSERT_TRUE(KP_ProgramMethods::AddTypeToModules(&program, info, false, false));
    EXPECT_EQ(ModuleOf(program, kPower)->GetType(), 2);
}

// An entry of the unknown type (the facade's add-module command) names no type the module
// database has: the module takes the type its own parameter reads, else its version's first.
TEST_F(ModuleConversion, AnEntryOfTheUnknownTypeTakesTheTypeTheParameterReads) {
    struct Case {
        std::uint32_t rating;
        std::uint16_t type;
    };
    for (const Case c : {Case{60, 2}, Case{80, 3}, Case{50, 1}}) {
        SCOPED_TRACE(c.rating);
        // Info without a second value leaves the type unknown, unlike the explicit type 1 in the
        // test before. Although the flags are now true, such an entry still falls back to the
        // parameter.
        const KP_ModuleInfoMap info{{kPower, Info(12)}};
        KP_Program program;
        ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, info, true));
        SetValue(ModuleOf(program, kPower), "PowerRating", c.rating);
        ASSERT_TRUE(KP_ProgramMethods::AddTypeToModules(&program, info, true, true));
        EXPECT_EQ(ModuleOf(program, kPower)->GetType(), c.type);
        // The parameter must still read as the type given: typing must not overwrite the rating
        // with a value that belongs to another type.
        EXPECT_EQ(ModuleOf(program, kPower)->ReadTypeParam(), c.type);
    }
}

TEST_F(ModuleConversion, TypingNeedsEveryModuleOfTheMap) {
    KP_Program program;
    ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, {{kZema, Info(1)}}, true));
    // Only the ZEMA module was made, while this map also names power. Power is missing, so the
    // call fails and the ZEMA module, although present, is left untyped.
    EXPECT_FALSE(KP_ProgramMethods::AddTypeToModules(
        &program, {{kPower, Info(12, 1)}, {kZema, Info(1, 0)}}, true, true));
    EXPECT_EQ(ModuleOf(program, kZema)->GetType(), KM_Module::kTypeUnknown);
    EXPECT_FALSE(FrameOf("KP_ProgramMethods::AddTypeToModules").empty());
}

// The ZEMA module's own block, and a table made by hand, published as its type parameter.
TEST_F(ModuleConversion, ATypeParameterOfAnotherKindFailsWithTheItemsName) {
    const KP_ModuleInfoMap info{{kZema, Info(1)}};
    const std::function<std::uint16_t(KM_Module&)> kinds[] = {
        [](KM_Module& zema) {
            std::uint16_t blockId = 0;
            EXPECT_TRUE(KM_ModuleBuilder::ResolveItemId(&zema, "BlkZema", blockId));
            return blockId;
        },
        [](KM_Module& zema) {
            constexpr std::uint16_t kSegmentId = 0x7E00;
            constexpr std::uint16_t kTableId = 0x7E01;
            EXPECT_NE(module_items::AddSegment(zema, kSegmentId, 2), nullptr);
            EXPECT_NE(module_items::AddTable(zema, kTableId, kSegmentId, 1, 2, {{1, 0, 8}}),
                      nullptr);
            return kTableId;
        },
    };
    for (const auto& makeTarget : kinds) {
        KP_Program program;
        ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, info, true));
        KM_Module* zema = ModuleOf(program, kZema);
        const std::uint16_t targetId = makeTarget(*zema);
        ASSERT_NE(zema->GetItem(targetId), nullptr);
        // The public name has to be in place before the typing, which looks it up to find the type
        // parameter. The module has none of its own, so this target is the one found.
        auto target = std::make_unique<KM_PublicTarget>("PublicTypeParam", targetId);
        ASSERT_TRUE(zema->AddItemWithNewID(std::move(target)));
        std::string name;
        zema->GetItem(targetId)->GetName(name);
        SCOPED_TRACE(name);
        KP_Errors::GetAdditionalErrorInfo();

        EXPECT_FALSE(KP_ProgramMethods::AddTypeToModules(&program, info, true, true));
        EXPECT_EQ(FrameOf("KP_ProgramMethods::AddTypeToModules"),
                  (std::vector<std::string>{"KP_ProgramMethods::AddTypeToModules", "Module: 0xA000",
                                            "Item Name: " + name}));
        EXPECT_EQ(zema->GetType(), KM_Module::kTypeUnknown);
    }
}

TEST_F(ModuleConversion, ATypeTheVersionLacksFailsWithModuleAndType) {
    const KP_ModuleInfoMap info{{kQvMaster, Info(13, 3)}};
    KP_Program program;
    // Version 13 exists, so making the module succeeds. It is type 3 that the version lacks, which
    // shows only in the typing.
    ASSERT_TRUE(KP_ProgramMethods::CreateUntypedModules(&program, info, true));
    EXPECT_FALSE(KP_ProgramMethods::AddTypeToModules(&program, info, true, true));
    const std::vector<std::string> frame = FrameOf("KP_ProgramMethods::AddTypeToModules");
    EXPECT_TRUE(Contains(frame, "Module: 0x0800")) << testing::PrintToString(frame);
    EXPECT_TRUE(Contains(frame, "Type: 3")) << testing::PrintToString(frame);
}

// The source: master 14 with a boost that version 15 no longer has, and a seating module
// whose lift speed a conversion carries.
std::unique_ptr<KP_Program> SourceWithFindings() {
    auto source = MakeProgram({{kQvMaster, Info(14, 1)}, {kSeating, Info(2)}});
    // Version 15 has no item to take this value, so it becomes the finding that must be adjusted.
    SetValue(ModuleOf(*source, kQvMaster), "P1PowerBoost", 10);
    // 77 differs from the 50 that a version 3 seating module starts with, so the value tells
    // whether that module was converted.
    SetValue(ModuleOf(*source, kSeating), "LiftSpeed", 77);
    return source;
}

struct Findings {
    bool ok = false;
    bool mustAdjust = true;
    bool mustApprove = true;
    bool cannotModify = true;
};

Findings Convert(KP_Program& source, KP_Program& destination, std::uint32_t mode) {
    Findings f;
    // All three flags go in as true. A false that comes out was therefore written by
    // CopyAndConvert, and was not merely left as the caller set it.
    KM_ConversionFindings found{.mustAdjust = true, .mustApprove = true, .cannotModify = true};
    f.ok = KP_ProgramMethods::CopyAndConvert(
        &source, &destination, {.whenFound = mode, .withLinkages = false, .checkLimits = true},
        found);
    f.mustAdjust = found.mustAdjust;
    f.mustApprove = found.mustApprove;
    f.cannotModify = found.cannotModify;
    return f;
}

TEST_F(ModuleConversion, ModeOneConvertsEveryModuleAndGathersTheFindings) {
    auto source = SourceWithFindings();
    auto destination = MakeProgram({{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}});
    LogCapture log(KS_LogType::All);
    // Mode 1 carries on past a finding: the lost boost of the master is reported in mustAdjust,
    // and the seating module behind it is still converted.
    const Findings f = Convert(*source, *destination, 1);
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.mustAdjust);
    EXPECT_FALSE(f.mustApprove);
    EXPECT_FALSE(f.cannotModify);
    EXPECT_EQ(Value(ModuleOf(*destination, kSeating), "LiftSpeed"), 77u);
    EXPECT_EQ(lines.front(), "KP_ProgramMethods::CopyAndConvert:");
    EXPECT_EQ(lines.back(), "KP_ProgramMethods::CopyAndConvert: succeeded");
    EXPECT_TRUE(FrameOf("KP_ProgramMethods::CopyAndConvert").empty());
}

TEST_F(ModuleConversion, ModeZeroStopsAtTheFirstModuleWithAFinding) {
    auto source = SourceWithFindings();
    auto destination = MakeProgram({{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}});
    LogCapture log(KS_LogType::All);
    // The master (0x0800) comes before seating (0x0A00), so its finding ends the run before
    // seating's turn, and the lift speed keeps its starting value of 50 instead of 77.
    const Findings f = Convert(*source, *destination, 0);
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_FALSE(f.ok);
    // The stop is reported as cannotModify alone. The same boost sets mustAdjust in mode 1, but
    // here that flag comes back false.
    EXPECT_FALSE(f.mustAdjust);
    EXPECT_FALSE(f.mustApprove);
    EXPECT_TRUE(f.cannotModify);
    EXPECT_EQ(Value(ModuleOf(*destination, kSeating), "LiftSpeed"), 50u) << "never converted";
    EXPECT_EQ(lines.back(), "KP_ProgramMethods::CopyAndConvert: - Failed");
    EXPECT_FALSE(FrameOf("KP_ProgramMethods::CopyAndConvert").empty());
}

TEST_F(ModuleConversion, ADestinationLackingASourceModuleFails) {
    auto source = MakeProgram({{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}});
    auto destination = MakeProgram({{kQvMaster, Info(15, 1)}});
    // Mode 1 lets findings pass, but a module the destination lacks is not a finding: the call
    // fails.
    EXPECT_FALSE(Convert(*source, *destination, 1).ok);
    // Modules of the destination the source lacks are not touched.
    auto wider = MakeProgram({{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}, {kZema, Info(1)}});
    EXPECT_TRUE(Convert(*source, *wider, 1).ok);
}

// The copy is tried only on modules that were all made and typed: modules left untyped would
// take the settings and show findings where the conversion failed. A copy that could not be made
// still hands back its program, which the caller may compare with the source.
TEST_F(ModuleConversion, AConvertedCopyIsFilledOnlyOnceItsModulesAreMadeAndTyped) {
    struct Case {
        const char* what;
        KP_ModuleInfoMap info;
        bool built;
        bool copied;
        bool mustAdjust;
    };
    const Case cases[] = {
        {"a version the database lacks cannot be typed",
         {{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}, {kPower, Info(99)}},
         false,
         false,
         false},
        {"converted with a finding",
         {{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}},
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = SourceWithFindings();
        LogCapture log(KS_LogType::All);
        // The first map asks for power at version 99. That module is left out while the modules
        // are made and is then missed in the typing, so built is false.
        const KP_ConvertedCopy copy =
            KP_ProgramMethods::BuildConvertedCopy(*source, c.info,
                                                  {.whenFound = KM_ModuleMethods::eUserToIntervene,
                                                   .withLinkages = false,
                                                   .checkLimits = false});
        const std::vector<std::string> lines = log.CloseToLines();
        ASSERT_NE(copy.program, nullptr);
        EXPECT_EQ(copy.built, c.built);
        EXPECT_EQ(copy.copied, c.copied);
        // Both cases use the same source with its lost boost, yet the first reports no finding,
        // because its copy was not run.
        EXPECT_EQ(copy.findings.mustAdjust, c.mustAdjust);
        EXPECT_FALSE(copy.Clean());
        // This line opens the log of CopyAndConvert, so its absence shows that the copy was not
        // even started.
        EXPECT_EQ(Contains(lines, "KP_ProgramMethods::CopyAndConvert:"), c.built);
    }
}

TEST_F(ModuleConversion, CopySetsCopyOnlyTheRequestedItemsOfSharedModules) {
    auto source = MakeProgram({{kPower, Info(12, 1)}, {kQvMaster, Info(15, 1)}});
    auto destination = MakeProgram({{kQvMaster, Info(15, 1)}});
    KM_Module* from = ModuleOf(*source, kQvMaster);
    // Both values differ from the destination's, but only one of the two items is in the copy set.
    // P1Torque is 120 here and must stay 100 there.
    SetValue(from, "MaxReverseSpeed", 55);
    SetValue(from, "P1Torque", 120);
    std::uint16_t reverseId = 0;
    ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(from, "MaxReverseSpeed", reverseId));

    LogCapture log(KS_LogType::All);
    // The sets also ask for ID 0x7FFF, and for an item of the power module, which the destination
    // lacks. Neither makes the call fail: power is passed over and gets no Found line.
    EXPECT_TRUE(KP_ProgramMethods::CopyWithCopySets(
        source.get(), destination.get(), {{kQvMaster, {reverseId, 0x7FFF}}, {kPower, {1}}}));
    const std::vector<std::string> lines = log.CloseToLines();
    KM_Module* to = ModuleOf(*destination, kQvMaster);
    EXPECT_EQ(Value(to, "MaxReverseSpeed"), 55u);
    EXPECT_EQ(Value(to, "P1Torque"), 100u) << "not requested";
    EXPECT_FALSE(Contains(lines, "KP_ProgramMethods::CopyWithCopySets: Found module 0x0100"));
    EXPECT_TRUE(Contains(lines, "KP_ProgramMethods::CopyWithCopySets: Found module 0x0800"));
    EXPECT_TRUE(Contains(lines, "KP_ProgramMethods::CopyWithCopySets: CopyItems()"));
}

// The linkage switch on a key-layout system: the source links the master and the plain module
// into the key module; the destination, of the same modules, holds a linkage of its own.
TEST_F(ModuleConversion, TheLinkageSwitchCarriesTheSourcesLinkagesIntoTheDestination) {
    using namespace linkage_test;
    constexpr std::uint16_t kFixtureMaster = program_files_test::kMaster;
    constexpr std::uint16_t kPlain = program_files_test::kPlainModule;
    constexpr std::uint16_t kBus = program_files_test::kBusModule;
    const KP_ModuleInfoMap modules{{kFixtureMaster, Info(1, 0)},
                                   {kBus, Info(2, 0)},
                                   {kPlain, Info(1, 0)},
                                   {kKeyModule, Info(1, 0)}};
    const std::vector<std::string> sourceLinks =
        Describe(Links({{kFixtureMaster, 0, kKeyModule, 0}, {kPlain, 1, kKeyModule, 1}}));
    // Its one link uses other variables than the source's two, so carried, kept and cleared tables
    // cannot be mistaken for each other.
    const std::vector<std::string> destinationLinks = Describe(Links({{kBus, 2, kKeyModule, 2}}));
    struct Case {
        const char* what;
        bool withLinkages;
        bool sourceValid;
        // The source's key module names an input NV it does not have.
        bool brokenSource;
        // Without net variables the destination has nothing to link, which is how the applying is
        // made to fail.
        bool destinationNVs;
        bool ok;
        const char* line;
        std::vector<std::string> linksAfter;
        bool validAfter;
    };
    const Case cases[] = {
        {"carried", true, true, false, true, true, "KP_ProgramMethods::CopyAndConvert: succeeded",
         sourceLinks, true},
        {"not known valid: the destination's tables are cleared",
         true,
         false,
         false,
         true,
         true,
         "KP_ProgramMethods::CopyAndConvert: succeeded",
         {},
         false},
        {"switched off: the destination's tables stay", false, true, false, true, true,
         "KP_ProgramMethods::CopyAndConvert: succeeded", destinationLinks, false},
        {"extraction fails", true, true, true, true, false,
         "KP_ProgramMethods::CopyAndConvert: ExtractLinkages() failed", destinationLinks, false},
        {"applying fails",
         true,
         true,
         false,
         false,
         false,
         "KP_ProgramMethods::CopyAndConvert: ApplyLinkages() failed",
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MakeProgram(modules);
        AddNetVars(*source);
        KP_NetLinkList links =
            Links({{kFixtureMaster, 0, kKeyModule, 0}, {kPlain, 1, kKeyModule, 1}});
        ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(source.get(), links));
        // The flag is kept apart from the tables and set by hand: applying links does not set it,
        // as the switched-off case shows by ending not valid.
        source->SetValidLinkage(c.sourceValid);
        if (c.brokenSource) {
            KM_Module* key = ModuleOf(*source, kKeyModule);
            // An output takes the ID at which input 0 was. The link table still names input 0, so
            // extraction finds the wrong kind of variable there. This has to come after
            // ApplyLinkages, which needs the real input.
            auto output = std::make_unique<KM_NetVar>(KP_ProgramMethods::kNVOutput, 0);
            output->InitItem(key, InputItem(0));
            ASSERT_TRUE(key->ReplaceItem(std::move(output)));
        }
        auto destination = MakeProgram(modules);
        if (c.destinationNVs) {
            AddNetVars(*destination);
            KP_NetLinkList own = Links({{kBus, 2, kKeyModule, 2}});
            ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(destination.get(), own));
        }

        KM_ConversionFindings findings;
        LogCapture log(KS_LogType::All);
        EXPECT_EQ(
            KP_ProgramMethods::CopyAndConvert(source.get(), destination.get(),
                                              {.whenFound = KM_ModuleMethods::eUserToIntervene,
                                               .withLinkages = c.withLinkages,
                                               .checkLimits = false},
                                              findings),
            c.ok);
        const std::vector<std::string> lines = log.CloseToLines();
        // A failing stage logs its own line before the closing one, so both are checked. For a
        // success the two are the same line.
        EXPECT_TRUE(Contains(lines, c.line));
        EXPECT_EQ(lines.back(), c.ok ? "KP_ProgramMethods::CopyAndConvert: succeeded"
                                     : "KP_ProgramMethods::CopyAndConvert: - Failed");
        EXPECT_EQ(destination->HasValidLinkage(), c.validAfter);
        // A failed extraction leaves the destination's own link in place, since the source is read
        // before the destination's tables are touched. Without net variables the tables are not
        // read back.
        if (c.destinationNVs) {
            KP_NetLinkList after;
            ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(destination.get(), after));
            EXPECT_EQ(Describe(after), c.linksAfter);
        }
    }
}

} // namespace
