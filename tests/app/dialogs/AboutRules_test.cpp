/*
 * Checks the about dialog's two rules without a window: the list's extra height, which is the line
 * height times the line count held within limits, and the text copied to the clipboard.
 */
#include "dialogs/AboutRules.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutRules, TheDialogGrowsByTheListsLinesBetween100And400Pixels) {
    struct Case {
        int lineHeight;
        std::size_t lines;
        int extra;
    };
    // With 13 pixels a line, 7 lines give 91 and are raised to 100, 8 lines give 104 unchanged,
    // and 31 lines give 403 and are cut to 400.
    const std::vector<Case> cases = {
        {13, 20, 260},
        {13, 2, 100},
        {13, 50, 400},
        {13, 0, 100},
        {13, 7, 100},
        {13, 8, 104},
        {13, 30, 390},
        {13, 31, 400},
        // A count whose product would not fit in an int still gives the most.
        {13, 0x7FFFFFFF, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(about_rules::ExtraHeight(c.lineHeight, c.lines), c.extra) << c.lines;
    }
}

TEST(AboutRules, TheClipboardTextHoldsTheVersionAndEachDatabaseBetweenDashes) {
    const std::string dashes(22, '-');
    EXPECT_EQ(about_rules::ClipboardText("Korvalt Orvane Version 6.0.12 notes",
                                         {"QV PKE Master  [1.0]", "TQ Controller  [2.1]"}),
              "Korvalt Orvane Version 6.0.12 notes\n\nInstalled Databases\n" + dashes +
                  "\nQV PKE Master  [1.0]\nTQ Controller  [2.1]\n" + dashes);
    // Without databases the two dash lines follow each other directly.
    EXPECT_EQ(about_rules::ClipboardText("v", {}),
              "v\n\nInstalled Databases\n" + dashes + "\n" + dashes);
}

} // namespace
