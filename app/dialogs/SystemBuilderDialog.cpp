/*
 * Leads the user through building a program in one window: the template list, then the types of
 * one module after another, then the history alone. m_step names the page, and OnNext goes by it
 * to record the choice, apply it and ask the walker for the next module. The list box and
 * m_entries hold the same choices in different orders, tied by the position each line carries, so
 * they are cleared and refilled together. m_typeCount tells OnNext whether a module needs the user
 * at all. The facade holds the program throughout, so Cancel has to reset it.
 */
#include "dialogs/SystemBuilderDialog.h"

#include "dialogs/DialogSupport.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/TextFormat.h"

#include "facade/KI_OrvProg.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

constexpr const char* kHistoryFace = "Verdana";
constexpr int kHistoryPoints = 8;
const wxColour kEditBackground(0xDE, 0xDE, 0xDE);

// Sizes in dialog units.
constexpr int kHistoryWidth = 150;
constexpr int kSelectionWidth = 170;
constexpr int kSelectionHeight = 70;
constexpr int kSelectionDescriptionHeight = 40;
constexpr int kHistoryHeight = 150;

// Verdana where the system has it; the GUI's own face otherwise.
wxFont HistoryFont(int effects) {
    const wxString face = wxFontEnumerator::IsValidFacename(kHistoryFace)
                              ? wxString(kHistoryFace)
                              : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    // kBoldUnderlined is 5 and contains kBold's bit, so 5 & 1 makes it bold as well; underlining
    // asks for exactly 5.
    wxFontInfo info(kHistoryPoints);
    info.FaceName(face)
        .Bold((effects & SystemBuilderDialog::kBold) != 0)
        .Underlined(effects == SystemBuilderDialog::kBoldUnderlined);
    return wxFont(info);
}

// wxTE_RICH2 lets each piece of text have its own font on Windows. Read-only stops the user's
// typing but not AppendText.
wxTextCtrl* RichEdit(wxWindow* parent, const wxSize& size) {
    auto* edit = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, size,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    edit->SetBackgroundColour(kEditBackground);
    return edit;
}

} // namespace

SystemBuilderDialog::SystemBuilderDialog(wxWindow* parent, KI_OrvProg& facade,
                                         const std::filesystem::path& templateFolder,
                                         ImportSettings import)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_facade(facade), m_templateFolder(templateFolder), m_importSettings(std::move(import)),
      m_walker(facade, [this] {
          ShowMessageBox(Text(text_ids::kBuilderWrongConfiguration), wxOK | wxICON_EXCLAMATION,
                         this);
      }) {
    // The controls come first: the next two calls set labels and add list lines through the
    // pointers it fills.
    CreateControls();
    SetTemplateTexts();
    LoadTemplates();
    CentreOnParent();
    m_choices->SetFocus();
}

void SystemBuilderDialog::CreateControls() {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    m_instructions = new wxStaticText(this, wxID_ANY, wxString());
    // 150 + 170 = 320 units wide. This width is also what each page's instructions are wrapped to,
    // read back through GetMinSize, so changing it changes the line breaks.
    m_instructions->SetMinSize(ConvertDialogToPixels(wxSize(kHistoryWidth + kSelectionWidth, 18)));

    m_historyBox = new wxStaticBoxSizer(wxVERTICAL, this);
    // What stands inside a static box sizer is made a child of the box itself, not of the dialog.
    m_history = RichEdit(m_historyBox->GetStaticBox(),
                         ConvertDialogToPixels(wxSize(kHistoryWidth, kHistoryHeight)));
    m_historyBox->Add(m_history, wxSizerFlags(1).Expand().Border(wxALL, gap / 2));

    m_selectionBox = new wxStaticBoxSizer(wxVERTICAL, this);
    wxWindow* box = m_selectionBox->GetStaticBox();
    m_listLabel = new wxStaticText(box, wxID_ANY, wxString());
    m_choices = new wxListBox(box, wxID_ANY, wxDefaultPosition,
                              ConvertDialogToPixels(wxSize(kSelectionWidth, kSelectionHeight)), 0,
                              nullptr, wxLB_SINGLE | wxLB_SORT);
    m_descriptionLabel = new wxStaticText(box, wxID_ANY, wxString());
    m_description =
        RichEdit(box, ConvertDialogToPixels(wxSize(kSelectionWidth, kSelectionDescriptionHeight)));
    const wxSizerFlags item = wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap / 2);
    m_selectionBox->Add(m_listLabel, item);
    // A copy of the shared flags with a proportion, so the list alone takes the extra height when
    // the dialog grows.
    m_selectionBox->Add(m_choices, wxSizerFlags(item).Proportion(1));
    m_selectionBox->Add(m_descriptionLabel, item);
    m_selectionBox->Add(m_description, wxSizerFlags(item).Border(wxALL, gap / 2));

    auto* pages = new wxBoxSizer(wxHORIZONTAL);
    pages->Add(m_historyBox, wxSizerFlags(1).Expand());
    pages->AddSpacer(gap);
    pages->Add(m_selectionBox, wxSizerFlags(1).Expand());

    m_import = new wxButton(this, wxID_ANY, wxString());
    m_import->Hide();
    m_next = new wxButton(this, wxID_ANY, wxString());
    // Stays disabled until OnSelectionChanged finds a line selected.
    m_next->Disable();
    m_next->SetDefault();
    auto* cancel = new wxButton(this, wxID_CANCEL, wxString());
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_import);
    buttons->AddStretchSpacer();
    buttons->Add(m_next);
    buttons->AddSpacer(gap);
    buttons->Add(cancel);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_instructions, wxSizerFlags().Expand().Border(wxALL, gap));
    sizer->Add(pages, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT, gap));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    m_choices->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionChanged(); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); });
    // Esc and the close box arrive as the Cancel button.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

void SystemBuilderDialog::SetTemplateTexts() {
    SetTitle(Text(text_ids::kBuilderSelectConfiguration));
    m_selectionBox->GetStaticBox()->SetLabel(Text(text_ids::kBuilderSelectConfiguration));
    m_instructions->SetLabel(Text(text_ids::kBuilderTemplateInstructions));
    m_import->SetLabel(Text(text_ids::kBuilderImport));
    m_historyBox->GetStaticBox()->SetLabel(Text(text_ids::kBuilderHistory));
    m_listLabel->SetLabel(Text(text_ids::kBuilderTemplateName));
    m_descriptionLabel->SetLabel(Text(text_ids::kBuilderTemplateDescription));
    m_next->SetLabel(Text(text_ids::kBuilderNext));
    FindWindow(wxID_CANCEL)->SetLabel(Text(text_ids::kCancel));
    const int wrap = m_instructions->GetMinSize().x;
    m_instructions->Wrap(wrap);
    Layout();
}

void SystemBuilderDialog::LoadTemplates() {
    m_entries = system_builder::LoadTemplates(m_templateFolder,
                                              [this](std::uint32_t id) { return Text(id); });
    for (const BuilderListEntry& entry : m_entries) {
        AddChoice(entry);
    }
}

// The list sorts its lines: each carries the position of its entry.
void SystemBuilderDialog::AddChoice(const BuilderListEntry& entry) {
    // The entry must be an element of m_entries itself, not a copy: its position is the distance
    // from the start of the vector, 1 for the second element.
    const auto position = static_cast<wxUIntPtr>(&entry - m_entries.data());
    m_choices->Append(entry.name, reinterpret_cast<void*>(position));
}

const BuilderListEntry* SystemBuilderDialog::SelectedEntry() const {
    const int selection = m_choices->GetSelection();
    if (selection == wxNOT_FOUND) {
        return nullptr;
    }
    const auto position = reinterpret_cast<wxUIntPtr>(m_choices->GetClientData(selection));
    return position < m_entries.size() ? &m_entries[position] : nullptr;
}

void SystemBuilderDialog::OnSelectionChanged() {
    const BuilderListEntry* entry = SelectedEntry();
    m_next->Enable(entry != nullptr);
    m_description->ChangeValue(entry != nullptr ? entry->description : wxString());
}

void SystemBuilderDialog::OnNext() {
    wxBusyCursor busy;
    switch (m_step) {
    case kSelectTemplate:
        TakeTemplate();
        break;
    case kModuleTypes:
        TakeModuleType();
        break;
    case kFinished:
        dialog_support::Finish(*this, wxID_OK);
        return;
    }
    // A module with no other type to choose passes by itself.
    while (m_step == kModuleTypes && m_typeCount <= 1) {
        // Each call moves to the next module and renews m_typeCount. With counts of 1, 0 and 3 the
        // first two modules pass and the loop stops at the third; after the last module
        // ShowLastPage changes m_step, which ends it too.
        TakeModuleType();
    }
}

void SystemBuilderDialog::TakeTemplate() {
    const BuilderListEntry* entry = SelectedEntry();
    // Without a selection nothing is recorded and the step stays the same.
    if (entry == nullptr) {
        return;
    }
    const BuilderListEntry chosen = *entry;
    AppendHistory(Text(text_ids::kBuilderSourceTemplate), kBoldUnderlined);
    AddHistory("\n" + chosen.name, chosen.description);
    NextStep();
}

void SystemBuilderDialog::TakeModuleType() {
    // The heading and the type must be dealt with before NextStep, which replaces m_moduleName and
    // the list.
    AppendHistory("\n" + FromCoreText(m_moduleName) + "\n", kBoldUnderlined);
    ApplySelectedType();
    NextStep();
}

void SystemBuilderDialog::NextStep() {
    bool moduleFollows = false;
    if (m_step == kSelectTemplate) {
        // The list still holds the templates here; FillTypeList replaces them further down, so the
        // path has to be read first.
        const BuilderListEntry* entry = SelectedEntry();
        moduleFollows = entry != nullptr && m_walker.Start(entry->path, m_moduleName);
        m_step = kModuleTypes;
    } else {
        moduleFollows = m_walker.Next(m_moduleName);
    }
    // Reached when the modules have run out, and also when Start gives no first module.
    if (!moduleFollows) {
        ShowLastPage();
        return;
    }
    const wxString name = FromCoreText(m_moduleName);
    SetTitle(TextFormat::Texts(Text(text_ids::kBuilderModuleCaption), {name}));
    m_selectionBox->GetStaticBox()->SetLabel(
        TextFormat::Texts(Text(text_ids::kBuilderSelectType), {name}));
    m_instructions->SetLabel(Text(text_ids::kBuilderTypeInstructions));
    m_instructions->Wrap(m_instructions->GetMinSize().x);
    m_listLabel->SetLabel(Text(text_ids::kBuilderName));
    m_descriptionLabel->SetLabel(Text(text_ids::kBuilderDescription));
    m_typeCount = FillTypeList();
    Layout();
}

int SystemBuilderDialog::FillTypeList() {
    // Lines and entries go together, since a line left over would carry a position from the old
    // vector.
    m_choices->Clear();
    m_entries.clear();
    m_description->Clear();
    std::vector<ConversionInfoStruct> infos;
    m_facade.GetTypeConversionInfo(infos);
    const auto record = std::find_if(infos.begin(), infos.end(), [this](const auto& info) {
        return info.moduleName == m_moduleName;
    });
    if (record == infos.end()) {
        // No record means no types: OnNext passes the module on, and ApplySelectedType notes the
        // default type in the history.
        return 0;
    }
    // The module's present type takes position 0 and the types it can change to follow, so a
    // module with two targets counts 3 and one with none counts 1.
    m_entries.push_back(
        {"", FromCoreText(record->currentName), FromCoreText(record->currentDescription)});
    for (const ConversionStrings& target : record->targets) {
        m_entries.push_back({"", FromCoreText(target.name), FromCoreText(target.info)});
    }
    for (const BuilderListEntry& entry : m_entries) {
        AddChoice(entry);
    }
    for (unsigned int line = 0; line < m_choices->GetCount(); ++line) {
        if (reinterpret_cast<wxUIntPtr>(m_choices->GetClientData(line)) == 0) {
            m_choices->SetSelection(static_cast<int>(line));
        }
    }
    // SetSelection sends no event, so Next and the description are brought up to date by hand.
    OnSelectionChanged();
    return static_cast<int>(m_entries.size());
}

void SystemBuilderDialog::ApplySelectedType() {
    const BuilderListEntry* entry = m_typeCount == 0 ? nullptr : SelectedEntry();
    if (entry == nullptr) {
        AddHistory(Text(text_ids::kBuilderDefaultType),
                   Text(text_ids::kBuilderDefaultTypeDescription));
        return;
    }
    const BuilderListEntry chosen = *entry;
    // Runs for the present type as well; position 0 is not treated apart.
    m_walker.ApplyType(m_moduleName, ToCoreText(chosen.name).value_or(std::string()));
    AddHistory(chosen.name, chosen.description);
}

// The history fills the dialog; the choices are done with.
void SystemBuilderDialog::ShowLastPage() {
    m_facade.ClearChangeIndicators();
    // From here on OnNext closes the dialog with wxID_OK.
    m_step = kFinished;
    m_typeCount = 0;
    m_instructions->SetLabel(Text(text_ids::kBuilderFinished));
    m_instructions->Wrap(m_instructions->GetMinSize().x);
    GetSizer()->Show(m_selectionBox, false, true);
    m_next->SetLabel(Text(text_ids::kOk));
    // Next otherwise follows the list's selection, which no longer counts on this page.
    m_next->Enable();
    m_import->Show();
    Layout();
    // Each append scrolled to the end; the finished history is shown from its start.
    m_history->ShowPosition(0);
}

void SystemBuilderDialog::OnImport() {
    if (!m_importSettings) {
        return;
    }
    const std::optional<std::string> source = m_importSettings(*this);
    // Nothing is recorded when the user cancelled. The button stays, so a further import adds its
    // own lines.
    if (source) {
        AppendHistory(Text(text_ids::kBuilderImported) + "\n", kBold);
        AppendHistory(FromCoreText(*source) + "\n", kRegular);
    }
}

void SystemBuilderDialog::OnCancel() {
    // Runs on every page, the last included, so the finished program is dropped as well.
    m_facade.ResetProgram();
    dialog_support::Finish(*this, wxID_CANCEL);
}

void SystemBuilderDialog::AppendHistory(const wxString& text, int effects) {
    // The default style applies to text appended after it, so it is set anew for each piece. It
    // repeats the edit's background so that the text does not stand out from it.
    m_history->SetDefaultStyle(wxTextAttr(*wxBLACK, kEditBackground, HistoryFont(effects)));
    m_history->AppendText(text);
    m_history->ShowPosition(m_history->GetLastPosition());
}

void SystemBuilderDialog::AddHistory(const wxString& name, const wxString& description) {
    // An empty name or description is left out, which avoids blank lines.
    if (!name.empty()) {
        AppendHistory(name + "\n", kBold);
    }
    if (!description.empty()) {
        AppendHistory(description + "\n", kRegular);
    }
}

wxString SystemBuilderDialog::Text(std::uint32_t id) const {
    return InterfaceText(id);
}
