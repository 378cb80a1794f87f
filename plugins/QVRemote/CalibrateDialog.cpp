/*
 * Lays out the remote configuration window and links its controls to the RemoteConfiguration it
 * owns. OnConfigure turns the list's selection into a model and runs the whole configuration on
 * the GUI thread; that run calls back into this class for the bar, the status line and the
 * buttons. As no event loop turns between those calls, progress and status changes are painted at
 * once by hand. RunCalibrateDialog wraps the window: the line is set up before it opens and the
 * display's link closed after it ends.
 */
#include "QVRemote/CalibrateDialog.h"

#include "common/NativeWindows.h"
#include "common/PluginContext.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const char* const kCaption = "QV Configuration Utility - v1.2";
const char* const kInstruction =
    "Select from the list the remote to configure, then press the 'Configure' button.";
constexpr int kOpeningRange = 100;

} // namespace

// m_configuration receives *this before any control exists. That works because its constructor
// only keeps the reference; a view call made before Build would meet null control pointers.
CalibrateDialog::CalibrateDialog(const PluginRow& row, KS_CommsInterfaceABC& transport,
                                 KS_QVProtocol& protocol)
    : PluginDialog(row, kCaption), m_configuration(row, protocol, transport, *this) {
    Build();
    SetCancelButton(kCloseId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnConfigure(); }, kConfigureId);
    // A double click on a model configures it. Enter in the list comes as a double click too,
    // and the toolkit also presses Configure, the default button, for it (a moment later, as a
    // pressed button is seen): that press alone configures.
    m_models->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        // The list stays enabled during a run, so Configure's state tells here whether a run may
        // start.
        if (!HandlingAKeyPress() && m_configure->IsEnabled()) {
            OnConfigure();
        }
    });
}

void CalibrateDialog::Build() {
    const int gap = DialogUnits(7, 7).x;
    auto* instructions =
        new wxStaticBoxSizer(new wxStaticBox(this, kInstructionBoxId, "Instructions"), wxVERTICAL);
    auto* instruction = new wxTextCtrl(instructions->GetStaticBox(), kInstructionId, kInstruction,
                                       wxDefaultPosition, DialogUnits(153, 30),
                                       wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL);
    // Keeps the read-only text out of the Tab order.
    instruction->DisableFocusFromKeyboard();
    instructions->Add(instruction, 0, wxEXPAND | wxALL, gap / 2);

    auto* list = new wxStaticBoxSizer(
        new wxStaticBox(this, kModelBoxId, "Select the remote to calibrate"), wxVERTICAL);
    m_models =
        new wxListBox(list->GetStaticBox(), kModelListId, wxDefaultPosition, DialogUnits(153, 120));
    // The list keeps the table's order, since OnConfigure uses the selected index directly in
    // kRemoteModels. A sorted list would configure the wrong model.
    for (const qv_remote::RemoteModel& model : qv_remote::kRemoteModels) {
        m_models->Append(wxString::FromUTF8(model.name));
    }
    m_models->SetSelection(0);
    list->Add(m_models, 1, wxEXPAND | wxALL, gap / 2);

    // The opening range only serves the empty bar; each run sets the model's own.
    m_progress =
        new wxGauge(this, kProgressId, kOpeningRange, wxDefaultPosition, DialogUnits(167, 10));
    m_progress->SetValue(0);
    // Without auto-resize the line keeps its full width whatever the length of the status text.
    m_status = new wxStaticText(this, kStatusId, qv_remote::kReady, wxDefaultPosition,
                                DialogUnits(167, 12), wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);

    m_configure = new wxButton(this, kConfigureId, "Configure");
    m_configure->SetDefault();
    m_close = new wxButton(this, kCloseId, "Close");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_configure);
    buttons->AddStretchSpacer();
    buttons->Add(m_close);

    auto* layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(instructions, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    layout->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    layout->Add(new wxStaticText(this, wxID_ANY, "Progress:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    layout->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap / 2);
    layout->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    layout->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizer(layout);
    layout->SetSizeHints(this);
    const wxSize size = DialogUnits(181, 284);
    // The larger of the fitted and the designed size wins in each direction: a fit of 300 x 500
    // against a design of 320 x 480 pixels gives 320 x 500.
    SetClientSize(wxSize(std::max(GetClientSize().x, size.x), std::max(GetClientSize().y, size.y)));
    CentreOnParent();
    m_models->SetFocus();
}

void CalibrateDialog::OnConfigure() {
    // wxNOT_FOUND is -1 and would become a huge index in the cast below, so it is turned away
    // first.
    const int selected = m_models->GetSelection();
    if (selected == wxNOT_FOUND) {
        return;
    }
    m_configuration.Configure(qv_remote::kRemoteModels[static_cast<std::size_t>(selected)]);
}

void CalibrateDialog::SetProgressRange(int range) {
    m_progress->SetRange(range);
}

void CalibrateDialog::SetProgress(int position) {
    m_progress->SetValue(position);
    LayOutAndPaintNow(*m_progress);
}

void CalibrateDialog::StepProgress() {
    // Stops at the range: a bar at 3 of 3 stays at 3.
    SetProgress(std::min(m_progress->GetValue() + 1, m_progress->GetRange()));
}

void CalibrateDialog::ShowStatus(const char* text) {
    m_status->SetLabel(wxString::FromUTF8(text));
    LayOutAndPaintNow(*m_status);
}

void CalibrateDialog::EnableButtons(bool enable) {
    // A configuration runs on the GUI thread: the keys typed and clicks made meanwhile would
    // otherwise reach the controls enabled again, and an Enter, a click on Configure or a double
    // click on a model would configure once more.
    if (enable) {
        DropKeysAndClicksUntilNow(*this);
    }
    m_configure->Enable(enable);
    m_close->Enable(enable);
}

// LaunchDialog catches what the window throws, so the link is closed after a failed launch too.
void RunCalibrateDialog(PluginContext& context) {
    qv_remote::ConfigureLineForDisplay(context.transport, context.protocol);
    qv_remote::LaunchDialog(context.row, [&context] {
        CalibrateDialog dialog(context.row, context.transport, context.protocol);
        dialog.ShowModal();
    });
    qv_remote::CloseDisplayLink(context.transport);
}
