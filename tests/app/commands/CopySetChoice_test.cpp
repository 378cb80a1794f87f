// The copy sets two programs share and the check marks over them: which sets are offered, how a
// click spreads to a module's sets and back, and the request of items per module ID.
#include "commands/CopySetChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using State = CopySetChoice::CheckState;
using Request = std::map<std::uint16_t, std::vector<std::uint16_t>>;

// Takes the sets by value and moves them into the result. As they sit in a std::map, they are
// ordered by key whatever order a test writes them in.
ModuleCopySets Module(const std::string& name, std::uint16_t id,
                      std::map<std::string, CopySetEntry> sets) {
    return {name, id, std::move(sets)};
}

// Every module with its sets' keys, as the choice lists them.
std::vector<std::pair<std::string, std::vector<std::string>>>
Offered(const std::vector<ModuleCopySets>& modules) {
    std::vector<std::pair<std::string, std::vector<std::string>>> offered;
    for (const ModuleCopySets& module : modules) {
        // The module is entered before its sets, so one left with no sets would still show up,
        // with an empty list, and fail the comparison.
        offered.emplace_back(module.moduleName, std::vector<std::string>{});
        for (const auto& [key, entry] : module.copySets) {
            offered.back().second.push_back(key);
        }
    }
    return offered;
}

// Flattens the marks into one list: each module's state, followed directly by the states of its
// sets. Two modules with two sets and one set give five entries.
std::vector<State> States(const CopySetChoice& choice) {
    std::vector<State> states;
    for (const CopySetChoice::Module& module : choice.Modules()) {
        states.push_back(CopySetChoice::StateOf(module.data));
        for (const CopySetChoice::Set& set : module.sets) {
            states.push_back(CopySetChoice::StateOf(set.data));
        }
    }
    return states;
}

TEST(CopySetChoiceTest, OnlyModulesAndSetsBothProgramsKnowAreOffered) {
    // "Master" has one shared set and one of its own, "File only" has no partner, and "No shared
    // set" has a partner but no key in common with it.
    const std::vector<ModuleCopySets> source{
        Module("Master", 0x0800, {{"CSA", {"A from file", {1, 2}}}, {"CSFileOnly", {"F", {3}}}}),
        Module("File only", 0x0100, {{"CSA", {"A", {4}}}}),
        Module("Seating", 0x0A00, {{"CSB", {"B", {5}}}, {"CSC", {"C", {6}}}}),
        Module("No shared set", 0x0B00, {{"CSX", {"X", {7}}}}),
    };
    // The order, texts and items differ from the source on purpose, so the result shows which side
    // each of them was taken from.
    const std::vector<ModuleCopySets> loaded{
        Module("Seating", 0x0A00, {{"CSB", {"other text", {9}}}, {"CSC", {"C", {6}}}}),
        Module("Loaded only", 0xA000, {{"CSA", {"A", {8}}}}),
        Module("Master", 0x0800, {{"CSA", {"A here", {1}}}, {"CSLoadedOnly", {"L", {3}}}}),
        Module("No shared set", 0x0B00, {{"CSY", {"Y", {7}}}}),
    };
    // "Master" keeps CSA and loses CSFileOnly, "Seating" keeps both sets, and "No shared set"
    // disappears altogether instead of staying as an empty module.
    const std::vector<ModuleCopySets> common = CommonCopySets(source, loaded);
    using Offer = std::pair<std::string, std::vector<std::string>>;
    // In the file's order; with the file's texts and items.
    EXPECT_EQ(Offered(common),
              (std::vector<Offer>{{"Master", {"CSA"}}, {"Seating", {"CSB", "CSC"}}}));
    ASSERT_EQ(common.size(), 2U);
    // The loaded side has "A here" with item 1 alone; the source's text and both of its items must
    // win.
    EXPECT_EQ(common[0].copySets.at("CSA").text, "A from file");
    EXPECT_EQ(common[0].copySets.at("CSA").itemIds, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(common[1].copySets.at("CSB").itemIds, (std::vector<std::uint16_t>{5}));
    EXPECT_TRUE(CommonCopySets(source, {}).empty());
}

TEST(CopySetChoiceTest, ItemDataHoldsTheStateAboveTheModuleIdOrTheKeyPosition) {
    const CopySetChoice choice({Module("Master", 0x0800, {{"CSB", {"B", {}}}, {"CSA", {"A", {}}}}),
                                Module("Seating", 0x0A00, {{"CSC", {"C", {}}}})});
    // Keys are collected over all modules and sorted, which gives the positions CSA 0, CSB 1 and
    // CSC 2.
    EXPECT_EQ(choice.Keys(), (std::vector<std::string>{"CSA", "CSB", "CSC"}));
    ASSERT_EQ(choice.Modules().size(), 2U);
    const CopySetChoice::Module& master = choice.Modules()[0];
    EXPECT_EQ(master.name, "Master");
    // The state fills the top two bits and the value the 30 below: checked is 1, so 0x40000000
    // joined with 0x0800 gives 0x40000800.
    EXPECT_EQ(master.data, 0x40000800U) << "checked, module ID";
    ASSERT_EQ(master.sets.size(), 2U);
    EXPECT_EQ(master.sets[0].text, "A");
    EXPECT_EQ(master.sets[0].data, 0x40000000U) << "checked, key 0";
    EXPECT_EQ(master.sets[1].data, 0x40000001U);
    // The position counts in Keys(), not within the module: the only set of "Seating" carries 2,
    // not 0.
    EXPECT_EQ(choice.Modules()[1].sets[0].data, 0x40000002U);

    EXPECT_EQ(CopySetChoice::Pack(CopySetChoice::kPartlyChecked, 0x0A00), 0x80000A00U);
    // A value too wide is cut to its low 30 bits, so it cannot spill into the state: 0xFFFFFFFF
    // becomes 0x3FFFFFFF and still reads as unchecked.
    EXPECT_EQ(CopySetChoice::Pack(CopySetChoice::kUnchecked, 0xFFFFFFFF), 0x3FFFFFFFU);
    EXPECT_EQ(CopySetChoice::ImageOf(CopySetChoice::kPartlyChecked), CopySetChoice::kImagePartly);
    EXPECT_EQ(CopySetChoice::ImageOf(CopySetChoice::kUnchecked), CopySetChoice::kImageUnchecked);
    EXPECT_EQ(CopySetChoice::ImageOf(CopySetChoice::kChecked), CopySetChoice::kImageChecked);
}

// Clicks on the marks of one module with two sets, from all checked.
TEST(CopySetChoiceTest, ASetsClickShowsOnItsModuleAndAModulesClickOnAllItsSets) {
    constexpr State kOff = CopySetChoice::kUnchecked;
    constexpr State kOn = CopySetChoice::kChecked;
    constexpr State kPart = CopySetChoice::kPartlyChecked;
    // -1: the module's mark; 0, 1: a set's.
    const struct {
        const char* what;
        std::vector<int> clicks;
        std::vector<State> states; // module, set 0, set 1
    } cases[] = {
        {"one of two unchecked", {0}, {kPart, kOff, kOn}},
        {"both unchecked", {0, 1}, {kOff, kOff, kOff}},
        {"one checked again", {0, 1, 1}, {kPart, kOff, kOn}},
        {"both checked again", {0, 0}, {kOn, kOn, kOn}},
        {"module unchecks all", {-1}, {kOff, kOff, kOff}},
        {"module checks all", {-1, -1}, {kOn, kOn, kOn}},
        {"partly module becomes checked", {1, -1}, {kOn, kOn, kOn}},
    };
    // Each row starts from a fresh choice with everything checked. In the last row, unchecking set
    // 1 leaves the module partly checked, and the module's click then checks both sets instead of
    // clearing them.
    for (const auto& each : cases) {
        CopySetChoice choice(
            {Module("Seating", 0x0A00, {{"CSA", {"A", {1}}}, {"CSB", {"B", {2}}}})});
        for (const int click : each.clicks) {
            if (click < 0) {
                choice.ToggleModule(0);
            } else {
                choice.ToggleSet(0, static_cast<std::size_t>(click));
            }
        }
        EXPECT_EQ(States(choice), each.states) << each.what;
        // Clicks may change the state bits only; the module ID packed beside them must come
        // through intact, because the mark and the ID share one number.
        EXPECT_EQ(CopySetChoice::ValueOf(choice.Modules()[0].data), 0x0A00U) << each.what;
    }
}

TEST(CopySetChoiceTest, TheRequestHoldsTheCheckedSetsItemsUnderEachModulesId) {
    CopySetChoice choice(
        {Module("Master", 0x0800, {{"CSA", {"A", {1, 2}}}, {"CSB", {"B", {2, 3}}}}),
         Module("Seating", 0x0A00, {{"CSC", {"C", {4}}}})});
    // Items two sets share are asked for twice.
    EXPECT_EQ(choice.Request(), (Request{{0x0800, {1, 2, 2, 3}}, {0x0A00, {4}}}));
    // Unchecking CSA takes away its 1 and its own copy of 2. The 2 that CSB asks for stays, so {1,
    // 2, 2, 3} becomes {2, 3}.
    choice.ToggleSet(0, 0);
    EXPECT_EQ(choice.Request(), (Request{{0x0800, {2, 3}}, {0x0A00, {4}}}));
    choice.ToggleModule(1);
    // A module with no checked set has no entry at all, not an entry with an empty list.
    EXPECT_EQ(choice.Request(), (Request{{0x0800, {2, 3}}}));
    choice.SetAll(CopySetChoice::kUnchecked);
    EXPECT_TRUE(choice.Request().empty());
    // Five marks: two modules and three sets. SetAll must reach both levels.
    EXPECT_EQ(States(choice), std::vector<State>(5, CopySetChoice::kUnchecked));
    choice.SetAll(CopySetChoice::kChecked);
    EXPECT_EQ(States(choice), std::vector<State>(5, CopySetChoice::kChecked));
}

// Two modules of one name, with sets of the same key: each set chosen copies its own module's
// items into its own module.
TEST(CopySetChoiceTest, ModulesOfOneNameEachGetTheirOwnSets) {
    CopySetChoice choice({Module("Seating", 0x0A00, {{"CSA", {"A", {1}}}}),
                          Module("Seating", 0x0A20, {{"CSA", {"A", {7}}}, {"CSB", {"B", {8}}}})});
    choice.ToggleModule(0);
    // Entries are keyed by module ID, so switching off the first "Seating" leaves the second one's
    // items under 0x0A20.
    EXPECT_EQ(choice.Request(), (Request{{0x0A20, {7, 8}}}));
    choice.ToggleModule(0);
    // Removes CSA from the second module only, leaving its item 8. The first module's CSA, with
    // the same key and the same module name, still asks for item 1.
    choice.ToggleSet(1, 0);
    EXPECT_EQ(choice.Request(), (Request{{0x0A00, {1}}, {0x0A20, {8}}}));
}

} // namespace
