/*
 * Builds the service data window and joins it to ServiceData, which does the work. Each control is
 * wrapped in an adapter, the adapter in a container, and the container's address goes into the
 * field array that ServiceData is given. Button, choice, text and timer events are passed on to
 * ServiceData, which answers through the view methods at the end. The order in the constructor
 * matters: controls and containers first, then ServiceData, then the timers and event handlers,
 * and Open last.
 */
#include "Caretrack/ServiceInformationDlg.h"

#include "common/PluginBox.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// After the native label, whose base class it needs.
#include <wx/generic/stattextg.h>

namespace caretrack {

namespace {

const char* const kCaption = "PM Service Data Manager - v1.1";

// Lets an EditBoxItem work on a wxTextCtrl, with text passed as UTF-8 both ways. It only refers to
// the control, which its parent window owns.
class TextCtrlControl : public TextControl {
public:
    explicit TextCtrlControl(wxTextCtrl& control) : m_control(control) {}
    std::string Text() const override { return m_control.GetValue().utf8_string(); }
    void ShowText(const std::string& text) override {
        // ChangeValue sends no text event, where SetValue would. Values shown by the program
        // therefore don't set off UpdateTimeToService through the handlers bound to the schedule
        // inputs.
        m_control.ChangeValue(wxString::FromUTF8(text));
    }
    bool Modified() const override { return m_control.IsModified(); }
    void SetModified(bool modified) override {
        if (modified) {
            m_control.MarkDirty();
        } else {
            m_control.DiscardEdits();
        }
    }

private:
    wxTextCtrl& m_control;
};

// Lets a ComboBoxItem work on a wxChoice by index. SetSelection sends no choice event, so
// ScheduleTypeChanged runs when the technician picks a type, not when a value is shown.
class ChoiceCtrlControl : public ChoiceControl {
public:
    explicit ChoiceCtrlControl(wxChoice& control) : m_control(control) {}
    int Selection() const override { return m_control.GetSelection(); }
    void Select(int index) override { m_control.SetSelection(index < 0 ? wxNOT_FOUND : index); }

private:
    wxChoice& m_control;
};

// The fields whose change moves the time to the next service.
constexpr int kScheduleInputs[] = {field::kDueAt, field::kPowerOnTime, field::kDriveTime,
                                   field::kDriveCycles};

} // namespace

ServiceInformationDlg::ServiceInformationDlg(const PluginRow& row, KS_QVProtocol& protocol)
    : PluginDialog(row, kCaption), m_link(protocol) {
    // The format versions have no control.
    for (const int windowless : {field::kVersion14, field::kVersion15}) {
        // Containers are held by pointer because the field array keeps their bare addresses: the
        // list may grow and move its pointers, but the containers stay where they are.
        m_containers.push_back(std::make_unique<EditBoxItem>(nullptr));
        m_fields[static_cast<std::size_t>(windowless)] = m_containers.back().get();
    }
    const int gap = DialogUnits(4, 4).x;
    auto* layout = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(ScheduleGroup(), 0, wxEXPAND | wxRIGHT, gap);
    groups->Add(CounterGroup("Chair Data", field::kFirstChair, field::kLastChair, kClearChairId), 0,
                wxEXPAND | wxRIGHT, gap);
    groups->Add(
        CounterGroup("Battery Data", field::kFirstBattery, field::kLastBattery, kClearBatteryId), 0,
        wxEXPAND);
    layout->Add(groups, 0, wxEXPAND | wxALL, gap);
    // The generic label is a window of its own and gets the double-click bound below, which a
    // native label doesn't on every platform. It starts empty, so its size is fixed to leave room
    // for later texts.
    auto* status = new wxGenericStaticText(this, kStatusId, "", wxDefaultPosition,
                                           wxSize(DialogUnits(200, 10)), wxST_NO_AUTORESIZE);
    m_status = status;
    layout->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, kReadId, "&Read"), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, kWriteId, "&Write"), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, kExitId, "E&xit"));
    layout->Add(buttons, 0, wxEXPAND | wxALL, gap);
    // Fitting needs the finished layout, and centring needs the fitted size.
    SetSizerAndFit(layout);
    CentreOnParent();

    ServiceView& view = *this;
    // ServiceData copies the field array, so all 24 entries have to be filled by now: the two
    // versions above, the rest by the three groups. A container set later would not reach it.
    m_data = std::make_unique<ServiceData>(m_link, view, m_fields);
    m_timers[0] = &AddTimer(ServiceData::kFirstTimer);
    m_timers[1] = &AddTimer(ServiceData::kKeepAliveTimer);
    for (const int id : {ServiceData::kFirstTimer, ServiceData::kKeepAliveTimer}) {
        // The handlers use m_data when they run, so they are bound after it exists. Each timer is
        // told apart by its id, which the lambda keeps by value.
        Bind(
            wxEVT_TIMER, [this, id](wxTimerEvent&) { m_data->Tick(id); }, id);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_data->ReadData(); }, kReadId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_data->WriteData(); }, kWriteId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, kExitId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_data->ClearChairData(); }, kClearChairId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_data->ClearBatteryData(); }, kClearBatteryId);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { m_data->ScheduleTypeChanged(); },
        kServiceFields[field::kScheduleType].controlId);
    for (const int input : kScheduleInputs) {
        // The ids come from the field table, and text events rise from the edit box to the dialog,
        // so one Bind here per input is enough.
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { m_data->UpdateTimeToService(); },
            kServiceFields[static_cast<std::size_t>(input)].controlId);
    }
    // Mouse events don't rise to the parent as button events do, so this one is bound on the label
    // itself.
    status->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        m_data->EnterDebugMode();
        event.Skip();
    });
    // Escape and the close box press Exit.
    SetEscapeId(kExitId);
    // From here ServiceData may call back for the status, the units and the timers, so all of them
    // have to be set up before.
    m_data->Open();
}

wxSizer* ServiceInformationDlg::ScheduleGroup() {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Service Schedule");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, DialogUnits(4, 2).y, DialogUnits(4, 2).x);
    grid->Add(new wxStaticText(box, wxID_ANY, kServiceFields[field::kScheduleType].label), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(AddChoice(box, field::kScheduleType), 0, wxEXPAND);
    grid->Add(new wxStaticText(box, wxID_ANY, "Last service date"), 0, wxALIGN_CENTER_VERTICAL);
    auto* date = new wxBoxSizer(wxHORIZONTAL);
    // Fields 2, 3 and 4 are day, month and year. They share one cell, because the grid has two
    // columns and each row must add exactly two items.
    for (const int part : {2, 3, 4}) {
        date->Add(AddChoice(box, part), 0, wxRIGHT, DialogUnits(2, 0).x);
    }
    grid->Add(date);
    AddEditRow(box, grid, field::kDueAt, kUnitIds[0]);
    AddEditRow(box, grid, field::kSinceService, kUnitIds[1]);
    AddEditRow(box, grid, field::kToService, kUnitIds[2]);
    group->Add(grid, 0, wxALL, DialogUnits(2, 2).x);
    // The hidden field keeps what was read, so that a write gives it back unchanged.
    auto* hidden = new wxTextCtrl(box, kServiceFields[field::kHidden].controlId);
    m_textControls.push_back(std::make_unique<TextCtrlControl>(*hidden));
    m_containers.push_back(std::make_unique<EditBoxItem>(m_textControls.back().get()));
    m_fields[field::kHidden] = m_containers.back().get();
    hidden->Disable();
    hidden->Hide();
    // The time to the next service is calculated, not typed. The lookup by id finds the box only
    // after AddEditRow has created it.
    FindWindow(kServiceFields[field::kToService].controlId)->Disable();
    return group;
}

wxSizer* ServiceInformationDlg::CounterGroup(const char* title, int firstField, int lastField,
                                             int clearId) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, title);
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, DialogUnits(4, 2).y, DialogUnits(4, 2).x);
    // The last field is included: chair data runs from 18 to 23 for six rows, battery data from 10
    // to 17 for eight. The groups are stretched to equal height, and the spacer below keeps both
    // clear buttons at the bottom.
    for (int f = firstField; f <= lastField; ++f) {
        AddEditRow(box, grid, f, 0);
    }
    group->Add(grid, 0, wxALL, DialogUnits(2, 2).x);
    group->AddStretchSpacer();
    group->Add(new wxButton(box, clearId, "Clear all"), 0, wxALIGN_RIGHT | wxALL,
               DialogUnits(2, 2).x);
    return group;
}

// Adds one grid row and registers the edit box as the field's container. A unitId of 0 means no
// unit label; otherwise the label goes into the slot of m_units that matches its place in
// kUnitIds.
void ServiceInformationDlg::AddEditRow(wxWindow* box, wxSizer* grid, int field, int unitId) {
    const ServiceField& serviceField = kServiceFields[static_cast<std::size_t>(field)];
    grid->Add(new wxStaticText(box, wxID_ANY, serviceField.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(box, serviceField.controlId, "", wxDefaultPosition,
                                wxSize(DialogUnits(50, 12).x, -1));
    m_textControls.push_back(std::make_unique<TextCtrlControl>(*edit));
    m_containers.push_back(std::make_unique<EditBoxItem>(m_textControls.back().get()));
    m_fields[static_cast<std::size_t>(field)] = m_containers.back().get();
    if (unitId == 0) {
        grid->Add(edit);
        return;
    }
    // The unit stands beside its value.
    auto* valueAndUnit = new wxBoxSizer(wxHORIZONTAL);
    valueAndUnit->Add(edit);
    // The label is empty until ShowUnits fills it, so its width is fixed now, and changing the
    // unit doesn't disturb the layout.
    auto* unit = new wxStaticText(box, unitId, "", wxDefaultPosition,
                                  wxSize(DialogUnits(25, 8).x, -1), wxST_NO_AUTORESIZE);
    const int index = unitId == kUnitIds[0] ? 0 : unitId == kUnitIds[1] ? 1 : 2;
    m_units[index] = unit;
    valueAndUnit->Add(unit, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, DialogUnits(4, 0).x);
    grid->Add(valueAndUnit);
}

wxWindow* ServiceInformationDlg::AddChoice(wxWindow* box, int field) {
    const int id = kServiceFields[static_cast<std::size_t>(field)].controlId;
    auto* choice = new wxChoice(box, id);
    // Appended in list order, and the same list goes to the ComboBoxItem, so a selected index
    // means the same item on both sides. Sorting the control would break that.
    for (const ComboItem& item : ComboItems(id)) {
        choice->Append(wxString::FromUTF8(item.text));
    }
    m_choiceControls.push_back(std::make_unique<ChoiceCtrlControl>(*choice));
    m_containers.push_back(
        std::make_unique<ComboBoxItem>(*m_choiceControls.back(), ComboItems(id)));
    m_fields[static_cast<std::size_t>(field)] = m_containers.back().get();
    return choice;
}

void ServiceInformationDlg::ShowStatus(const std::string& text) {
    m_status->SetLabel(wxString::FromUTF8(text));
    // Repaints at once, so that a text such as "Reading Data...." is seen even if the caller goes
    // straight on with work that keeps the event loop waiting.
    m_status->Update();
}

void ServiceInformationDlg::ShowUnits(const std::string& text) {
    // All three slots must be filled, which ScheduleGroup does with its three unit rows.
    for (wxStaticText* unit : m_units) {
        unit->SetLabel(wxString::FromUTF8(text));
    }
}

void ServiceInformationDlg::ShowVersionError(const std::string& text) {
    PluginBox(Row(), wxString::FromUTF8(text), texts::kVersionCaption, wxOK | wxICON_ERROR);
}

AbortRetryIgnore ServiceInformationDlg::AskLostConnection() {
    return AskAbortRetryIgnore(Row(), texts::kLostQuestion, texts::kLostCaption);
}

bool ServiceInformationDlg::ConfirmDebugMode() {
    // Only OK counts as consent; any other answer is a no.
    return PluginBox(Row(), texts::kDebugQuestion, texts::kDebugCaption,
                     wxOK | wxCANCEL | wxICON_WARNING) == wxID_OK;
}

void ServiceInformationDlg::StartTimer(int id, int periodMs) {
    // Start without a further argument repeats, so even the first timer goes on ticking every
    // period until StopTimer. Any id but kFirstTimer starts the keep-alive timer.
    m_timers[id == ServiceData::kFirstTimer ? 0 : 1]->Start(periodMs);
}

void ServiceInformationDlg::StopTimer() {
    for (wxTimer* timer : m_timers) {
        timer->Stop();
    }
}

void ServiceInformationDlg::Close() {
    // The timers stop first, so that no tick starts new work while the window is ending. EndModal
    // is valid only for a modal dialog, hence the test.
    StopTimer();
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    }
}

} // namespace caretrack
