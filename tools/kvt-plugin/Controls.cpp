/*
 * Reads wxWidgets controls into report lines and acts on them as a person would, one Step at a
 * time. ReadControl and ActOnControl are the entry points: each switches on the step's kind and
 * hands over to a helper that finds out what the control is by dynamic_cast. Actions change the
 * control first and then send it the matching event by hand, so its handlers see the new state.
 * Failures come back as text, such as "is disabled", and an empty string from an action means it
 * was carried out. No state is kept here between calls.
 */
#include "Controls.h"

#include "Steps.h"
#include "common/GaugeReport.h"
#include "shared/ProgramText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/ctrlsub.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace kvt_plugin {

namespace {

std::string Quoted(const wxString& text) {
    return QuoteText(text.utf8_string());
}

// Sends the command event the control sends when a person uses it.
void SendCommand(wxWindow& control, wxEventType type, int number, const wxString& text = {}) {
    // The event carries the control's own id and object, so handlers bound by id or reading the
    // event object work as for real input. Handlers run before ProcessWindowEvent returns, so
    // their effects are in place when the step ends.
    wxCommandEvent event(type, control.GetId());
    event.SetEventObject(&control);
    event.SetInt(number);
    event.SetString(text);
    control.ProcessWindowEvent(event);
}

// Places the event at the middle of the client area: an 80 by 20 control gets (40, 10). The mouse
// pointer itself does not move.
void SendMouse(wxWindow& control, wxEventType type) {
    wxMouseEvent event(type);
    const wxSize size = control.GetClientSize();
    event.m_x = size.x / 2;
    event.m_y = size.y / 2;
    event.SetEventObject(&control);
    event.SetId(control.GetId());
    control.ProcessWindowEvent(event);
}

// Gives for example "state 12 enabled shown checked"; the last word appears for check boxes and
// radio buttons alone.
std::string StateLine(const Step& step, wxWindow& control) {
    std::string line = "state " + std::to_string(step.id) + " " +
                       (control.IsEnabled() ? "enabled" : "disabled") + " " +
                       (control.IsShown() ? "shown" : "hidden");
    if (const auto* box = dynamic_cast<wxCheckBox*>(&control)) {
        line += box->GetValue() ? " checked" : " unchecked";
    } else if (const auto* radio = dynamic_cast<wxRadioButton*>(&control)) {
        line += radio->GetValue() ? " checked" : " unchecked";
    }
    return line;
}

ReadResult GaugeLine(const Step& step, wxWindow& control) {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    wxColour colour;
    // GaugeReport is asked first, so a control that implements it reports its own range and colour
    // even if it is a wxGauge too.
    if (const auto* own = dynamic_cast<const GaugeReport*>(&control)) {
        value = own->GaugeValue();
        minimum = own->GaugeMinimum();
        maximum = own->GaugeMaximum();
        colour = own->GaugeColour();
    } else if (const auto* gauge = dynamic_cast<wxGauge*>(&control)) {
        // A wxGauge always starts at 0, so minimum keeps its initial value: value 30 of range 100
        // on step 12 gives "gauge 12 30 0-100" and then the colour.
        value = gauge->GetValue();
        maximum = gauge->GetRange();
        colour = gauge->GetForegroundColour();
    } else {
        return {{}, "is not a bar"};
    }
    return {{"gauge " + std::to_string(step.id) + " " + std::to_string(value) + " " +
             std::to_string(minimum) + "-" + std::to_string(maximum) + " " + HtmlColour(colour)},
            {}};
}

const char* Alignment(const wxWindow& control) {
    const long style = control.GetWindowStyleFlag();
    if ((style & wxALIGN_CENTRE_HORIZONTAL) != 0) {
        return "centre";
    }
    // Left is the absence of both other flags, because wxALIGN_LEFT is zero and cannot be tested
    // as a bit.
    return (style & wxALIGN_RIGHT) != 0 ? "right" : "left";
}

ReadResult ItemLines(const Step& step, wxWindow& control) {
    const auto* items = dynamic_cast<wxItemContainerImmutable*>(&control);
    if (items == nullptr) {
        return {{}, "has no items"};
    }
    // The first line carries the count and each item follows indented and quoted, so an empty list
    // still yields one line ending in 0.
    ReadResult result;
    result.lines.push_back("items " + std::to_string(step.id) + " " +
                           std::to_string(items->GetCount()));
    for (unsigned int i = 0; i < items->GetCount(); ++i) {
        result.lines.push_back("  " + Quoted(items->GetString(i)));
    }
    return result;
}

std::string Click(wxWindow& control) {
    if (auto* box = dynamic_cast<wxCheckBox*>(&control)) {
        // SetValue sends no event of its own, which is why the command event follows, carrying the
        // new value.
        box->SetValue(!box->GetValue());
        SendCommand(control, wxEVT_CHECKBOX, box->GetValue() ? 1 : 0);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(&control)) {
        radio->SetValue(true);
        SendCommand(control, wxEVT_RADIOBUTTON, 1);
    } else if (auto* toggle = dynamic_cast<wxToggleButton*>(&control)) {
        toggle->SetValue(!toggle->GetValue());
        // Toggle buttons must be tested before wxAnyButton, which is their base class; otherwise
        // they would get a plain button event and never change state.
        SendCommand(control, wxEVT_TOGGLEBUTTON, toggle->GetValue() ? 1 : 0);
    } else if (dynamic_cast<wxAnyButton*>(&control) != nullptr) {
        SendCommand(control, wxEVT_BUTTON, 0);
    } else {
        // Anything that is no button gets a raw press and release, for controls that handle the
        // mouse themselves.
        SendMouse(control, wxEVT_LEFT_DOWN);
        SendMouse(control, wxEVT_LEFT_UP);
    }
    return {};
}

std::string DoubleClick(wxWindow& control) {
    if (auto* list = dynamic_cast<wxListBox*>(&control)) {
        // A list is double-clicked on its current selection, so an earlier step or the program
        // must have selected an item.
        const int selected = list->GetSelection();
        if (selected == wxNOT_FOUND) {
            return "no item is selected";
        }
        SendCommand(control, wxEVT_LISTBOX_DCLICK, selected, list->GetString(selected));
        return {};
    }
    // Follows the order of a real double click, in which the second press arrives as the
    // double-click event between two releases.
    SendMouse(control, wxEVT_LEFT_DOWN);
    SendMouse(control, wxEVT_LEFT_UP);
    SendMouse(control, wxEVT_LEFT_DCLICK);
    SendMouse(control, wxEVT_LEFT_UP);
    return {};
}

std::string Select(wxWindow& control, int index) {
    auto* items = dynamic_cast<wxItemContainerImmutable*>(&control);
    if (items == nullptr) {
        return "has no items";
    }
    // The negative test comes before the cast to unsigned. With three items, 0 to 2 pass and 3
    // gives "has no item 3".
    if (index < 0 || static_cast<unsigned int>(index) >= items->GetCount()) {
        return "has no item " + std::to_string(index);
    }
    // SetSelection is silent, so the event type must be picked by control class below; whatever is
    // no list, combo or radio box is treated as a choice.
    items->SetSelection(index);
    const wxString item = items->GetString(index);
    if (dynamic_cast<wxListBox*>(&control) != nullptr) {
        SendCommand(control, wxEVT_LISTBOX, index, item);
    } else if (dynamic_cast<wxComboBox*>(&control) != nullptr) {
        SendCommand(control, wxEVT_COMBOBOX, index, item);
    } else if (dynamic_cast<wxRadioBox*>(&control) != nullptr) {
        SendCommand(control, wxEVT_RADIOBOX, index, item);
    } else {
        SendCommand(control, wxEVT_CHOICE, index, item);
    }
    return {};
}

std::string SetText(wxWindow& control, const std::string& text) {
    auto* entry = dynamic_cast<wxTextEntry*>(&control);
    if (entry == nullptr) {
        return "is not a text field";
    }
    if (!entry->IsEditable()) {
        return "is read-only";
    }
    const wxString value = wxString::FromUTF8(text);
    // ChangeValue, unlike SetValue, sends no text event, so handlers hear of the change once, from
    // the SendCommand below.
    entry->ChangeValue(value);
    // Typing marks the field modified before its handler hears of the change.
    if (auto* field = dynamic_cast<wxTextCtrl*>(&control)) {
        field->MarkDirty();
    }
    SendCommand(control, wxEVT_TEXT, 0, value);
    return {};
}

// Sets a state rather than flipping it as Click does: a control already in the wanted state is
// left alone and sends no event, so repeating the step has no effect.
std::string Check(wxWindow& control, bool on) {
    if (auto* box = dynamic_cast<wxCheckBox*>(&control)) {
        if (box->GetValue() != on) {
            box->SetValue(on);
            SendCommand(control, wxEVT_CHECKBOX, on ? 1 : 0);
        }
        return {};
    }
    if (auto* radio = dynamic_cast<wxRadioButton*>(&control)) {
        if (!on) {
            return "a radio button is turned off by choosing another";
        }
        if (!radio->GetValue()) {
            radio->SetValue(true);
            SendCommand(control, wxEVT_RADIOBUTTON, 1);
        }
        return {};
    }
    return "is neither a check box nor a radio button";
}

} // namespace

// An invalid colour is reported as black and cannot be told apart from a real black in the output.
std::string HtmlColour(const wxColour& colour) {
    return colour.IsOk() ? colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() : "#000000";
}

// The order of the tests matters: a combo box is both a text entry and an item container, and here
// its entry text wins. Item controls with nothing selected give an empty string, and other
// controls give their label without mnemonic marks.
std::string ControlText(wxWindow& control) {
    if (const auto* entry = dynamic_cast<wxTextEntry*>(&control)) {
        return entry->GetValue().utf8_string();
    }
    if (const auto* items = dynamic_cast<wxItemContainerImmutable*>(&control)) {
        const int selected = items->GetSelection();
        return selected == wxNOT_FOUND ? std::string() : items->GetString(selected).utf8_string();
    }
    if (const auto* labelled = dynamic_cast<wxControl*>(&control)) {
        return labelled->GetLabelText().utf8_string();
    }
    return control.GetLabel().utf8_string();
}

ReadResult ReadControl(const Step& step, wxWindow& control) {
    const std::string id = std::to_string(step.id);
    switch (step.kind) {
    case Step::Kind::Text:
        return {{"text " + id + " " + QuoteText(ControlText(control))}, {}};
    case Step::Kind::State:
        return {{StateLine(step, control)}, {}};
    case Step::Kind::Gauge:
        return GaugeLine(step, control);
    case Step::Kind::Align:
        return {{"align " + id + " " + Alignment(control)}, {}};
    case Step::Kind::Colours:
        return {{"colours " + id + " " + HtmlColour(control.GetForegroundColour()) + " " +
                 HtmlColour(control.GetBackgroundColour())},
                {}};
    // Every kind not named above is read as an item list, so a new reading kind needs its own case
    // here.
    default:
        return ItemLines(step, control);
    }
}

std::string ActOnControl(const Step& step, wxWindow& control) {
    // A person cannot use a control that is greyed or not there.
    if (!control.IsShown()) {
        return "is hidden";
    }
    if (!control.IsEnabled()) {
        return "is disabled";
    }
    switch (step.kind) {
    case Step::Kind::Click:
        return Click(control);
    case Step::Kind::DClick:
        return DoubleClick(control);
    case Step::Kind::Select:
        return Select(control, step.number);
    case Step::Kind::Set:
        return SetText(control, step.text);
    // The remaining kinds end up in Check, which uses step.on; a new action kind without a case
    // would be taken for a check step.
    default:
        return Check(control, step.on);
    }
}

} // namespace kvt_plugin
