/*
 * Checks the two-way mapping between the program's ids and wx's: WxIdOf and CommandIdOf undo each
 * other over the blocks listed below, give nothing for the ids tried outside them, and yield ids
 * that wx accepts for real menu items and panels.
 */
#include "ui/CommandIds.h"

#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <set>

namespace {

// Both ends belong to the block, so {57600, 57607} holds eight ids.
struct Block {
    std::uint32_t first;
    std::uint32_t last;
};

// Every command and window id the program has.
constexpr Block kProgramIds[] = {
    {32771, 32807},   {57600, 57607},   {0xB000, 0xBFFF},
    {0xE801, 0xE801}, {0xE900, 0xE900}, {0xFFFF, 0xFFFF},
};

} // namespace

TEST(CommandIds, EveryIdHasItsOwnWxIdInWxsRangeAndComesBack) {
    std::set<int> wxIds;
    for (const Block& block : kProgramIds) {
        // The 32-bit counter can step past 0xFFFF to 0x10000 and end the loop; a 16-bit one would
        // wrap to 0 and never finish.
        for (std::uint32_t id = block.first; id <= block.last; ++id) {
            const auto wxId = command_ids::WxIdOf(id);
            ASSERT_TRUE(wxId.has_value()) << id;
            EXPECT_GT(*wxId, wxID_HIGHEST) << id << ": clashes with wx's standard ids";
            EXPECT_LT(*wxId, 32767) << id;
            EXPECT_TRUE(wxIds.insert(*wxId).second) << id << ": wx id given twice";
            EXPECT_EQ(command_ids::CommandIdOf(*wxId), id);
        }
    }
}

TEST(CommandIds, IdsOutsideTheTableHaveNoMapping) {
    // Includes the neighbours on both sides of each block, to catch a range that is off by one at
    // either end.
    for (const std::uint32_t id : {0u, 1u, 32770u, 32808u, 57599u, 57608u, 0xAFFFu, 0xC000u,
                                   0xE800u, 0xE802u, 0xE8FFu, 0xE901u, 0xFFFEu, 0x10000u}) {
        EXPECT_FALSE(command_ids::WxIdOf(id).has_value()) << id;
    }
    for (const int wxId :
         std::initializer_list<int>{-1, 0, wxID_OK, wxID_HIGHEST, 9999, 10037, 10099, 10108, 10203,
                                    11999, 12000 + 0x1000, 32767}) {
        EXPECT_FALSE(command_ids::CommandIdOf(wxId).has_value()) << wxId;
    }
}

TEST(CommandIds, WxTakesTheMappedIdsForMenuItemsAndWindows) {
    // wx asserts on an id it refuses; the harness turns that into a failure here.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ids");
    auto* menu = new wxMenu;
    for (const Block& block : kProgramIds) {
        // The two ends stand for the block, so a block of one id is appended twice.
        for (const std::uint32_t id : {block.first, block.last}) {
            menu->Append(*command_ids::WxIdOf(id), wxString::Format("command %u", id));
        }
    }
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Commands");
    frame->SetMenuBar(bar);
    for (const std::uint32_t id : {0xE801u, 0xE900u, 0xFFFFu}) {
        auto* pane = new wxPanel(frame, *command_ids::WxIdOf(id));
        EXPECT_EQ(command_ids::CommandIdOf(pane->GetId()), id);
    }
    EXPECT_NE(menu->FindItem(*command_ids::WxIdOf(0xBFFF)), nullptr);
    // The frame owns the menu bar, its menu and the panels, so this frees them all.
    delete frame;
}
