/*
 * Checks how a program is made ready for output: a new PRN is chosen, the blocks that carry one
 * receive it, and the master's block size is written in words. UpdateProgramForOutput runs the
 * whole sequence, while ChooseNewPRN, ChangePRN and MarkChangedItems are also called on their own.
 * A KP_PRNSourceScope makes the sequence draw from a fixed source, so the tests can name the exact
 * result. Tests that depend on the UI mode set it first, since it lives in a singleton shared by
 * the process.
 */
#include "program/methods/KP_OutputPreparation.h"

#include "core/program/methods/ProgramMethods.h"
#include "model/blocks/KM_Block.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_PublicItems.h"
#include "program/methods/KP_PRNSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace program_methods_test;

class OutputPreparation : public ProgramMethodsTest {};

// Calls visit with the module's ID and each of its blocks, module by module.
void ForEachBlock(const KP_Program& program,
                  const std::function<void(std::uint16_t, KM_Block&)>& visit) {
    for (const std::uint16_t moduleId : ModuleIds(program)) {
        KM_MapIterator walk(ModuleOf(program, moduleId)->GetItemMap());
        // The cast below relies on this filter. It is passed by address, so it must live as long
        // as the walk.
        const KM_IsAValidator blocks(ITEM_TYPE_BLOCK);
        walk.SetValidator(&blocks);
        for (walk.First(); !walk.IsDone(); walk.Next()) {
            visit(moduleId, *static_cast<KM_Block*>(walk.GetCurrentItem()));
        }
    }
}

// The PRN of every block that carries one, by module and block name.
std::map<std::string, std::uint16_t> PRNs(const KP_Program& program) {
    std::map<std::string, std::uint16_t> prns;
    ForEachBlock(program, [&](std::uint16_t moduleId, KM_Block& block) {
        if (block.HasPRN()) {
            // The key starts with the module's ID in decimal, for example 2560/BlkPositions for
            // module 0x0A00.
            prns[std::to_string(moduleId) + "/" + block.DebugName()] = block.GetPRN();
        }
    });
    return prns;
}

void SetAllPRNs(const KP_Program& program, std::uint16_t prn) {
    // SetPRN is called on blocks with and without a PRN alike; PRNs() reads back only those that
    // report one.
    ForEachBlock(program, [&](std::uint16_t, KM_Block& block) { block.SetPRN(prn); });
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& start) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (line.rfind(start, 0) == 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST_F(OutputPreparation, ProgramWithoutPRNBlocksOrMasterChangesNothingAndFails) {
    auto program = MakeProgram({{program_files_test::kPlainModule, Info(1, 0)}});
    // A draw is doubled to get an even PRN: 21 gives 42, logged as 0x002A.
    KP_FixedPRNSource draws({21});
    KP_PRNSourceScope scope(draws);
    LogCapture log(KS_LogType::All);
    // The PRN is chosen before the missing master ends the call, so the choice is logged although
    // the result is false. The frame then names module 0x0000, as there is no master to name.
    EXPECT_FALSE(KP_ProgramMethods::UpdateProgramForOutput(program.get(), nullptr, false));
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(LinesStartingWith(lines, "UpdateProgramForOutput:").size(), 1u);
    EXPECT_TRUE(Contains(lines, "ChooseNewPRN: PRN = 0x002A"));
    EXPECT_TRUE(LinesStartingWith(lines, "Changing PRN").empty());
    EXPECT_EQ(
        FrameOf("KP_ProgramMethods::UpdateProgramForOutput"),
        (std::vector<std::string>{"KP_ProgramMethods::UpdateProgramForOutput", "Module: 0x0000"}));
}

TEST_F(OutputPreparation, TheNewPRNIsEvenAndNoneInUse) {
    auto program = MakeProgram({{kQvMaster, Info(13, 1)}, {kSeating, Info(3)}});
    // Brings the PRNs to one known value, so that with the 2 set below the used set is exactly 0
    // and 2.
    SetAllPRNs(*program, 0);
    KM_Module* seating = ModuleOf(*program, kSeating);
    KM_Block* positions = nullptr;
    std::uint16_t id = 0;
    ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(seating, "BlkPositions", id));
    positions = dynamic_cast<KM_Block*>(seating->GetItem(id));
    ASSERT_TRUE(positions != nullptr && positions->HasPRN());
    positions->SetPRN(2);

    KP_PRNSet used;
    KP_ProgramMethods::GetUsedPRNs(program.get(), used);
    EXPECT_EQ(used, (KP_PRNSet{0, 2}));

    // The draws 0 and 1 give PRNs in use; 7 gives 14.
    KP_FixedPRNSource draws({0, 1, 7, 9});
    KP_PRNSourceScope scope(draws);
    LogCapture log(KS_LogType::All);
    EXPECT_TRUE(KP_ProgramMethods::UpdateProgramForOutput(program.get(), nullptr, false));
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "ChooseNewPRN: PRN = 0x000E"));
    EXPECT_TRUE(Contains(lines, "Changing PRN for block 'BlkPositions' in module 0x0A00"));
    const std::map<std::string, std::uint16_t> prns = PRNs(*program);
    // Guards the loop below against passing because there was nothing to look at.
    EXPECT_GT(prns.size(), 2u);
    for (const auto& [block, prn] : prns) {
        EXPECT_EQ(prn, 14) << block;
    }
    EXPECT_EQ(LinesStartingWith(lines, "Changing PRN").size(), prns.size());
}

TEST_F(OutputPreparation, AProgramHoldingAlmostEveryEvenPRNStillGetsTheFreeOne) {
    KP_PRNSet used;
    // The counter is 32 bits wide: a 16-bit one would wrap from 0xFFFE to 0 and the loop would not
    // end.
    for (std::uint32_t prn = 0; prn <= 0xFFFE; prn += 2) {
        if (prn != 0x9A6C) {
            used.insert(static_cast<std::uint16_t>(prn));
        }
    }
    KP_FixedPRNSource draws({5});
    EXPECT_EQ(KP_ProgramMethods::ChooseNewPRN(used, draws), 0x9A6C);
    // Only one of 32768 even values is free, so drawing until it turns up has no bound. The choice
    // has to leave the draws after a limited number and find the free value another way.
    EXPECT_LT(draws.DrawsTaken(), 2000u) << "the draws are bounded";
}

TEST_F(OutputPreparation, SeededDrawsAreEvenFreeAndRepeatable) {
    const KP_PRNSet used{0, 2, 4, 0xFFFE};
    for (const std::uint32_t seed : {0u, 1u, 1234u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        KP_SeededPRNSource first(seed);
        // A second source of the same seed is needed, since a source moves on as it is drawn from
        // and could not repeat its first result.
        KP_SeededPRNSource second(seed);
        const std::uint16_t prn = KP_ProgramMethods::ChooseNewPRN(used, first);
        EXPECT_EQ(prn % 2, 0);
        EXPECT_EQ(used.count(prn), 0u);
        EXPECT_EQ(KP_ProgramMethods::ChooseNewPRN(used, second), prn);
    }
    // Without a source installed the preparation seeds its own from the clock.
    EXPECT_EQ(KP_ProgramMethods::ChooseNewPRN(used) % 2, 0);
}

TEST_F(OutputPreparation, ChangedOnlyReachesTheModulesHoldingAChange) {
    auto program = MakeProgram({{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}});
    // Starts from no changed items, so that the first ChangePRN below has no module to reach.
    KP_ProgramMethods::ClearChangedParams(program.get());
    SetAllPRNs(*program, 4);
    KP_ModuleIdSet changed{0x1234};
    KP_ProgramMethods::MarkChangedItems(program.get(), changed);
    EXPECT_EQ(changed, KP_ModuleIdSet{0x1234}) << "added to, not cleared";

    KP_ProgramMethods::ChangePRN(program.get(), 0x0100, true);
    for (const auto& [block, prn] : PRNs(*program)) {
        EXPECT_EQ(prn, 4) << block;
    }

    SetValue(ModuleOf(*program, kSeating), "LiftSpeed", 61);
    SetValue(ModuleOf(*program, kSeating), "TiltSpeed", 62);
    LogCapture log(KS_LogType::All);
    // Two items were changed, yet one line is logged: LiftSpeed settles that the module is
    // reached, and the search of it ends there.
    KP_ProgramMethods::ChangePRN(program.get(), 0x0100, true);
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(LinesStartingWith(lines, "Item '"),
              std::vector<std::string>{"Item 'LiftSpeed' Changed in module 0x0A00"});
    for (const auto& [block, prn] : PRNs(*program)) {
        // The prefix is 2560, so blocks of seating must have 0x0100, while those of the master,
        // under 2048, keep 4.
        EXPECT_EQ(prn, block.rfind(std::to_string(kSeating), 0) == 0 ? 0x0100 : 4) << block;
    }

    // With false the change marks no longer matter, and the master's blocks are reached too.
    KP_ProgramMethods::ChangePRN(program.get(), 0x0200, false);
    for (const auto& [block, prn] : PRNs(*program)) {
        EXPECT_EQ(prn, 0x0200) << block;
    }

    KP_ProgramMethods::ClearChangedParams(program.get());
    changed.clear();
    KP_ProgramMethods::MarkChangedItems(program.get(), changed);
    EXPECT_TRUE(changed.empty());
}

TEST_F(OutputPreparation, TheMastersPKEBlockSizeIsSetInWords) {
    auto program = MakeProgram({{kQvMaster, Info(15, 1)}});
    KM_Module* master = ModuleOf(*program, kQvMaster);
    auto* block = dynamic_cast<KM_Block*>(master->FindPublicItem("PublicPKEBlockSizeBlock"));
    ASSERT_NE(block, nullptr);
    const std::uint32_t words = block->GetBlockSize() / 2;
    ASSERT_GT(words, 0u);
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
    EXPECT_TRUE(KP_ProgramMethods::UpdateProgramForOutput(program.get(), nullptr, false));
    EXPECT_EQ(Value(master, "PKEBlockWords"), words);

    // A master without the two items: the preparation ends after the PRNs.
    auto older = MakeProgram({{kQvMaster, Info(13, 1)}});
    EXPECT_TRUE(KP_ProgramMethods::UpdateProgramForOutput(older.get(), nullptr, false));
}

TEST_F(OutputPreparation, APKEBlockSizeOfNoWordsOrARefusalFails) {
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
    // Version 13 publishes neither item: point them at the one-byte properties block and at a
    // parameter that takes any word.
    auto program = MakeProgram({{kQvMaster, Info(13, 1)}});
    KM_Module* master = ModuleOf(*program, kQvMaster);
    std::uint16_t blockId = 0;
    std::uint16_t paramId = 0;
    ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(master, "BlkProgProps", blockId));
    ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(master, "MaxReverseSpeed", paramId));
    // One byte is 0 words after the division by 2, and 0 is refused.
    ASSERT_EQ(static_cast<KM_Block*>(master->GetItem(blockId))->GetBlockSize(), 1u);
    ASSERT_TRUE(master->AddItemWithNewID(
        std::make_unique<KM_PublicTarget>("PublicPKEBlockSizeBlock", blockId)));
    ASSERT_TRUE(master->AddItemWithNewID(
        std::make_unique<KM_PublicTarget>("PublicPKEBlockSizeParam", paramId)));
    // The mode is engineering and the parameter accepts any word, so the failure can only come
    // from the size of 0 words.
    EXPECT_FALSE(KP_ProgramMethods::UpdateProgramForOutput(program.get(), nullptr, false));
    EXPECT_EQ(
        FrameOf("KP_ProgramMethods::UpdateProgramForOutput"),
        (std::vector<std::string>{"KP_ProgramMethods::UpdateProgramForOutput", "Module: 0x0800"}));

    // Version 15's parameter may be edited only in the engineering mode.
    auto newer = MakeProgram({{kQvMaster, Info(15, 1)}});
    // The same master passes in the test before. Only the mode differs here, and the refused write
    // leaves the parameter at 0.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
    EXPECT_FALSE(KP_ProgramMethods::UpdateProgramForOutput(newer.get(), nullptr, false));
    EXPECT_EQ(Value(ModuleOf(*newer, kQvMaster), "PKEBlockWords"), 0u);
}

TEST_F(OutputPreparation, OnlyMaster0800AtVersion14Or15CanBePowerCycled) {
    struct Case {
        KP_ModuleInfoMap modules;
        bool powerCycles;
    };
    // 0x0800 at version 13 fails on the version alone. Being a master is not enough either, as the
    // fixture's own master at version 1 shows.
    const Case cases[] = {
        {{{kQvMaster, Info(13, 1)}}, false},
        {{{kQvMaster, Info(14, 1)}}, true},
        {{{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}}, true},
        {{{program_files_test::kMaster, Info(1, 0)}}, false},
        {{{kZema, Info(1, 0)}}, false},
    };
    for (const Case& c : cases) {
        auto program = MakeProgram(c.modules);
        EXPECT_EQ(KP_ProgramMethods::IsPowerCycleMaster(program.get()), c.powerCycles)
            << std::hex << c.modules.begin()->first << " " << c.modules.begin()->second.versions[0];
    }
    EXPECT_FALSE(KP_ProgramMethods::IsPowerCycleMaster(nullptr));
}

} // namespace
