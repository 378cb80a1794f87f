// The facade's copy sets, the copy of chosen items from a saved program, adding and removing a
// module, and the ZEMA toggle with its entries in the QV master's linkage tables.
#include "core/facade/FacadeTest.h"

#include "model/items/KM_CopySet.h"
#include "model/segments/KM_Table.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace facade_test {
namespace {

using program_methods_test::kZema;
using program_methods_test::Param;
using program_methods_test::SetValue;
using program_methods_test::Value;

// Every cell of the table, row after row.
using TableCells = std::vector<std::vector<std::uint32_t>>;

// Helpers here reach the QV master's tables by public name and look the table up again on each
// call, so they follow whatever program the test installed last. The toggle tests rest on them:
// SetRow prepares rows, Cells takes a copy before AddRemoveZEMA and another after it, and the two
// copies are compared whole.
class ModulesTest : public FacadeTest {
protected:
    // The name must be that of a table in the master. The check is an EXPECT because ASSERT cannot
    // be used in a function that returns a value; it records a failure but does not stop the cast
    // below it.
    KM_Table& Table(const char* publicName) {
        KM_ItemABC* item = Module(kQvMaster).FindPublicItem(publicName);
        EXPECT_TRUE(item != nullptr && item->GetItemType() == ITEM_TYPE_TABLE) << publicName;
        return *static_cast<KM_Table*>(item);
    }
    // Returns copies of the values, so a snapshot stays as it was while the table goes on
    // changing.
    TableCells Cells(const char* publicName) {
        KM_Table& table = Table(publicName);
        TableCells cells(table.GetNumRows());
        for (int row = 0; row < table.GetNumRows(); ++row) {
            for (int column = 0; column < table.GetNumColumns(); ++column) {
                std::uint32_t value = 0;
                EXPECT_TRUE(table.GetEntry(row, column, value));
                cells[row].push_back(value);
            }
        }
        return cells;
    }
    // Writes only as many columns as values are given: {0x0100, 1} sets columns 0 and 1 and leaves
    // any further column as it was. A failed ASSERT leaves this helper only, and the calling test
    // carries on.
    void SetRow(const char* publicName, int row, const std::vector<std::uint32_t>& values) {
        for (std::size_t column = 0; column < values.size(); ++column) {
            ASSERT_TRUE(Table(publicName).SetEntry(row, static_cast<int>(column), values[column]));
        }
    }
    // Needs a current program, since the pointer is dereferenced without a test.
    bool HasModule(std::uint16_t moduleId) {
        return program_methods_test::ModuleOf(*facade.GetCurrentProgram(), moduleId) != nullptr;
    }
    // A copy set added by hand to the module under the ID.
    KM_CopySet* AddCopySet(KM_Module& module, std::uint16_t id, const std::string& name,
                           std::uint16_t editMask, const std::vector<std::uint16_t>& children) {
        auto copySet = std::make_unique<KM_CopySet>();
        copySet->InitItem(&module, id);
        copySet->SetDebugName(name);
        // The edit mask decides whether GetCopySets lists the set: the tests pass 0xFFFF for one
        // to be found and 0 for one to be left out.
        copySet->SetAccessMasks(editMask, 0xFFFF);
        for (const std::uint16_t child : children) {
            copySet->AddChild(child);
        }
        // The raw pointer is taken before the move, which empties copySet. After a successful
        // AddItem the module owns the object; if AddItem refuses it, the caller gets null.
        KM_CopySet* added = copySet.get();
        return module.AddItem(std::move(copySet)) ? added : nullptr;
    }

    TempFolder folder;
};

std::map<std::uint16_t, std::vector<std::string>>
CopySetKeys(const std::vector<ModuleCopySets>& sets) {
    std::map<std::uint16_t, std::vector<std::string>> keys;
    for (const ModuleCopySets& module : sets) {
        // Indexing creates the entry even when the module has no copy sets, so the size of the
        // result counts modules, and a module without sets shows up with an empty list.
        keys[module.moduleId];
        for (const auto& [key, entry] : module.copySets) {
            keys[module.moduleId].push_back(key);
        }
    }
    return keys;
}

TEST_F(ModulesTest, CopySetsAreFoundWhereverTheirIdsLieAndOnlyWhenEditable) {
    Install(QvSystem());
    KM_Module& power = Module(kPower);
    const std::uint16_t gain = Param(&power, "MotorGain1")->GetID();
    // Far above the number of the module's items: a walk up to that number never reaches it.
    const std::uint16_t highId = 0x7F00;
    // Guards the premise of the test: should the module ever grow past 0x7F00 items, the high ID
    // would no longer prove anything.
    ASSERT_GT(highId, power.GetItemMap().Size());
    ASSERT_NE(AddCopySet(power, highId, "CSHigh", 0xFFFF, {gain}), nullptr);
    ASSERT_NE(AddCopySet(power, highId + 1, "CSLocked", 0, {gain}), nullptr);

    // Starts with one blank record to show that GetCopySets appends: 1 already there plus 3
    // modules gives the 4 expected below. The blank one is skipped when the keys are collected.
    std::vector<ModuleCopySets> sets(1);
    ASSERT_TRUE(facade.GetCopySets(sets));
    ASSERT_EQ(sets.size(), 4u) << "appended to what the caller had";
    const auto keys = CopySetKeys(std::vector<ModuleCopySets>(sets.begin() + 1, sets.end()));
    // CSLocked, added with edit mask 0, must be missing here, while CSHigh is found despite its
    // ID.
    EXPECT_EQ(keys.at(kPower), (std::vector<std::string>{"CSDrive", "CSHigh", "CSMotor"}));
    EXPECT_EQ(keys.at(kSeating), (std::vector<std::string>{"CSChannels", "CSMemory", "CSSeat"}));
    for (const ModuleCopySets& module : sets) {
        if (module.moduleId == kPower) {
            EXPECT_EQ(module.moduleName, "QV2 Power Module");
            EXPECT_EQ(module.copySets.at("CSHigh").itemIds, std::vector<std::uint16_t>{gain});
            EXPECT_EQ(module.copySets.at("CSMotor").itemIds.size(), 5u);
        }
    }
}

TEST_F(ModulesTest, CopySetsOfAModeThatMayNotEditThemAreLeftOut) {
    Install(QvSystem());
    std::vector<ModuleCopySets> engineering;
    ASSERT_TRUE(facade.GetCopySets(engineering));
    // The power module's copy sets are not for the dealer's mode; some of the master's are.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_LITE);
    std::vector<ModuleCopySets> lite;
    ASSERT_TRUE(facade.GetCopySets(lite));
    const auto all = CopySetKeys(engineering);
    const auto dealer = CopySetKeys(lite);
    ASSERT_EQ(dealer.size(), 3u) << "every module keeps its record";
    EXPECT_TRUE(dealer.at(kPower).empty());
    EXPECT_FALSE(dealer.at(kQvMaster).empty());
    // Fewer than in the engineering list but not none: the mode is applied to each copy set, not
    // to the module as a whole.
    EXPECT_LT(dealer.at(kQvMaster).size(), all.at(kQvMaster).size());

    // A facade in which no program was installed reports failure.
    KI_OrvProg none;
    EXPECT_FALSE(none.GetCopySets(lite));
}

TEST_F(ModulesTest, CopyItemsTakesOnlyTheRequestedItemsFromTheSavedProgram) {
    Install(QvSystem());
    // Three values are changed but only MotorGain1 is requested later. RampUp covers another item
    // of the same module, TechnicianCode an item of another module.
    SetValue(&Module(kPower), "MotorGain1", 7);
    SetValue(&Module(kPower), "RampUp", 12);
    SetValue(&Module(kQvMaster), "TechnicianCode", 77);
    const std::string saved = (folder.Path() / "source.opr").string();
    ASSERT_TRUE(facade.Save(saved.c_str()));

    // A fresh program replaces the changed one, so a 7 in MotorGain1 afterwards can only have come
    // from the file. The two values read next are the baseline for what must not be copied.
    Install(QvSystem());
    const std::uint32_t rampUp = Value(&Module(kPower), "RampUp");
    const std::uint32_t code = Value(&Module(kQvMaster), "TechnicianCode");
    std::map<std::uint16_t, std::vector<std::uint16_t>> request{
        {kPower, {Param(&Module(kPower), "MotorGain1")->GetID()}}};
    // The GUI mode may edit none of them: the copy goes past the access test.
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_LITE);
    ASSERT_TRUE(facade.DoCopyItems(saved.c_str(), request));
    EXPECT_EQ(Value(&Module(kPower), "MotorGain1"), 7u);
    EXPECT_EQ(Value(&Module(kPower), "RampUp"), rampUp);
    EXPECT_EQ(Value(&Module(kQvMaster), "TechnicianCode"), code);
    // The access test is on again afterwards.
    EXPECT_FALSE(CSingleton<KS_Security>::Instance()->HasPermission(kPower, 0));
}

TEST_F(ModulesTest, CopyItemsFromAFileThatCannotBeReadRecordsThirteen) {
    struct Case {
        const char* what;
        const char* name;
        const char* content; // null: no such file
    };
    const std::vector<Case> cases = {
        {"missing file", "missing.opr", nullptr},
        {"not a program", "text.opr", "just some text\n"},
        {"empty file", "empty.opr", ""},
    };
    for (const Case& c : cases) {
        const KP_Program& program = Install(QvSystem());
        const std::string path = (folder.Path() / c.name).string();
        // Null leaves the file uncreated, while an empty string still creates a file of zero
        // length; the two cases differ only here.
        if (c.content != nullptr) {
            std::ofstream(path, std::ios::binary) << c.content;
        }
        std::map<std::uint16_t, std::vector<std::uint16_t>> request{{kPower, {1}}};
        EXPECT_FALSE(facade.DoCopyItems(path.c_str(), request)) << c.what;
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_OPEN_FILE) << c.what;
        // Compares addresses: the failed copy must leave the very same program object in place,
        // not an equal replacement.
        EXPECT_EQ(facade.GetCurrentProgram(), &program) << c.what;
    }
}

TEST_F(ModulesTest, AddModuleBuildsTypesAndDefaultsItAndRemoveTakesItOut) {
    Install({{kQvMaster, Info(15, 1)}});
    ASSERT_TRUE(facade.AddModule(kPower, 12));
    KM_Module& power = Module(kPower);
    EXPECT_EQ(power.GetVersion(), 12);
    EXPECT_EQ(power.GetVerDescriptor()[1], 0);
    EXPECT_NE(power.GetType(), KM_Module::kTypeUnknown);
    EXPECT_EQ(power.GetType(), power.ReadTypeParam());
    EXPECT_EQ(Value(&power, "CurrentLimit"), 90u) << "its default";
    EXPECT_TRUE(power.SupportsType(2)) << "compatible with every type";
    EXPECT_FALSE(facade.AddModule(kPower, 12)) << "already there";

    // The seating module was never added to this program, so there is nothing to remove.
    EXPECT_FALSE(facade.RemoveModule(kSeating));
    EXPECT_TRUE(facade.RemoveModule(kPower));
    EXPECT_FALSE(HasModule(kPower));
    EXPECT_TRUE(HasModule(kQvMaster));
    EXPECT_FALSE(facade.AddModule(0x1234, 1)) << "not in the module database";
}

TEST_F(ModulesTest, ZemaIsAddedThenRemovedLeavingBothTablesAsBefore) {
    Install(QvSystem());
    // Row 0 of both tables is occupied first, so ZEMA's entries have to go to row 1.
    SetRow(KI_OrvProg::kPidTable, 0, {0x0100, 1});
    SetRow(KI_OrvProg::k466Table, 0, {0, 0x21, 0x22});
    const TableCells pidBefore = Cells(KI_OrvProg::kPidTable);
    const TableCells linksBefore = Cells(KI_OrvProg::k466Table);

    EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_ADDED);
    EXPECT_TRUE(HasModule(kZema));
    EXPECT_EQ(Cells(KI_OrvProg::kPidTable)[1], (std::vector<std::uint32_t>{0x0500, 1, 0}));
    // The leading 1 is the index of the PID row just filled, not a module ID.
    EXPECT_EQ(Cells(KI_OrvProg::k466Table)[1], (std::vector<std::uint32_t>{1, 0x10, 0x19}));

    // The same call now finds ZEMA present and takes it out again.
    EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_REMOVED);
    EXPECT_FALSE(HasModule(kZema));
    EXPECT_EQ(Cells(KI_OrvProg::kPidTable), pidBefore);
    EXPECT_EQ(Cells(KI_OrvProg::k466Table), linksBefore);
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_UNKNOWN);
}

// The 466 rows name PID rows by index: taking ZEMA's row out of the middle of the PID table
// must leave every other linkage naming the module it named before.
TEST_F(ModulesTest, RemovingZemaFromTheMiddleKeepsEveryOtherLinkageOnItsModule) {
    // ZEMA's PID 0x0500 sits in row 1, and the 466 rows point at PID rows in mixed order: 2 is
    // 0x0200, 1 is ZEMA, 0 is 0x0100 and 3 is 0x0300.
    Install(QvSystem());
    SetRow(KI_OrvProg::kPidTable, 0, {0x0100, 1});
    SetRow(KI_OrvProg::kPidTable, 1, {0x0500, 1});
    SetRow(KI_OrvProg::kPidTable, 2, {0x0200, 1});
    SetRow(KI_OrvProg::kPidTable, 3, {0x0300, 1});
    SetRow(KI_OrvProg::k466Table, 0, {2, 0x31, 0x32});
    SetRow(KI_OrvProg::k466Table, 1, {1, 0x10, 0x19});
    SetRow(KI_OrvProg::k466Table, 2, {0, 0x41, 0x42});
    SetRow(KI_OrvProg::k466Table, 3, {3, 0x51, 0x52});

    EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_REMOVED);
    const TableCells pid = Cells(KI_OrvProg::kPidTable);
    const TableCells links = Cells(KI_OrvProg::k466Table);
    // Each remaining linkage row, as the PID its row index names and its link words.
    std::vector<std::vector<std::uint32_t>> named;
    for (const std::vector<std::uint32_t>& row : links) {
        // Unused rows are told by their link words, both zero. The index cannot tell them apart,
        // because 0 is also a valid index, as in the row for 0x0100.
        if (row[1] != 0 || row[2] != 0) {
            named.push_back({pid.at(row[0])[0], row[1], row[2]});
        }
    }
    // Compares the PIDs reached rather than raw indexes, since those have to change: 0x0300 was
    // named by index 3, and PID row 3 is empty after the removal.
    EXPECT_EQ(named, (std::vector<std::vector<std::uint32_t>>{
                         {0x0200, 0x31, 0x32}, {0x0100, 0x41, 0x42}, {0x0300, 0x51, 0x52}}));
    EXPECT_EQ(pid[3], (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST_F(ModulesTest, AFullPidTableRecordsTwentyOneAndLeavesBothTablesUnchanged) {
    struct Case {
        const char* what;
        bool pidFull;
    };
    for (const Case& c : {Case{"no free PID row", true}, Case{"no free 466 row", false}}) {
        Install(QvSystem());
        KM_Table& pid = Table(KI_OrvProg::kPidTable);
        KM_Table& links = Table(KI_OrvProg::k466Table);
        // One table is filled completely and the other gets a single row, so each round runs out
        // of room in just one of them.
        for (int row = 0; row < (c.pidFull ? pid.GetNumRows() : 1); ++row) {
            SetRow(KI_OrvProg::kPidTable, row, {0x0100u + static_cast<std::uint32_t>(row), 1});
        }
        for (int row = 0; row < (c.pidFull ? 1 : links.GetNumRows()); ++row) {
            // Every linkage names PID row 0, which is filled in both rounds.
            SetRow(KI_OrvProg::k466Table, row, {0, 0x21, 0x22});
        }
        const TableCells pidBefore = Cells(KI_OrvProg::kPidTable);
        const TableCells linksBefore = Cells(KI_OrvProg::k466Table);
        EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_NONE) << c.what;
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_PROGRAM_TOO_BIG) << c.what;
        EXPECT_EQ(Cells(KI_OrvProg::kPidTable), pidBefore) << c.what;
        // In the second round a PID row is still free, so this comparison and the one above would
        // catch a toggle that wrote its PID entry before finding the 466 table full.
        EXPECT_EQ(Cells(KI_OrvProg::k466Table), linksBefore) << c.what;
        EXPECT_FALSE(HasModule(kZema)) << c.what;
    }
}

TEST_F(ModulesTest, ZemaNeedsAQvMasterWithBothTables) {
    // A program whose only module is not the QV master. After ResetProgram below, the same error
    // is expected.
    Install({{0x0C00, Info(1, 0)}});
    EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_NONE);
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_ZEMA_QV_ONLY);
    facade.ResetProgram();
    EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_NONE);
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_ZEMA_QV_ONLY);

    // With the master present but one of its tables gone, the error is a different one,
    // eERROR_PKE_DATABASE, and ZEMA must not be left in the program.
    for (const char* missing : {KI_OrvProg::kPidTable, KI_OrvProg::k466Table}) {
        Install(QvSystem());
        KM_Module& master = Module(kQvMaster);
        // Takes over the item's deletion at the end of the round, which relies on RemoveItem
        // detaching the item without destroying it.
        std::unique_ptr<KM_ItemABC> table(master.FindPublicItem(missing));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(master.GetItemMap().RemoveItem(table->GetID()));
        EXPECT_EQ(facade.AddRemoveZEMA(), KI_OrvProg::eZEMA_NONE) << missing;
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_PKE_DATABASE) << missing;
        EXPECT_FALSE(HasModule(kZema)) << missing;
    }
}

} // namespace
} // namespace facade_test
