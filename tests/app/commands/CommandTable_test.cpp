// The window's command table: each command's rule over the states a technician meets, and that a
// command without its handler stays disabled.
#include "commands/CommandTable.h"

#include "ui/CommandIds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace command_table_test {
namespace {

// The states, each named by a letter in the expectations below.
const std::vector<std::pair<char, CommandState>> kStates = {
    // n: nothing loaded, no system; N: nothing loaded, a system
    {'n', {false, eDocNone, false, false, false}},
    {'N', {false, eDocNone, true, true, false}},
    // p: a program, no system; P: a program, a system
    {'p', {true, eDocProgram, false, false, false}},
    {'P', {true, eDocProgram, true, true, false}},
    // d: diagnostics, no system; D: diagnostics, a system
    {'d', {true, eDocDiagnostics, false, false, false}},
    {'D', {true, eDocDiagnostics, true, true, false}},
    // c: a system that can be read but not diagnosed (a transfer runs); u: an update check runs
    {'c', {true, eDocProgram, true, false, false}},
    {'u', {false, eDocNone, false, false, true}},
};

TEST(CommandTable, EachCommandIsEnabledInTheStatesOfItsRule) {
    // The states in which each command is enabled.
    const std::map<std::uint32_t, std::string> enabledIn = {
        {57600, "nNpPdDcu"},  {57601, "nNpPdDcu"},  {57603, "pPdDc"},    {32772, "pPdDc"},
        {32801, "pPdDc"},     {32798, "pPdDc"},     {32771, "nNpPdDcu"}, {32773, "NPDc"},
        {32774, "Pc"},        {32775, "NPD"},       {32779, "NPD"},      {32789, "pPdDc"},
        {32787, "pPc"},       {32780, "pPc"},       {32781, "pPc"},      {32803, "pPc"},
        {32807, "pPc"},       {32800, "pPc"},       {32802, "pPc"},      {32778, "nNpPdDcu"},
        {32788, "nNpPdDc"},   {32776, "nNpPdDcu"},  {32777, "nNpPdDcu"}, {0xB000, "nNpPdDcu"},
        {0xB7FF, "nNpPdDcu"}, {0xBFFF, "nNpPdDcu"},
    };
    CommandTable table;
    int ran = 0;
    for (const auto& [id, states] : enabledIn) {
        ASSERT_TRUE(table.SetHandler(id, [&ran] { ++ran; })) << id;
    }
    for (const auto& [id, states] : enabledIn) {
        for (const auto& [letter, state] : kStates) {
            const bool expected = states.find(letter) != std::string::npos;
            EXPECT_EQ(table.IsEnabled(id, state), expected) << id << " in state " << letter;
            ran = 0;
            EXPECT_EQ(table.Run(id, state), expected) << id << " in state " << letter;
            EXPECT_EQ(ran, expected ? 1 : 0) << id << " in state " << letter;
        }
    }
    EXPECT_EQ(CommandTable::Rows().size() + 2, enabledIn.size()) << "a row without a case";
}

TEST(CommandTable, ACommandWithoutAHandlerIsDisabledAndAnIdOutsideTheTableIsNotItsOwn) {
    CommandTable table;
    const CommandState everything{true, eDocProgram, true, true, false};
    EXPECT_EQ(table.IsEnabled(57601, everything), false);
    EXPECT_FALSE(table.Run(57601, everything));
    EXPECT_EQ(table.IsEnabled(57607, everything), std::nullopt) << "Ctrl+P's id stays with wx";
    EXPECT_EQ(table.IsEnabled(0xE801, everything), std::nullopt) << "a window, not a command";
    EXPECT_FALSE(table.SetHandler(57607, [] {}));
    EXPECT_FALSE(table.SetHandler(0xC000, [] {}));
}

// The menu commands' block has room for new commands: each of its ids is a command of the table
// or one left free for the next, so that a new command knows which ids it may take.
TEST(CommandTable, EachIdOfTheMenuBlockIsACommandOrLeftFree) {
    std::set<std::uint32_t> free{32799};
    for (const auto& [first, last] :
         {std::pair{32782u, 32786u}, std::pair{32790u, 32797u}, std::pair{32804u, 32806u}}) {
        for (std::uint32_t id = first; id <= last; ++id) {
            free.insert(id);
        }
    }
    const CommandTable table;
    const CommandState any{};
    for (std::uint32_t id = command_ids::kFirstMenuCommand; id <= command_ids::kLastMenuCommand;
         ++id) {
        EXPECT_EQ(table.IsEnabled(id, any).has_value(), !free.contains(id)) << id;
    }
}

} // namespace
} // namespace command_table_test
