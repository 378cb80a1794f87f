#include "ui/CoreText.h"

#include <gtest/gtest.h>

#include <wx/strconv.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// What the user typed is kept: each character outside ISO-8859-1, one beyond the first 65536
// too, becomes one replacement; the others stay as ToCoreText gives them.
TEST(CoreText, ATypedTextKeepsItsLatin1AndReplacesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Gr\u00F6\u00DFe \u00FF", "Gr\xF6\xDF"
                                   "e \xFF"},
        {"5 \u20AC", "5 ?"},
        {"\u0100\u20AC", "??"},
        {"a\U0001F600b", "a?b"},
    };
    for (const auto& [typed, core] : cases) {
        EXPECT_EQ(ToCoreTextReplacing(wxString::FromUTF8(typed), '?'), core) << typed;
    }
}

// The toolkit's own ISO-8859-1 converter, as the dialogs once turned their texts into the core's.
std::string ThroughTheToolkit(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

// Every byte alone and all of them in one text (NUL among them) come out as the toolkit's
// converter makes them; a character outside ISO-8859-1 has no core text, where the toolkit's
// converter gives an empty one.
TEST(CoreText, AgreesWithTheToolkitsConverterOnEveryByte) {
    std::string every;
    for (int code = 0; code <= 0xFF; ++code) {
        const std::string byte(1, static_cast<char>(code));
        const wxString shown = FromCoreText(byte);
        ASSERT_EQ(shown.length(), 1u) << code;
        EXPECT_EQ(static_cast<int>(shown[0].GetValue()), code);
        EXPECT_EQ(ToCoreText(shown), ThroughTheToolkit(shown)) << code;
        EXPECT_EQ(ToCoreText(shown), byte) << code;
        every += byte;
    }
    const wxString shown = FromCoreText(every);
    EXPECT_EQ(ToCoreText(shown), every);
    EXPECT_EQ(ThroughTheToolkit(shown), every);

    const wxString outside = wxString::FromUTF8("a\u20ACb");
    EXPECT_EQ(ToCoreText(outside), std::nullopt);
    EXPECT_EQ(ThroughTheToolkit(outside), std::string());
}
