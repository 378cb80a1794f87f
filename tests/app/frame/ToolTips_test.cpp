#include "frame/ToolTips.h"

#include "ui/LangString.h"

#include <gtest/gtest.h>

namespace {

// The five buttons have a tip each; every other command, separators included, has none.
TEST(ToolTips, EachButtonHasItsText) {
    LangString texts(nullptr, std::string(), "English", [](const wxString&) {});
    const struct {
        std::uint32_t commandId;
        const char* tip;
    } cases[] = {
        {57601, "_Open"},     {32772, "_Save"}, {32773, "_Read"}, {32774, "_Write"},
        {32775, "_Diagnose"}, {0, ""},          {57600, ""},      {57603, ""},
        {32776, ""},          {32787, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolTipText(c.commandId, texts), wxString(c.tip)) << c.commandId;
    }
}

// A tip holds at most 79 characters, counted as characters, not as bytes.
TEST(ToolTips, LongTextsAreCutTo79Characters) {
    const wxString umlauts = wxString::FromUTF8("\xC3\xA4\xC3\xB6\xC3\xBC");
    const struct {
        wxString text;
        wxString tip;
    } cases[] = {
        {wxString(), wxString()},
        {wxString('a', 78), wxString('a', 78)},
        {wxString('a', 79), wxString('a', 79)},
        {wxString('a', 80), wxString('a', 79)},
        {wxString('b', 200), wxString('b', 79)},
        {wxString('c', 77) + umlauts, wxString('c', 77) + umlauts.Left(2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutToTipLength(c.text), c.tip) << c.text.length();
    }
}

} // namespace
