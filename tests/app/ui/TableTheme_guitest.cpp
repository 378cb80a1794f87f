// The tables' font on the display's own fonts.
#include "ui/TableTheme.h"

#include <gtest/gtest.h>

#include <wx/fontenum.h>

TEST(TableThemeFont, TheTableFontIsVerdanaWhereItExistsElseTheDesktopsSansAtEight) {
    const wxFont verdana =
        TableTheme::ChooseFont([](const wxString& face) { return face == "Verdana"; });
    EXPECT_EQ(verdana.GetFaceName(), "Verdana");
    EXPECT_EQ(verdana.GetPointSize(), 10);
    const wxFont fallback = TableTheme::ChooseFont([](const wxString&) { return false; });
    EXPECT_EQ(fallback.GetPointSize(), 8);
    EXPECT_EQ(fallback.GetFamily(), wxFONTFAMILY_SWISS);

    // The test machine's fonts (DejaVu) have no Verdana, though fontconfig would hand out a
    // substitute for it: the table takes the fallback.
    ASSERT_FALSE(wxFontEnumerator::IsValidFacename("Verdana")) << "this machine has Verdana";
    EXPECT_TRUE(wxFont(wxFontInfo(10).FaceName("Verdana")).IsOk());
    const wxFont table = TableTheme::Font();
    EXPECT_EQ(table.GetPointSize(), 8);
    EXPECT_EQ(table.GetFaceName(), fallback.GetFaceName());
}
