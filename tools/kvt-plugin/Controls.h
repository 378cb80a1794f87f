// What a step does to one control of a plug-in window, and what a reader prints of it. Each
// acts as a person would, and sends the event the control would send.
#pragma once

#include <string>
#include <vector>

class wxColour;
class wxWindow;

namespace kvt_plugin {

struct Step;

// The control's answer to a reader step: its lines, or an error.
struct ReadResult {
    std::vector<std::string> lines;
    std::string error; // empty when read
};
ReadResult ReadControl(const Step& step, wxWindow& control);

// The text "text ID" prints and "until" compares: a text field's value, a list's or choice's
// selected item, a label.
std::string ControlText(wxWindow& control);

// Clicks, selects, sets or checks the control as the step says; the reason when it cannot.
std::string ActOnControl(const Step& step, wxWindow& control);

// #RRGGBB.
std::string HtmlColour(const wxColour& colour);

} // namespace kvt_plugin
