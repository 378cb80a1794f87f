// The fields without a window: a value shown in its unit and read back exactly in decimal, a
// text that is no number, the fields no control shows, and the drop-down lists, which show no
// item for a value they do not list and then give that value back.
#include "Caretrack/ServiceFields.h"

#include "ServicePanel.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using namespace caretrack;
using caretrack_test::FakeChoice;
using caretrack_test::FakeText;

struct ShownCase {
    std::uint32_t value;
    // From 2 on, the text is the quotient with two decimals; with 1 the value is shown whole.
    std::uint32_t divisor;
    const char* shown;
};

TEST(EditBoxItemShows, DecimalBelowDivisorTwoAndHundredthsFromTwo) {
    // The quotient is rounded, not cut: 100 / 3600 is 0.0277… and shows as 0.03. The row with
    // 4294967295 pins the value as unsigned over its full 32 bits.
    const ShownCase cases[] = {
        {500, 1, "500"},          {0, 1, "0"},          {4294967295u, 1, "4294967295"},
        {360000, 3600, "100.00"}, {1800, 3600, "0.50"}, {5, 2, "2.50"},
        {4068, 3600, "1.13"},     {100, 3600, "0.03"},  {0, 3600, "0.00"},
    };
    for (const ShownCase& row : cases) {
        FakeText control;
        EditBoxItem item(&control);
        item.SetValue(row.value, row.divisor);
        EXPECT_EQ(control.text, row.shown) << row.value << " / " << row.divisor;
    }
}

struct TextReadCase {
    const char* text;
    std::uint32_t multiplier;
    // nullopt means the text is no number, which differs from 0, the result for an empty or blank
    // text. 64 bits hold products beyond a 32-bit field, such as 5000000 x 3600.
    std::optional<std::uint64_t> value;
};

TEST(EditBoxItemReads, TheTextScaledExactlyOrNoNumber) {
    // The product is cut to a whole number only after scaling: 0.0002 x 3600 is 0.72 and gives 0,
    // while 0.00028 x 3600 is 1.008 and gives 1.
    const TextReadCase cases[] = {
        {"", 3600, 0},
        {"   ", 3600, 0},
        {"6.5", 3600, 23400},
        {"1.13", 3600, 4068}, // binary floating point gives 4067
        {"0.5", 3600, 1800},
        {".5", 3600, 1800},
        {"5.", 3600, 18000},
        {"500", 1, 500},
        {" 42 ", 1, 42},
        {"6.9", 1, 6}, // truncated
        {"0.0002", 3600, 0},
        {"0.00028", 3600, 1},
        {"5000000", 3600, 18000000000ull}, // a value, too large for any field
        {"-1", 3600, std::nullopt},
        {"abc", 3600, std::nullopt},
        {"1.2.3", 3600, std::nullopt},
        {"1,5", 3600, std::nullopt},
        {"+5", 1, std::nullopt},
        {".", 1, std::nullopt},
        {"1e3", 1, std::nullopt},
    };
    for (const TextReadCase& row : cases) {
        FakeText control;
        control.text = row.text;
        const EditBoxItem item(&control);
        EXPECT_EQ(item.GetValue(row.multiplier), row.value)
            << '"' << row.text << "\" x " << row.multiplier;
    }
    // A product beyond 64 bits stops at the largest value instead of wrapping round to a small one
    // that would look valid.
    FakeText huge;
    huge.text = std::string(40, '9');
    EXPECT_EQ(EditBoxItem(&huge).GetValue(3600), std::numeric_limits<std::uint64_t>::max());
}

TEST(EditBoxItemModified, FollowsTheControl) {
    FakeText control;
    EditBoxItem item(&control);
    EXPECT_FALSE(item.GetModified());
    // Set on the control, not through the item, so the item has to ask the control each time
    // rather than keep a flag of its own.
    control.modified = true; // typed
    EXPECT_TRUE(item.GetModified());
    item.SetModified(false);
    EXPECT_FALSE(control.modified);
}

// The format versions: the value kept in whole units, never modified.
TEST(EditBoxItemWithoutAWindow, KeepsTheValueAndIsNeverModified) {
    EditBoxItem version(nullptr);
    version.SetValue(1, 1);
    EXPECT_EQ(version.GetValue(1), 1u);
    // 7300 / 3600 keeps 2 whole units, and 2 x 3600 reads back as 7200; the remaining 100 is lost.
    version.SetValue(7300, 3600);
    EXPECT_EQ(version.GetValue(3600), 7200u);
    version.SetModified(true);
    EXPECT_FALSE(version.GetModified());
}

struct ComboCase {
    int controlId;
    std::uint32_t value;
    // Index in the list, counted from 0; -1 when no item carries the value.
    int selection;
};

TEST(ComboBoxItem, SelectsTheValuesItemOrNoneAndGivesTheValueBack) {
    // The index is not the value: list 1028 starts at data 8, so 24 selects item 24 - 8 = 16, and
    // list 1026 starts at 1, so 15 selects item 14.
    const ComboCase cases[] = {
        {1029, 1, 1}, {1029, 3, 3},   {1029, 0, 0},   {1029, 5, -1}, {1026, 15, 14}, {1026, 0, -1},
        {1027, 6, 5}, {1027, 13, -1}, {1028, 24, 16}, {1028, 7, -1}, {1028, 0, -1},
    };
    for (const ComboCase& row : cases) {
        FakeChoice control;
        ComboBoxItem item(control, ComboItems(row.controlId));
        item.SetValue(row.value, 1);
        EXPECT_EQ(control.selected, row.selection) << row.controlId << " " << row.value;
        // Holds for the rows with selection -1 too, so a value the list lacks survives being
        // loaded and read back.
        EXPECT_EQ(item.GetValue(1), row.value) << row.controlId << " " << row.value;
        // Unlike an edit box, a list reports modified right after SetValue, with nothing picked.
        EXPECT_TRUE(item.GetModified());
    }
}

TEST(ComboBoxItem, AnItemPickedReplacesTheValueRead) {
    FakeChoice control;
    ComboBoxItem type(control, ComboItems(1029));
    // The list has items 0 to 3 only, so 5 selects nothing and is merely remembered until a pick
    // overrides it.
    type.SetValue(5, 1);
    control.selected = 2; // On Time
    EXPECT_EQ(type.GetValue(1), 2u);
}

TEST(ComboLists, ItemsAndData) {
    EXPECT_EQ(ComboItems(1029).size(), 4u);
    EXPECT_EQ(ComboItems(1029)[3].text, "Drive Cycles");
    EXPECT_EQ(ComboItems(1026).front().text, "1");
    EXPECT_EQ(ComboItems(1026).back().data, 31u);
    EXPECT_EQ(ComboItems(1027)[11].text, "December");
    EXPECT_EQ(ComboItems(1028).front().text, "2008");
    // The data is the year less 2000: 8 for 2008, 40 for 2040.
    EXPECT_EQ(ComboItems(1028).front().data, 8u);
    EXPECT_EQ(ComboItems(1028).back().text, "2040");
    EXPECT_EQ(ComboItems(1028).back().data, 40u);
}

TEST(UnitTexts, FollowTheScheduleType) {
    // Types without a unit, 0 and the unlisted 5, give an empty string and not a null pointer,
    // which EXPECT_STREQ tells apart.
    EXPECT_STREQ(UnitText(0), "");
    EXPECT_STREQ(UnitText(1), "Hours");
    EXPECT_STREQ(UnitText(2), "Hours");
    EXPECT_STREQ(UnitText(3), "Cycles");
    EXPECT_STREQ(UnitText(5), "");
}

} // namespace
