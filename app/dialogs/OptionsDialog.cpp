/*
 * Shows the program's options and hands the user's choices to m_settings, which reads and stores
 * them. The constructor creates the controls first and then fills them from m_settings and the
 * shared LangString. Picking a mode goes to m_settings at once and refills the ports, while the
 * other choices are gathered only when OK is pressed. Both OK and Cancel inform m_settings before
 * the dialog ends.
 */
#include "dialogs/OptionsDialog.h"

#include "dialogs/DialogSupport.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/LangString.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {

// Sizes in dialog units.
constexpr int kChoiceWidth = 150;

// With no selected index the list shows no choice, and Chosen then returns nullopt. The index
// counts within names, which the list keeps in the same order.
void Fill(wxChoice& list, const std::vector<std::string>& names,
          const std::optional<std::size_t>& selected) {
    list.Clear();
    for (const std::string& name : names) {
        list.Append(FromCoreText(name));
    }
    if (selected) {
        list.SetSelection(static_cast<int>(*selected));
    }
}

// Nullopt means that no row is selected; an empty string means that the selected row's text could
// not be converted, or was itself empty.
std::optional<std::string> Chosen(const wxChoice& list) {
    const int selection = list.GetSelection();
    if (selection == wxNOT_FOUND) {
        return std::nullopt;
    }
    return ToCoreText(list.GetString(static_cast<unsigned>(selection))).value_or(std::string());
}

} // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, KI_OrvProg& facade, VeskUserPrefs& prefs)
    : wxDialog(parent, wxID_ANY, InterfaceText(text_ids::kOptionsCaption)),
      m_settings(facade, prefs, *LangString::Instance()) {
    CreateControls();
    FillPorts();
    FillModes();
    FillLanguages();
    m_powerCycle->SetValue(m_settings.PowerCycle());
    m_tpn->SetValue(m_settings.IncludeTPNStrings());
    CentreOnParent();
    m_languages->SetFocus();
}

void OptionsDialog::CreateControls() {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    const wxSize listSize(ConvertDialogToPixels(wxSize(kChoiceWidth, 0)).x, -1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Takes the member pointer by reference, so that each call stores the new list in m_languages,
    // m_ports or m_modes. The groups stack in the order of the calls.
    const auto group = [&](std::uint32_t textId, wxChoice*& list) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, InterfaceText(textId));
        list = new wxChoice(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, listSize);
        box->Add(list, wxSizerFlags().Expand().Border(wxALL, gap / 2));
        sizer->Add(box, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    };
    group(text_ids::kOptionsLanguage, m_languages);
    group(text_ids::kOptionsPort, m_ports);
    group(text_ids::kOptionsMode, m_modes);
    m_powerCycle = new wxCheckBox(this, wxID_ANY, InterfaceText(text_ids::kOptionsPowerCycle));
    m_tpn = new wxCheckBox(this, wxID_ANY, InterfaceText(text_ids::kOptionsTpnStrings));
    sizer->Add(m_powerCycle, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_tpn, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, InterfaceText(text_ids::kOk));
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kCancel)));
    buttons->Realize();
    ok->SetDefault();
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    m_modes->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnModeChosen(); });
    // Neither handler skips its event, so wxDialog's default closing does not run and OnOk and
    // OnCancel must end the dialog themselves.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    // Esc and the close box arrive as the Cancel button.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

void OptionsDialog::FillPorts() {
    std::optional<std::size_t> selected;
    const std::vector<std::string> ports = m_settings.Ports(selected);
    Fill(*m_ports, ports, selected);
}

void OptionsDialog::FillModes() {
    std::optional<std::size_t> selected;
    const std::vector<std::string> modes = m_settings.ModeNames(selected);
    Fill(*m_modes, modes, selected);
}

// A row's position in the list is the language's index, which OnOk reads back. An index past the
// end selects nothing: with 3 languages, 0 to 2 are selected and 3 is not.
void OptionsDialog::FillLanguages() {
    wxArrayString languages;
    std::uint32_t current = 0;
    LangString::Instance()->GetLanguages(languages, current);
    m_languages->Set(languages);
    if (current < languages.size()) {
        m_languages->SetSelection(static_cast<int>(current));
    }
}

void OptionsDialog::OnModeChosen() {
    if (const std::optional<std::string> mode = Chosen(*m_modes)) {
        m_settings.ChooseMode(*mode);
    }
    // The ports are read again only after the mode has been passed on. Refilling clears the list,
    // so a port the user had picked stays selected only if m_settings reports it.
    FillPorts();
}

void OptionsDialog::OnOk() {
    OptionsSettings::Choices choices;
    choices.port = Chosen(*m_ports);
    choices.modeName = Chosen(*m_modes).value_or(std::string());
    const int language = m_languages->GetSelection();
    // With no language selected, the index and name keep the defaults of Choices.
    if (language != wxNOT_FOUND) {
        choices.languageIndex = static_cast<std::uint32_t>(language);
        choices.languageName = ToCoreText(m_languages->GetString(static_cast<unsigned>(language)))
                                   .value_or(std::string());
    }
    choices.powerCycle = m_powerCycle->GetValue();
    choices.includeTPNStrings = m_tpn->GetValue();
    // Settings are accepted before the dialog ends, so they have been handed over by the time a
    // modal caller continues.
    m_settings.Accept(choices);
    dialog_support::Finish(*this, wxID_OK);
}

// A mode picked earlier has already reached m_settings, so closing the dialog alone would not tell
// it that the user backed out.
void OptionsDialog::OnCancel() {
    m_settings.Cancel();
    dialog_support::Finish(*this, wxID_CANCEL);
}
