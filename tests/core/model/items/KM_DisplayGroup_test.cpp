/*
 * Exercises display groups, the module header that acts as a group, and display rows. Each test
 * puts items into a module, sets their view masks, and reads back child counts, titles, header
 * marks and visibility. The masks matter because a group or row whose mask lacks the current mode
 * shows nothing, whatever its children are. Group titles pass through a string cache reached by
 * static calls, so the title test has to clear it before a language change shows. The header never
 * uses that cache and takes its title straight from the module.
 */
#include "model/items/KM_DisplayGroup.h"

#include "core/model/items/TestItem.h"
#include "core/model/params/DisplayModule.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_TxtDisplay.h"
#include "model/params/KM_ValueDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class KM_DisplayGroupTest : public DisplayTest {
protected:
    // The module takes ownership and the returned pointer is only for looking at the group. The
    // debug name is the fallback title when the text ID is 0 or has no text, so group 51 then
    // reads "Group51".
    KM_DisplayGroup* AddGroup(std::uint16_t id, std::uint32_t nameId, std::uint16_t viewMask) {
        auto group = std::make_unique<KM_DisplayGroup>();
        group->SetTextIds(nameId, 0);
        group->SetDebugName("Group" + std::to_string(id));
        group->SetAccessMasks(0, viewMask);
        return m.Add(id, std::move(group));
    }
    // A value display of a byte parameter that the rule shows or hides.
    std::uint16_t AddDisplayOf(std::uint16_t id, const std::string& showIf) {
        m.AddByte(static_cast<std::uint16_t>(id + 100), "P" + std::to_string(id), 0);
        AddDisplay(id, std::make_unique<KM_ValueDisplay>(), static_cast<std::uint16_t>(id + 100),
                   showIf);
        return id;
    }
    static std::string TitleOf(const KM_DisplayGroup& group) {
        // The placeholder shows when GetName succeeds without writing anything, as it does for a
        // header that has no module.
        std::string title = "(untouched)";
        EXPECT_TRUE(group.GetName(title));
        return title;
    }
};

TEST_F(KM_DisplayGroupTest, AGroupTheModeMayNotSeeOffersNoLinesButStillAnswersByIndex) {
    KM_DisplayGroup* group = AddGroup(50, 0, CurrentModeBit());
    // No items are added here for these IDs; a child is stored as a number only.
    for (const std::uint16_t child : {10, 11, 12}) {
        EXPECT_TRUE(group->AddChild(child));
    }
    group->SetReferenceID(77);
    EXPECT_EQ(group->GetNumChildren(), 3);
    EXPECT_EQ(group->GetIconItemID(), 77);
    // Changing the mask hides the lines but does not drop them: the count falls to 0 while index 2
    // still answers 12. Index 3 lies past the three children and answers 0.
    group->SetAccessMasks(0, kOtherModeBit);
    EXPECT_EQ(group->GetNumChildren(), 0);
    EXPECT_EQ(group->GetChild(2), 12);
    EXPECT_EQ(group->GetChild(3), 0);
    EXPECT_TRUE(group->IsDisplayGroup());
    EXPECT_FALSE(group->HasHeaderRow());
    EXPECT_FALSE(group->HasHeaderColumn());
    group->SetHeaderRow(true);
    EXPECT_TRUE(group->HasHeaderRow());
    EXPECT_FALSE(group->HasHeaderColumn());
    group->SetHeaderColumn(true);
    EXPECT_TRUE(group->HasHeaderColumn());
    EXPECT_EQ(group->GetItemType(), ITEM_TYPE_DISPLAY_GROUP);
}

TEST_F(KM_DisplayGroupTest, TitlesAreCachedUntilTheCachesAreClearedAndThenFollowTheLanguage) {
    m.module.SetModuleID(0x0A00);
    KM_DisplayGroup* named = AddGroup(50, TextLibrary::kDatabaseErrorId, CurrentModeBit());
    KM_DisplayGroup* missing = AddGroup(51, TextLibrary::kMissingId, CurrentModeBit());
    KM_DisplayGroup* unnamed = AddGroup(52, 0, CurrentModeBit());
    EXPECT_EQ(TitleOf(*named), "Database error");
    EXPECT_EQ(TitleOf(*missing), "Group51");
    EXPECT_EQ(TitleOf(*unnamed), "Group52");
    // The cache key is the module ID in the upper 16 bits and the item ID in the lower: 0x0A00 and
    // 50 (0x32) give 0x0A000032.
    const std::string* cached = KS_TextCaches::GroupName().Get(0x0A000032);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(*cached, "Database error");

    // Switching the language leaves cached titles alone, so the English text stays until ClearAll
    // forces a new look-up.
    ASSERT_TRUE(TextLibrary().Use("German"));
    EXPECT_EQ(TitleOf(*named), "Database error") << "cached";
    StringCache::ClearAll();
    EXPECT_EQ(TitleOf(*named), "Datenbankfehler");

    // Removing the item from the map leaves it alive, so the test must delete it. Without the
    // removal the module would delete it a second time.
    ASSERT_TRUE(m.module.GetItemMap().RemoveItem(50));
    delete named;
    EXPECT_EQ(KS_TextCaches::GroupName().Get(0x0A000032), nullptr)
        << "the destructor removes the title";
}

TEST_F(KM_DisplayGroupTest, SafeCastAcceptsOrdinaryGroupsOnly) {
    for (std::int32_t type = 0; type <= 53; ++type) {
        SCOPED_TRACE(type);
        TestItem item(type);
        KM_DisplayGroup group;
        // Code 30 needs a real group, because a TestItem with that code would not be an object of
        // the class the cast answers.
        KM_ItemABC* candidate = type == 30 ? static_cast<KM_ItemABC*>(&group) : &item;
        // The output starts non-null, so a refused cast is seen to reset it.
        KM_DisplayGroup* out = &group;
        EXPECT_EQ(KM_DisplayGroup::SafeCast(candidate, out), type == 30);
        EXPECT_EQ(out, type == 30 ? &group : nullptr);
    }
    // The header answers true to IsDisplayGroup but has an item type of its own, so code that
    // needs an ordinary group must use the cast.
    KM_ModuleHeader header(&m.module);
    KM_DisplayGroup* out = nullptr;
    EXPECT_FALSE(KM_DisplayGroup::SafeCast(&header, out));
    EXPECT_FALSE(KM_DisplayGroup::SafeCast(nullptr, out));
}

TEST_F(KM_DisplayGroupTest, TheModuleHeaderStandsForTheModuleWithoutLinesOrHeaders) {
    m.module.SetName(TextLibrary::kMissingId, "Master");
    m.module.SetModuleID(0x0A00);
    KM_ModuleHeader* header = m.module.GetModuleHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemType(), ITEM_TYPE_MODULE_HEADER);
    EXPECT_EQ(header->GetID(), 0);
    EXPECT_EQ(header->GetParent(), &m.module);
    EXPECT_EQ(header->GetModule(), &m.module);
    EXPECT_EQ(m.module.GetItem(0), nullptr) << "not in the item map";
    // The setters are accepted, yet the getters go on reporting no children and no headers, even
    // with a view mask that fits the mode.
    EXPECT_TRUE(header->AddChild(10));
    header->SetHeaderRow(true);
    header->SetHeaderColumn(true);
    header->SetAccessMasks(0, CurrentModeBit());
    EXPECT_EQ(header->GetNumChildren(), 0);
    EXPECT_FALSE(header->HasHeaderRow());
    EXPECT_FALSE(header->HasHeaderColumn());
    EXPECT_TRUE(header->IsDisplayGroup());
    EXPECT_EQ(TitleOf(*header), "Master");
    // The new title shows at once, without clearing caches, because the header stores nothing
    // under its hash.
    m.module.SetName(TextLibrary::kDatabaseErrorId, "Master");
    EXPECT_EQ(TitleOf(*header), "Database error") << "not cached";
    EXPECT_EQ(KS_TextCaches::GroupName().Get(header->GetUniqueHash()), nullptr);

    KM_ModuleHeader loose(nullptr);
    EXPECT_EQ(TitleOf(loose), "(untouched)");
}

TEST_F(KM_DisplayGroupTest, ARowIsVisibleWhenAnyOfItsDisplaysIsOrItHoldsNone) {
    struct Case {
        const char* name;
        std::vector<std::string> children; // "show", "hide", "text", "item", "missing"
        bool visible;
    };
    // A row is hidden only when it holds at least one display and all of them are hidden. An ID
    // without an item counts as no display, so the "missing" row behaves like the empty one.
    const Case cases[] = {
        {"no children", {}, true},
        {"one hidden, one visible", {"hide", "show"}, true},
        {"one visible, one hidden", {"show", "hide"}, true},
        {"only hidden displays", {"hide", "hide"}, false},
        {"a hidden display and a visible text line", {"hide", "text"}, true},
        {"a hidden text line", {"hiddentext"}, false},
        {"text lines and other items", {"text", "item"}, true},
        {"missing items", {"missing"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each case lets the IDs 11 and up, and 60 for the row, be used again.
        ParamModule fresh;
        auto made = std::make_unique<KM_DisplayRow>();
        made->SetAccessMasks(0, CurrentModeBit());
        KM_DisplayRow* row = fresh.Add(60, std::move(made));
        std::uint16_t id = 10;
        for (const std::string& kind : c.children) {
            ++id;
            if (kind == "show" || kind == "hide") {
                fresh.AddByte(static_cast<std::uint16_t>(id + 100), "P", 0);
                auto display = std::make_unique<KM_ValueDisplay>();
                display->SetParamID(static_cast<std::uint16_t>(id + 100));
                display->SetShowIf(kind == "show" ? "1" : "HIDE");
                fresh.Add(id, std::move(display));
            } else if (kind == "text" || kind == "hiddentext") {
                auto line = std::make_unique<KM_TxtDisplay>();
                line->SetAccessMasks(0, CurrentModeBit());
                line->SetShowIf(kind == "text" ? "" : "HIDE");
                fresh.Add(id, std::move(line));
            } else if (kind == "item") {
                fresh.Add(id, MakeItem(ITEM_TYPE_BITMAP, 0));
            }
            // The kind "missing" matches no branch above, so the row gets an ID that leads to no
            // item.
            row->AddChild(id);
        }
        EXPECT_EQ(row->CanView(), c.visible);
        // The row's own mask wins over its children: even the empty row and those with a visible
        // display are refused now.
        row->SetAccessMasks(0, kOtherModeBit);
        EXPECT_FALSE(row->CanView()) << "its own mask first";
    }
    KM_DisplayRow row;
    row.SetViewFilter(0x21);
    row.SetConditionItemID(9);
    EXPECT_EQ(row.GetViewFilter(), 0x21);
    EXPECT_EQ(row.GetConditionItemID(), 9);
    EXPECT_EQ(row.GetItemType(), ITEM_TYPE_DISPLAY_ROW);
}

} // namespace
