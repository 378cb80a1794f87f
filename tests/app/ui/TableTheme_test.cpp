// The tables' colours in the interface modes, and how a COLORREF becomes a wx colour; no display.
#include "ui/TableTheme.h"

#include "services/CSingleton.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ColourFromColorRef, RedIsTheLowByte) {
    // 0x663399 splits into blue 0x66, green 0x33 and red 0x99. Three different bytes make a swap
    // of any two channels show up.
    const wxColour colour = ColourFromColorRef(0x663399);
    EXPECT_EQ(colour.Red(), 0x99);
    EXPECT_EQ(colour.Green(), 0x33);
    EXPECT_EQ(colour.Blue(), 0x66);
    EXPECT_EQ(ColourFromColorRef(0x0000FF), *wxRED);
    EXPECT_EQ(ColourFromColorRef(0x00FF00), wxColour(0, 0xFF, 0));
}

TEST(TableTheme, TitleBarsShowTheMode) {
    struct Case {
        std::int32_t mode;
        std::uint32_t title;
    };
    // Modes 0 and 7 expect the same title colour as mode 4, 0x808000, so they stand for values
    // without a colour of their own.
    const Case cases[] = {{1, 0x663399}, {2, 0x008C4A}, {3, 0x955000}, {4, 0x808000},
                          {5, 0x0088FF}, {7, 0x808000}, {0, 0x808000}};
    for (const Case& c : cases) {
        EXPECT_EQ(TableTheme::TitleColourOfMode(c.mode), c.title) << "mode " << c.mode;
    }
}

TEST(TableTheme, TableColoursAskTheCoreForTheCurrentMode) {
    KS_Security& security = *CSingleton<KS_Security>::Instance();
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    ASSERT_TRUE(security.GetUiModes(&modes, position));
    // The position that GetUiModes returns is an index into the list it filled, and the entry
    // there is the current mode. It is kept because the loop below changes the mode on a shared
    // singleton.
    const eUIMODE saved = modes.at(static_cast<std::size_t>(position)).mode;
    for (const eUIMODE mode : {UIMODE_LITE, UIMODE_ENGINEERING}) {
        security.SetUiMode(mode);
        const TableTheme theme = TableTheme::OfCurrentMode();
        EXPECT_EQ(theme.value, 0xFFFFFFU);
        EXPECT_EQ(theme.title, TableTheme::TitleColourOfMode(mode)) << "mode " << mode;
        EXPECT_EQ(theme.name, 0xF5F5F5U);
    }
    EXPECT_EQ(TableTheme::TitleColourOfMode(UIMODE_LITE), 0x808000U);
    // Tests that run later in this process see the same KS_Security instance, so the mode found at
    // the start is put back.
    security.SetUiMode(saved);
}

} // namespace
