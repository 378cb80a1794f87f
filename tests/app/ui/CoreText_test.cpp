#include "ui/CoreText.h"

#include <gtest/gtest.h>

TEST(CoreText, Latin1GoesBothWaysAndAnythingElseHasNoCoreText) {
    const std::string latin1 = "Gr\xF6\xDF"
                               "e \xE4\xFF";
    const wxString shown = FromCoreText(latin1);
    EXPECT_EQ(shown, wxString::FromUTF8("Größe äÿ"));
    EXPECT_EQ(ToCoreText(shown), latin1);
    EXPECT_EQ(ToCoreText(wxString::FromUTF8("5 \u20AC")), std::nullopt);
    EXPECT_EQ(ToCoreText(wxString::FromUTF8("\u0100")), std::nullopt);
    EXPECT_EQ(ToCoreText(wxString()), std::string());
}
