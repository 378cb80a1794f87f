/*
 * Builds the window's controls and carries events between them and LoadCompensation, which decides
 * what each one does. Timer ticks, clicks and the check box go to m_compensation; it answers
 * through the LoadView methods further down, which change the labels, bars, log and timers. The
 * poll timer fires once per start, so each further reading needs another StartPollTimer call. Bar
 * ranges, quantity labels, bar ids and the bar arrays share one order: voltage, current,
 * impedance.
 */
#include "Ballastor/LoadCompensationDialog.h"

#include "Ballastor/MotorBar.h"

#include "common/PluginBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
// After the native label, whose base class it needs.
#include <wx/generic/stattextg.h>

namespace {

const char* const kCaption = "Load Compensation (v1.0)";
const char* const kHeading = "Load compensation measerments plug in.\nRead instructions below.";
// Each entry becomes a label of its own, its id counted up from kInstructionTextsId;
// InstructionsAndLog reads exactly three.
const char* const kInstructions[] = {
    ("- Set Load Compensation to 0 and select a slow Drive Profile.\n- Lock or stall the wheels "
     "of the powerchair so that the wheels are not able to turn.\n- Slowly deflect the joystick "
     "in all directions until the motor current is at least 10 A (green)."),
    ("- Return the joystick to Neutral.\n- Lock the wheels in a different position and repeat "
     "the measurement.\n- Perform the test when the motor is cold and when the motor is hot."),
    "- Decrease the lowest measurement by 20% and  set this as Load Compensation resistance.",
};
// Indexed like kQuantities and MotorControls::bars. The impedance bar counts hundredths of an ohm,
// so 0.25 Ohm fills 25 of its 100 steps while the label beside it shows ohms.
const int kBarRanges[] = {MotorGauge::kVoltageRange, MotorGauge::kCurrentRange,
                          MotorGauge::kImpedanceRange};
const char* const kQuantities[] = {"U [V]", "I [A]", "Z [Ohm]"};

} // namespace

// Controls and timers come first, bindings next and Open last, because whatever Open shows or
// starts through LoadView works on pointers set here. m_compensation is given *this while the
// window is still being built; its constructor only stores the reference and calls nothing on it.
LoadCompensationDialog::LoadCompensationDialog(const PluginRow& row, KS_QVProtocol& protocol)
    : PluginDialog(row, kCaption), m_line(protocol), m_compensation(m_line, *this) {
    const int gap = DialogUnits(4, 4).x;
    auto* layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(new wxStaticText(this, kHeadingId, kHeading), 0, wxALL, gap);
    auto* motors = new wxBoxSizer(wxHORIZONTAL);
    motors->Add(MotorGroup(1, m_motors[0]), 1, wxEXPAND | wxRIGHT, gap);
    motors->Add(MotorGroup(2, m_motors[1]), 1, wxEXPAND | wxRIGHT, gap);
    motors->Add(ResistanceGroup(), 0, wxEXPAND);
    layout->Add(motors, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    layout->Add(InstructionsAndLog(), 1, wxEXPAND | wxALL, gap);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* every30 = new wxCheckBox(this, kClearEvery30Id, "Clear every &30 seconds");
    buttons->Add(every30, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, kClearId, "C&lear"), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, kCloseId, "&Close"));
    layout->Add(buttons, 0, wxEXPAND | wxALL, gap);
    // Fitted while the log is hidden, so the window's size comes from the instructions.
    SetSizerAndFit(layout);
    CentreOnParent();

    // The ids given here are the ones the two wxEVT_TIMER bindings listen for; they decide whether
    // a tick reaches Tick or Clear.
    m_pollTimer = &AddTimer(kPollTimerId);
    m_clearTimer = &AddTimer(kClearTimerId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { m_compensation.Tick(); }, kPollTimerId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { m_compensation.Clear(); }, kClearTimerId);
    // The button and the 30-second timer run the same Clear.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_compensation.Clear(); }, kClearId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_compensation.Close(); }, kCloseId);
    every30->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        m_compensation.ClearEvery30Seconds(event.IsChecked());
    });
    // Escape and the close box press Close.
    SetEscapeId(kCloseId);
    m_compensation.Open();
}

// Fills controls with the labels and bars that ShowGauge writes to later. A value's id is motor
// 1's plus motor - 1, so motor 2's current gets 1006 + 1 = 1007; its bars start at 1021 and end at
// 1023.
wxSizer* LoadCompensationDialog::MotorGroup(int motor, MotorControls& controls) {
    auto* group = new wxStaticBoxSizer(new wxStaticBox(this, motor == 1 ? kMotor1Id : kMotor2Id,
                                                       motor == 1 ? "Motor 1" : "Motor 2"),
                                       wxVERTICAL);
    wxStaticBox* box = group->GetStaticBox();
    const int offset = motor - 1;
    auto* grid = new wxFlexGridSizer(3, DialogUnits(4, 2).x, DialogUnits(4, 2).x);
    // Columns count from 0: the third one, with the bars, takes the spare width.
    grid->AddGrowableCol(2);
    controls.voltage = new wxStaticText(box, kMotor1VoltageId + offset, "0.000");
    controls.current = new wxStaticText(box, kMotor1CurrentId + offset, "0.000");
    // A window of its own, unlike a label, gets the clicks that reveal the log.
    auto* impedance = new wxGenericStaticText(box, kMotor1ImpedanceId + offset, "0.000");
    controls.impedance = impedance;
    // wx reports a double-click as a left-down followed by the double-click event, so
    // ClickImpedance runs before DoubleClickImpedance. Skip lets the control's own mouse handling
    // go on.
    impedance->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        m_compensation.ClickImpedance();
        event.Skip();
    });
    impedance->Bind(wxEVT_LEFT_DCLICK, [this, motor](wxMouseEvent& event) {
        m_compensation.DoubleClickImpedance(motor);
        event.Skip();
    });
    wxWindow* values[] = {controls.voltage, controls.current, impedance};
    const int firstBar = motor == 1 ? kMotor1BarsId : kMotor2BarsId;
    for (int i = 0; i < 3; ++i) {
        // ShowGauge changes the numbers without a new layout, so room for ones longer than "0.000"
        // is reserved here.
        values[i]->SetMinSize(wxSize(DialogUnits(30, 0).x, -1));
        controls.bars[i] = new MotorBar(box, firstBar + i, kBarRanges[i]);
        grid->Add(new wxStaticText(box, wxID_ANY, kQuantities[i]), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(values[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(controls.bars[i], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    }
    group->Add(grid, 1, wxEXPAND | wxALL, DialogUnits(2, 2).x);
    return group;
}

// The labels start at 1000, the value a new MotorGauge holds, so they agree with the gauges before
// the first reading. The two ids are not neighbours, hence the choice by motor instead of an
// offset.
wxSizer* LoadCompensationDialog::ResistanceGroup() {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Resistance");
    wxStaticBox* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, DialogUnits(4, 2).x, DialogUnits(4, 2).x);
    for (int motor = 1; motor <= 2; ++motor) {
        auto* value = new wxStaticText(box, motor == 1 ? kMotor1ResistanceId : kMotor2ResistanceId,
                                       std::to_string(MotorGauge::kStartResistance));
        value->SetMinSize(wxSize(DialogUnits(20, 0).x, -1));
        m_motors[motor - 1].resistance = value;
        grid->Add(new wxStaticText(box, wxID_ANY, "Motor " + std::to_string(motor) + ":"));
        grid->Add(value);
        grid->Add(new wxStaticText(box, wxID_ANY, "mOhm"));
    }
    group->Add(grid, 1, wxALL, DialogUnits(2, 2).x);
    return group;
}

// Puts the instructions and the log into one sizer, where ShowLog makes one of them visible at a
// time; the log starts hidden.
wxSizer* LoadCompensationDialog::InstructionsAndLog() {
    auto* place = new wxBoxSizer(wxVERTICAL);
    auto* instructions =
        new wxStaticBoxSizer(new wxStaticBox(this, kInstructionsId, "Instructions"), wxVERTICAL);
    wxStaticBox* box = instructions->GetStaticBox();
    for (int i = 0; i < 3; ++i) {
        instructions->Add(new wxStaticText(box, kInstructionTextsId + i, kInstructions[i]), 0,
                          wxALL, DialogUnits(2, 2).x);
    }
    m_instructions = instructions;
    // Without a sorting style the lines stay in the order they were added, which makes item 0 the
    // oldest for DropOldestLogLine.
    m_log = new wxListBox(this, kLogId, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxLB_SINGLE | wxLB_NEEDED_SB);
    place->Add(instructions, 1, wxEXPAND);
    place->Add(m_log, 1, wxEXPAND);
    place->Hide(m_log);
    // The log takes the instructions' room when it is shown.
    m_log->SetMinSize(instructions->GetMinSize());
    return place;
}

// A reading of 5 V, 20 A and 0.25 Ohm shows "5.000", "20.000" and "0.250", with the bars at 5 of
// 25, 20 of 50 and 25 of 100, all green; the resistance reads 250 unless a lower one was kept
// before.
void LoadCompensationDialog::ShowGauge(const MotorGauge& gauge, MotorControls& controls) {
    controls.voltage->SetLabel(ThreeDecimals(gauge.Voltage()));
    controls.current->SetLabel(ThreeDecimals(gauge.Current()));
    controls.impedance->SetLabel(ThreeDecimals(gauge.Impedance()));
    controls.resistance->SetLabel(std::to_string(gauge.Resistance()));
    controls.bars[0]->ShowBar(gauge.VoltageBar());
    controls.bars[1]->ShowBar(gauge.CurrentBar());
    controls.bars[2]->ShowBar(gauge.ImpedanceBar());
}

void LoadCompensationDialog::AddLogLine(const std::string& line) {
    const int at = m_log->Append(wxString::FromUTF8(line));
    // Selecting the new last line and scrolling to it keeps the list following the exchange.
    m_log->SetSelection(at);
    m_log->EnsureVisible(at);
}

void LoadCompensationDialog::DropOldestLogLine() {
    m_log->Delete(0);
}

void LoadCompensationDialog::ClearLog() {
    m_log->Clear();
}

void LoadCompensationDialog::ShowLog(bool shown) {
    // The sizer that holds the log also holds the instructions, so both switches go to it. They
    // move nothing by themselves; Layout then gives the room to the part now visible.
    wxSizer* place = m_log->GetContainingSizer();
    place->Show(m_instructions, !shown, true);
    place->Show(m_log, shown);
    Layout();
}

void LoadCompensationDialog::ShowGauges() {
    ShowGauge(m_compensation.Gauge(1), m_motors[0]);
    ShowGauge(m_compensation.Gauge(2), m_motors[1]);
}

void LoadCompensationDialog::StartPollTimer(int periodMs) {
    // One tick per call: a reading slower than the period cannot have further ticks pile up behind
    // it.
    m_pollTimer->StartOnce(periodMs);
}

void LoadCompensationDialog::StopPollTimer() {
    m_pollTimer->Stop();
}

void LoadCompensationDialog::StartClearTimer(int periodMs) {
    // Unlike the poll timer, this one repeats until StopClearTimer or Close stops it.
    m_clearTimer->Start(periodMs);
}

void LoadCompensationDialog::StopClearTimer() {
    m_clearTimer->Stop();
}

LostConnection LoadCompensationDialog::AskLostConnection() {
    switch (AskAbortRetryIgnore(Row(), LoadCompensation::kLostText)) {
    case AbortRetryIgnore::kAbort:
        return LostConnection::kAbort;
    case AbortRetryIgnore::kRetry:
        return LostConnection::kRetry;
    case AbortRetryIgnore::kIgnore:
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumeration.
        break;
    }
    return LostConnection::kIgnore;
}

// Both timers stop before the modal loop ends, so neither starts another tick on a closing window.
// EndModal is only allowed while ShowModal runs, hence the test.
void LoadCompensationDialog::Close() {
    m_pollTimer->Stop();
    m_clearTimer->Stop();
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    }
}
