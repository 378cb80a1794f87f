/*
 * Turns the core's data into HTML in two steps: FactsOf and ContextOf copy it out as wxStrings,
 * then the page functions join fixed markup with those texts. No state is kept here, so showing or
 * hiding an error's context means calling ErrorPage again with the other flag. A text that was not
 * given travels as an empty string, and the heading leaves out a value, default or range that is
 * empty.
 */
#include "views/InfoPages.h"

#include "ui/CoreText.h"
#include "ui/TextFormat.h"

#include "model/params/KM_ParamDisplayABC.h"

#include <wx/strconv.h>

namespace info_pages {
namespace {

// Every page but the blank one begins with this head and body style.
constexpr const char* kPageHead =
    "<HTML>\n<HEAD>\n</HEAD>\n<BODY style='FONT-SIZE:8pt;COLOR:black;FONT-FAMILY:Verdana' "
    "leftmargin='1' topmargin='1'>\n";
constexpr const char* kPageEnd = "</BODY>\n</HTML>";

// A text the display could not give stays empty, whatever the call left in it.
wxString GivenText(bool given, const std::string& text) {
    return given ? FromCoreText(text) : wxString();
}

// The groups last first, so the innermost failure, nearest its cause, leads: each group's first
// line an item, its further lines an inner list.
wxString ContextList(const ErrorContext& context) {
    // Groups {A, a1} and {B}, in that order, give B first, then A with a1 in an inner list.
    wxString list = "\t<ul id=\"toggle\" name=\"toggle\">\n";
    for (auto group = context.rbegin(); group != context.rend(); ++group) {
        // ContextOf keeps empty groups, and front() on one would be undefined behaviour.
        if (group->empty()) {
            continue;
        }
        list << "\t\t<li>" << EscapeHtml(group->front()) << "</li>\n";
        if (group->size() > 1) {
            list << "\t\t\t<ul>\n";
            for (auto line = group->begin() + 1; line != group->end(); ++line) {
                list << "\t\t\t\t<li>" << EscapeHtml(*line) << "</li>\n";
            }
            list << "\t\t\t</ul>\n";
        }
    }
    list << "\t</ul>\n";
    return list;
}

} // namespace

wxString BlankPage() {
    return "<HTML></HTML>";
}

wxString InfoPage(const wxString& text) {
    return wxString(kPageHead) + EscapeHtml(text) + kPageEnd;
}

wxString ErrorPage(const wxString& text, const ErrorContext& context, bool contextShown) {
    wxString page =
        wxString(kPageHead) + "<span style='COLOR: red'>" + EscapeHtml(text) + "</span>\n";
    // Without context there is nothing to unfold, so no link is offered.
    if (!context.empty()) {
        page << "\n<p>\n\t<a href=\"" << kContextToggleLink
             << "\">[Click for more information]</a>\n";
        // Hidden context is left out of the page altogether, since no script could unfold it
        // later.
        if (contextShown) {
            page << ContextList(context);
        }
        page << "</p>\n";
    }
    return page;
}

// Name Gain, value 5, units mA and the label Value, with no default or limits, give Gain in bold,
// then "Value: 5 mA" and a line break. The break is written even when nothing follows it.
wxString ParameterHeading(const ParameterFacts& facts, const ParameterLabels& labels) {
    const wxString units = EscapeHtml(facts.units);
    wxString heading = "<b>" + EscapeHtml(facts.name) + "</b> &nbsp; &nbsp;";
    if (!facts.value.empty()) {
        heading << EscapeHtml(labels.value) << ": " << EscapeHtml(facts.value) << " " << units;
    }
    heading << "<br />";
    if (!facts.defaultText.empty()) {
        heading << EscapeHtml(labels.defaultText) << ": " << EscapeHtml(facts.defaultText) << " "
                << units << " &nbsp; &nbsp;";
    }
    // The upper limit alone decides whether the range appears; the lower one is not tested.
    if (!facts.upperLimit.empty()) {
        heading << EscapeHtml(labels.range) << ": " << EscapeHtml(facts.upperLimit) << " - "
                << EscapeHtml(facts.lowerLimit) << " " << units;
    }
    return heading;
}

// A description holding a closing tag is HTML already; any other is lines of text.
wxString ParameterDescription(const wxString& description) {
    // Neither branch escapes: the text "one", a newline and "two" gets a break tag in place of the
    // newline, and a lone tag in it still acts as markup.
    if (description.Contains("</")) {
        return description;
    }
    wxString lines = description;
    lines.Replace("\n", "<br />");
    return lines;
}

wxString ParameterPage(const ParameterFacts& facts, const ParameterLabels& labels) {
    return wxString(kPageHead) + "<p>" + ParameterHeading(facts, labels) + "</p>\n" + "<p>" +
           ParameterDescription(facts.description) + "</p>\n" + kPageEnd;
}

// Works in one pass, so the ampersand of an entity just written is not escaped again: a<b&c
// becomes a&lt;b&amp;c. Quotes are left alone, so the result suits text between tags, not
// attribute values.
wxString EscapeHtml(const wxString& text) {
    wxString escaped;
    escaped.reserve(text.length());
    for (const wxUniChar c : text) {
        switch (c.GetValue()) {
        case '&':
            escaped << "&amp;";
            break;
        case '<':
            escaped << "&lt;";
            break;
        case '>':
            escaped << "&gt;";
            break;
        default:
            escaped << c;
            break;
        }
    }
    return escaped;
}

// The display fills the strings through references and tells by its return value whether each
// optional one counts. GetName's result is not looked at, so the name is taken as it was left.
ParameterFacts FactsOf(KM_ParamDisplayABC& display) {
    std::string name;
    std::string value;
    std::string defaultText;
    std::string units;
    KM_LimitTexts limits;
    std::string description;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    display.GetName(name);
    const bool hasValue = display.GetValue(value, indicator);
    const bool hasDefault = display.GetDefault(defaultText);
    const bool hasUnits = display.GetUnits(units);
    const bool hasLimits = display.GetLimits(limits);
    const bool hasDescription = display.GetDescription(description);

    ParameterFacts facts;
    facts.name = FromCoreText(name);
    facts.value = GivenText(hasValue, value);
    facts.defaultText = GivenText(hasDefault, defaultText);
    facts.units = GivenText(hasUnits, units);
    facts.upperLimit = GivenText(hasLimits, limits.upper);
    facts.lowerLimit = GivenText(hasLimits, limits.lower);
    facts.description = GivenText(hasDescription, description);
    // The indicator is trusted only together with a value, so a display without one never counts
    // as outside its limits.
    facts.outsideLimits = hasValue && indicator == PARAM_OUTSIDE_LIMITS;
    return facts;
}

// Keeps the order of groups and lines, empty groups included; ContextList does the reversing and
// skipping.
ErrorContext ContextOf(const std::vector<std::vector<std::string>>& frames) {
    ErrorContext context;
    for (const auto& frame : frames) {
        auto& group = context.emplace_back();
        for (const std::string& line : frame) {
            group.push_back(FromCoreText(line));
        }
    }
    return context;
}

wxString OutOfRangeText(const wxString& format, const ParameterFacts& facts) {
    return TextFormat::Texts(format, {facts.name, facts.value, facts.upperLimit, facts.lowerLimit});
}

} // namespace info_pages
