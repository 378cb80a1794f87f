/*
 * Lets the user convert one module by way of a ConversionForm, which supplies the modules and
 * carries out the conversion. The constructor builds the controls and loads the list once into
 * m_infos; a row's index in the module box is its index there. Each change of module runs
 * ShowTargets, which refills the targets and decides whether the Convert button is enabled.
 * Convert passes the chosen names to the form, turns the answer into a dialog result and ends the
 * dialog, and Run returns that result to its caller.
 */
#include "dialogs/ModConvDialog.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/DialogText.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "views/ViewableElement.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// Sizes in dialog units.
constexpr int kConvListWidth = 150;
constexpr int kConvListHeight = 60;

} // namespace

// The base class is initialised before m_form, so the caption can still read the kind from the
// parameter. After the move the parameter is null, and the body has to use m_form.
ModConvDialog::ModConvDialog(wxWindow* parent, std::unique_ptr<ConversionForm> form)
    : wxDialog(parent, wxID_ANY, InterfaceText(conversion_rules::CaptionText(form->Kind()))),
      m_form(std::move(form)) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    const wxSize listSize = ConvertDialogToPixels(wxSize(kConvListWidth, kConvListHeight));

    auto* from = new wxStaticBoxSizer(wxVERTICAL, this, InterfaceText(text_ids::kConvertFrom));
    wxWindow* fromBox = from->GetStaticBox();
    auto* fields = new wxFlexGridSizer(2, gap, gap);
    fields->AddGrowableCol(1);
    auto* moduleLabel = new wxStaticText(fromBox, wxID_ANY, InterfaceText(text_ids::kModule));
    m_modules = new wxChoice(fromBox, wxID_ANY);
    m_modules->SetMinSize(wxSize(listSize.x, -1));
    m_currentLabel = new wxStaticText(
        fromBox, wxID_ANY, InterfaceText(conversion_rules::CurrentLabelText(m_form->Kind())));
    m_current = new wxStaticText(fromBox, wxID_ANY, wxString());
    const wxSizerFlags label = wxSizerFlags().Align(wxALIGN_CENTRE_VERTICAL);
    fields->Add(moduleLabel, label);
    fields->Add(m_modules, wxSizerFlags().Expand());
    fields->Add(m_currentLabel, label);
    fields->Add(m_current, wxSizerFlags().Expand());
    from->Add(fields, wxSizerFlags().Expand().Border(wxALL, gap / 2));

    auto* to = new wxStaticBoxSizer(wxVERTICAL, this, InterfaceText(text_ids::kConvertTo));
    m_targets = new wxListBox(to->GetStaticBox(), wxID_ANY, wxDefaultPosition, listSize, 0, nullptr,
                              wxLB_SINGLE);
    to->Add(m_targets, wxSizerFlags(1).Expand().Border(wxALL, gap / 2));

    m_convert = new wxButton(this, wxID_ANY, InterfaceText(text_ids::kConvert));
    auto* close = new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kCancel));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(m_convert, wxSizerFlags().Border(wxRIGHT, gap));
    buttons->Add(close);
    m_convert->SetDefault();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(from, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(to, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));

    // Loading needs the finished controls, because it fills the module box and ShowTargets touches
    // the target list, the current name and the button. It comes before the sizer is fitted so
    // that the first module's texts count towards the dialog's size.
    m_loaded = LoadConversionInfo();
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CANCEL);

    m_modules->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowTargets(); });
    m_convert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Convert(); });
    // The handler does not skip the event, so wxDialog's own handling of Cancel stays out and Run
    // returns kClosed instead of wxID_CANCEL. Esc presses this same button.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(conversion_rules::kClosed); });
    CentreOnParent();
    m_modules->SetFocus();
}

// False when the form fails or lists nothing; the boxes then stay empty and Run never shows the
// dialog.
bool ModConvDialog::LoadConversionInfo() {
    if (!m_form->LoadInfo(m_infos) || m_infos.empty()) {
        return false;
    }
    for (const ConversionInfoStruct& info : m_infos) {
        m_modules->Append(FromCoreText(info.moduleName));
    }
    // Selecting from code sends no wxEVT_CHOICE, so the targets have to be shown by an explicit
    // call.
    m_modules->SetSelection(0);
    ShowTargets();
    return true;
}

void ModConvDialog::ShowTargets() {
    m_targets->Clear();
    const int selected = m_modules->GetSelection();
    if (selected == wxNOT_FOUND || static_cast<std::size_t>(selected) >= m_infos.size()) {
        m_convert->Disable();
        return;
    }
    const ConversionInfoStruct& info = m_infos[static_cast<std::size_t>(selected)];
    for (const std::string& target : conversion_rules::SortedTargets(info)) {
        m_targets->Append(FromCoreText(target));
    }
    if (!m_targets->IsEmpty()) {
        m_targets->SetSelection(0);
    }
    // A module without targets has nothing to convert to.
    m_convert->Enable(!m_targets->IsEmpty());
    m_current->SetLabel(FromCoreText(info.currentName));
    // The new name may be wider or narrower than the last, so the sizers place the label again.
    Layout();
}

int ModConvDialog::Run() {
    if (!m_loaded) {
        return conversion_rules::kNotOffered;
    }
    return ShowModal();
}

int ModConvDialog::Convert() {
    const int module = m_modules->GetSelection();
    const int target = m_targets->GetSelection();
    // Without a module or a target nothing is converted and the dialog stays open; kClosed is only
    // the return value here.
    if (module == wxNOT_FOUND || target == wxNOT_FOUND) {
        return conversion_rules::kClosed;
    }
    const std::string to =
        ToCoreText(m_targets->GetString(static_cast<unsigned>(target))).value_or(std::string());
    const ConversionInfoStruct& info = m_infos[static_cast<std::size_t>(module)];
    const int result = conversion_rules::DialogResultOf(
        m_form->Convert(info.moduleName, info.currentName, to, false));
    Finish(result);
    return result;
}

// Run gets the result from EndModal; for a modeless dialog it is kept as the return code.
void ModConvDialog::Finish(int result) {
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}

ModConvType::ModConvType(wxWindow* parent, KI_OrvProg& facade)
    : ModConvDialog(parent, MakeConversionForm(ConversionKind::kType, facade)) {}

ModConvVersion::ModConvVersion(wxWindow* parent, KI_OrvProg& facade)
    : ModConvDialog(parent, MakeConversionForm(ConversionKind::kVersion, facade)) {}
