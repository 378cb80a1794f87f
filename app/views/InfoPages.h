// The pages of the information pane as HTML texts, built without a window: blank, an information
// line, an error with the context the core recorded, and the details of one displayed parameter.
// Every text (names, values, units, limits, labels, errors, context lines) is escaped, so a "<" or
// "&" in a file name or value shows as it is; only a parameter's description is written as HTML.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class KM_ParamDisplayABC;

namespace info_pages {

// What the parameter page shows of a display; a text the display could not give stays empty.
struct ParameterFacts {
    wxString name;
    wxString value;
    wxString defaultText;
    wxString units;
    wxString upperLimit;
    wxString lowerLimit;
    wxString description;
    bool outsideLimits = false;
};

// The labels of the parameter page's heading: interface texts 68, 80 and 81.
struct ParameterLabels {
    wxString value;
    wxString defaultText;
    wxString range;
};

// The error context: one group per failed operation, its name first, then its detail lines.
using ErrorContext = std::vector<std::vector<wxString>>;

// The link that shows and hides the error context; the pane answers it, nothing navigates.
inline constexpr const char* kContextToggleLink = "#context";

wxString BlankPage();
wxString InfoPage(const wxString& text);
// The view runs no script: the link that shows and hides the context list is answered by the
// pane, which writes the page again with the list or without it.
wxString ErrorPage(const wxString& text, const ErrorContext& context, bool contextShown);
wxString ParameterPage(const ParameterFacts& facts, const ParameterLabels& labels);

// The page's pieces, for the tests of their rules.
wxString ParameterHeading(const ParameterFacts& facts, const ParameterLabels& labels);
wxString ParameterDescription(const wxString& description);
wxString EscapeHtml(const wxString& text);

// The display's texts, converted from the core's ISO-8859-1.
ParameterFacts FactsOf(KM_ParamDisplayABC& display);
ErrorContext ContextOf(const std::vector<std::vector<std::string>>& frames);
// The box of a value outside its limits, from the text "%s ... %s ... %s ... %s" (text 131):
// name, value, upper limit, lower limit.
wxString OutOfRangeText(const wxString& format, const ParameterFacts& facts);

} // namespace info_pages
