/*
 * Compares the HTML that info_pages builds with exact strings, down to tabs and line breaks. The
 * page tests put their expectations together from the shared pieces kHead, kLink and kEnd, and
 * several start from the sample facts of Speed() and alter one part. The fixture tests look one
 * step earlier, at how FactsOf fills such facts from a value display. A change to the common
 * markup therefore needs its matching change in the shared constants, while headings and lists are
 * spelled out in the tests themselves.
 */
#include "views/InfoPages.h"

#include "SpeedDisplay.h"
#include "model/params/KM_ValueDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using info_pages::ErrorContext;
using info_pages::ParameterFacts;
using info_pages::ParameterLabels;

const wxString kHead = "<HTML>\n<HEAD>\n</HEAD>\n<BODY style='FONT-SIZE:8pt;COLOR:black;"
                       "FONT-FAMILY:Verdana' leftmargin='1' topmargin='1'>\n";
const wxString kEnd = "</BODY>\n</HTML>";
// The paragraph opened here is not closed in this constant. Expectations add "</p>" themselves,
// because the list of groups, when shown, comes before it.
const wxString kLink = "\n<p>\n\t<a href=\"#context\">[Click for more information]</a>\n";

// The labels as the built-in texts give them.
const ParameterLabels kLabels{"_Value", "_Default", "_Range"};

// The description stays empty here, so a test that needs one sets it on its own copy.
ParameterFacts Speed() {
    ParameterFacts facts;
    facts.name = "Speed";
    facts.value = "12";
    facts.defaultText = "10";
    facts.units = "km/h";
    facts.upperLimit = "20";
    facts.lowerLimit = "0";
    return facts;
}

// Comparing UTF-8 bytes as std::string keeps the check exact for characters outside ASCII.
std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

} // namespace

// The blank page has none of the styled head that the other pages start with.
TEST(InfoPages, BlankAndInformationPages) {
    EXPECT_EQ(Utf8(info_pages::BlankPage()), "<HTML></HTML>");
    EXPECT_EQ(Utf8(info_pages::InfoPage("_Read success")), Utf8(kHead + "_Read success" + kEnd));
}

TEST(InfoPages, ErrorPageListsTheContextGroupsLastFirstOnlyWhileShown) {
    // Expected error pages begin with this text and, unlike information and parameter pages, do
    // not end with kEnd.
    const wxString red = kHead + "<span style='COLOR: red'>_Read cancelled</span>\n";
    // The first string of a group is its title and the others are its lines. B has no lines, so no
    // inner list may appear for it.
    const ErrorContext threeGroups{{"A", "a1"}, {"B"}, {"C", "c1", "c2"}};
    // Groups come out in reverse, C before B before A, but the lines within a group keep their
    // order: c1 stays ahead of c2.
    const wxString threeGroupsList = "\t<ul id=\"toggle\" name=\"toggle\">\n"
                                     "\t\t<li>C</li>\n"
                                     "\t\t\t<ul>\n"
                                     "\t\t\t\t<li>c1</li>\n"
                                     "\t\t\t\t<li>c2</li>\n"
                                     "\t\t\t</ul>\n"
                                     "\t\t<li>B</li>\n"
                                     "\t\t<li>A</li>\n"
                                     "\t\t\t<ul>\n"
                                     "\t\t\t\t<li>a1</li>\n"
                                     "\t\t\t</ul>\n"
                                     "\t</ul>\n";
    struct Case {
        const char* what;
        ErrorContext context;
        bool shown;
        wxString page;
    };
    const Case cases[] = {
        {"no context: the red text alone, shown or not", {}, true, red},
        {"no context, hidden", {}, false, red},
        {"one one-line group, hidden: only the link",
         {{"KM_Block::ComposeBlock"}},
         false,
         red + kLink + "</p>\n"},
        {"one one-line group, shown: no inner list",
         {{"KM_Block::ComposeBlock"}},
         true,
         red + kLink +
             "\t<ul id=\"toggle\" name=\"toggle\">\n\t\t<li>KM_Block::ComposeBlock</li>\n"
             "\t</ul>\n</p>\n"},
        {"three groups, hidden", threeGroups, false, red + kLink + "</p>\n"},
        {"three groups, shown: C, B, A", threeGroups, true,
         red + kLink + threeGroupsList + "</p>\n"},
    };
    // With an empty context the shown flag makes no difference. Otherwise the link is there in
    // both states and the flag adds just the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8(info_pages::ErrorPage("_Read cancelled", c.context, c.shown)), Utf8(c.page));
    }
}

TEST(InfoPages, HeadingShowsWhatTheDisplayGave) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*change)(ParameterFacts&);
        const char* heading;
    };
    // The separators belong to certain parts. The blanks before the range go with the default, so
    // they vanish when it is missing and stay when the range is. The line break after the value is
    // always expected, and the space before the units remains even if there are none, giving "12 "
    // and "10 ".
    const Case cases[] = {
        {"everything: the upper limit first", [](ParameterFacts&) {},
         "<b>Speed</b> &nbsp; &nbsp;_Value: 12 km/h<br />_Default: 10 km/h &nbsp; &nbsp;"
         "_Range: 20 - 0 km/h"},
        {"no limits: no range", [](ParameterFacts& f) { f.upperLimit = f.lowerLimit = ""; },
         "<b>Speed</b> &nbsp; &nbsp;_Value: 12 km/h<br />_Default: 10 km/h &nbsp; &nbsp;"},
        {"no value: the line break still", [](ParameterFacts& f) { f.value = ""; },
         "<b>Speed</b> &nbsp; &nbsp;<br />_Default: 10 km/h &nbsp; &nbsp;_Range: 20 - 0 km/h"},
        {"no default", [](ParameterFacts& f) { f.defaultText = ""; },
         "<b>Speed</b> &nbsp; &nbsp;_Value: 12 km/h<br />_Range: 20 - 0 km/h"},
        {"no units: the blank stays", [](ParameterFacts& f) { f.units = ""; },
         "<b>Speed</b> &nbsp; &nbsp;_Value: 12 <br />_Default: 10  &nbsp; &nbsp;_Range: 20 - 0 "},
        {"nothing but the name",
         [](ParameterFacts& f) { f = ParameterFacts{"Speed", "", "", "", "", "", "", false}; },
         "<b>Speed</b> &nbsp; &nbsp;<br />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's change cannot leak into the next.
        ParameterFacts facts = Speed();
        c.change(facts);
        EXPECT_EQ(Utf8(info_pages::ParameterHeading(facts, kLabels)), c.heading);
    }
}

TEST(InfoPages, DescriptionIsHtmlOnlyWhenItHoldsAClosingTag) {
    struct Case {
        const char* description;
        const char* shown;
    };
    // Without a closing tag, line feeds become "<br />". The "</b>" in the second text marks it as
    // HTML, so its line feed is left as it is.
    const Case cases[] = {
        {"one\ntwo\nthree", "one<br />two<br />three"},
        {"<b>bold</b>\nnext", "<b>bold</b>\nnext"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Utf8(info_pages::ParameterDescription(c.description)), c.shown);
    }
}

TEST(InfoPages, ParameterPageIsHeadingThenDescription) {
    ParameterFacts facts = Speed();
    // This text holds no closing tag, so its line feed turns into "<br />" on the page, inside a
    // paragraph separate from the heading's.
    facts.description = "Top speed\nforwards";
    EXPECT_EQ(Utf8(info_pages::ParameterPage(facts, kLabels)),
              Utf8(kHead +
                   "<p><b>Speed</b> &nbsp; &nbsp;_Value: 12 km/h<br />_Default: 10 km/h "
                   "&nbsp; &nbsp;_Range: 20 - 0 km/h</p>\n<p>Top speed<br />forwards</p>\n" +
                   kEnd));
}

// A name, value or error text is text, whatever it holds: a "<" or "&" in it must neither open
// markup nor start an entity.
TEST(InfoPages, TextsFromOutsideAreEscapedTheDescriptionIsNot) {
    ParameterFacts facts;
    facts.name = "<i>Speed & Co";
    facts.value = "<5";
    facts.defaultText = "a&b";
    facts.units = "m/s<sup>2";
    // An entity in the input is not taken as one: its "&" is escaped again, so "&gt;" comes out as
    // "&amp;gt;" and the reader sees the original four characters.
    facts.upperLimit = "&gt;";
    facts.lowerLimit = "<0>";
    // The "</b>" makes this count as HTML, so the tags and the ready-made "&amp;" pass through
    // without a second escaping.
    facts.description = "<b>bold</b> &amp; more";
    EXPECT_EQ(Utf8(info_pages::ParameterPage(facts, kLabels)),
              Utf8(kHead +
                   "<p><b>&lt;i&gt;Speed &amp; Co</b> &nbsp; &nbsp;_Value: &lt;5 "
                   "m/s&lt;sup&gt;2<br />_Default: a&amp;b m/s&lt;sup&gt;2 &nbsp; &nbsp;"
                   "_Range: &amp;gt; - &lt;0&gt; m/s&lt;sup&gt;2</p>\n"
                   "<p><b>bold</b> &amp; more</p>\n" +
                   kEnd));

    // The labels are passed in apart from the facts, so their escaping needs a check of its own.
    EXPECT_EQ(Utf8(info_pages::ParameterHeading(Speed(), {"<V>", "D&", "R"})),
              "<b>Speed</b> &nbsp; &nbsp;&lt;V&gt;: 12 km/h<br />D&amp;: 10 km/h &nbsp; &nbsp;"
              "R: 20 - 0 km/h")
        << "a translated label is text too";

    EXPECT_EQ(Utf8(info_pages::InfoPage("chair<1>.opr & more")),
              Utf8(kHead + "chair&lt;1&gt;.opr &amp; more" + kEnd));
    // The message, a group's title and a group's line are each given a character to escape, since
    // all three end up in the markup.
    EXPECT_EQ(Utf8(info_pages::ErrorPage("Cannot open a<b&c.opr", {{"<Open>", "File: x&y"}}, true)),
              Utf8(kHead + "<span style='COLOR: red'>Cannot open a&lt;b&amp;c.opr</span>\n" +
                   kLink +
                   "\t<ul id=\"toggle\" name=\"toggle\">\n\t\t<li>&lt;Open&gt;</li>\n"
                   "\t\t\t<ul>\n\t\t\t\t<li>File: x&amp;y</li>\n\t\t\t</ul>\n\t</ul>\n</p>\n"));
}

TEST(InfoPages, OutOfRangeTextNamesValueUpperThenLower) {
    // The four placeholders are filled in the order name, value, upper limit, lower limit. The
    // sample gives 20 before 0, so a swap of the limits would show.
    EXPECT_EQ(
        Utf8(info_pages::OutOfRangeText(
            "_%s is out of range. Current value of %s should be between %s and %s.", Speed())),
        "_Speed is out of range. Current value of 12 should be between 20 and 0.");
}

TEST(InfoPages, ContextLinesAreReadAsIso88591) {
    // In ISO 8859-1 the byte B0 is the degree sign, which is C2 B0 in UTF-8. Taken as UTF-8 the
    // lone byte would be invalid. The second, empty group must be kept as an empty group and not
    // dropped.
    const ErrorContext context = info_pages::ContextOf({{"Op", "Temp: 5\xB0"}, {}});
    ASSERT_EQ(context.size(), 2u);
    EXPECT_EQ(Utf8(context[0][1]), "Temp: 5\xC2\xB0");
    EXPECT_TRUE(context[1].empty());
}

// The facts come from a real value display over a byte of a module's segment.
class InfoPagesFacts : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a stored value or dropped data does
    // not carry over.
    SpeedDisplay speed;
};

TEST_F(InfoPagesFacts, AreTheDisplaysTextsAndWhetherItsValueIsOutsideItsLimits) {
    struct Case {
        std::uint8_t stored;
        const char* value;
        bool outside;
    };
    // The display's limits are 10 and 100: 50 lies between them, 200 is above and 5 below, so both
    // sides of the range are tried.
    const Case cases[] = {{50, "50", false}, {200, "200", true}, {5, "5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        speed.Store(c.stored);
        const ParameterFacts facts = info_pages::FactsOf(*speed.display);
        EXPECT_EQ(Utf8(facts.name), "Speed");
        EXPECT_EQ(Utf8(facts.value), c.value);
        EXPECT_EQ(Utf8(facts.defaultText), "30");
        EXPECT_EQ(Utf8(facts.upperLimit), "100");
        EXPECT_EQ(Utf8(facts.lowerLimit), "10");
        EXPECT_EQ(facts.units, "") << "no units text";
        EXPECT_EQ(facts.outsideLimits, c.outside);
    }
}

TEST_F(InfoPagesFacts, WhatTheDisplayCannotGiveStaysEmpty) {
    // 200 is beyond the upper limit and would set the flag if the value could be read. After the
    // data is dropped the flag must be false, although the last stored value was outside.
    speed.Store(200);
    speed.module.DropData();
    const ParameterFacts facts = info_pages::FactsOf(*speed.display);
    EXPECT_EQ(Utf8(facts.name), "Speed");
    EXPECT_EQ(facts.value, "");
    EXPECT_FALSE(facts.outsideLimits) << "no value, nothing outside";

    // A display that was given nothing but a debug name still yields that name.
    KM_ValueDisplay standalone;
    standalone.SetDebugName("Alone");
    const ParameterFacts alone = info_pages::FactsOf(standalone);
    EXPECT_EQ(Utf8(alone.name), "Alone");
    // Joining the texts checks them together: the result is empty only if all six are.
    EXPECT_EQ(alone.value + alone.defaultText + alone.units + alone.upperLimit + alone.lowerLimit +
                  alone.description,
              "");
}
