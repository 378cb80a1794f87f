/*
 * Edits a program's identifier and its description texts, one view level at a time. The shown
 * level names the text now in the edit, so it may change only after that text has been compared
 * and offered for saving. Switching levels asks before writing, while OK writes a changed text
 * without asking. Texts are compared and written in the program's own encoding and converted only
 * for display.
 */
#include "dialogs/ProgDescriptionDlg.h"

#include "dialogs/DialogControls.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/DialogText.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/TextFormat.h"
#include "views/ViewableElement.h"

#include "facade/KI_UiModes.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {

// Sizes in dialog units.
constexpr int kDescriptionWidth = 220;
constexpr int kDescriptionHeight = 90;

// Falls back to kLite when the query fails or the position lies outside the list, so the dialog
// has a mode to work with in either case.
int CurrentMode() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    if (!KI_UiModes::GetUiModes(modes, position) || position < 0 ||
        static_cast<std::size_t>(position) >= modes.size()) {
        return ProgramDescription::kLite;
    }
    return modes[static_cast<std::size_t>(position)].mode;
}

// The program's texts are ISO-8859-1: a character outside it is kept as "?".
std::string CoreText(const wxString& text) {
    return ToCoreTextReplacing(text, '?');
}

} // namespace

// Mode 0 is replaced by the core's current mode, both for the texts and for the level shown first.
// The mode number serves as a level number here; FillLevels moves to another level if the list has
// no entry for it.
ProgDescriptionDlg::ProgDescriptionDlg(wxWindow* parent, KI_OrvProg* facade, int mode)
    : wxDialog(parent, wxID_ANY, "Program Description"),
      m_texts(facade, mode != 0 ? mode : CurrentMode()),
      m_shownLevel(mode != 0 ? mode : CurrentMode()) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    m_idFrame = new wxStaticBoxSizer(wxVERTICAL, this, "Program &ID");
    m_programId = new wxTextCtrl(m_idFrame->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition,
                                 wxDefaultSize, wxTE_READONLY);
    m_idFrame->Add(m_programId, wxSizerFlags().Expand().Border(wxALL, gap / 2));
    m_levels = new FinderComboBox(this, wxID_ANY);
    m_description = new TabEdit(this, wxID_ANY);
    m_description->SetMinSize(ConvertDialogToPixels(wxSize(kDescriptionWidth, kDescriptionHeight)));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_idFrame, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_levels, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_description, wxSizerFlags(1).Expand().Border(wxALL, gap));
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
               wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, gap));

    if (facade != nullptr) {
        if (m_texts.ProgramId()) {
            m_programId->ChangeValue(FromCoreText(*m_texts.ProgramId()));
            // The edit was created read-only and opens for typing only when the identifier may be
            // written.
            m_programId->SetEditable(m_texts.ProgramIdWritable());
        } else {
            m_idFrame->GetStaticBox()->SetLabel("No Program ID");
            // Hiding the edit also keeps OK from writing an identifier, since
            // TransferDataFromWindow goes by IsShown.
            m_programId->Hide();
        }
        FillLevels();
    } else {
        m_programId->Hide();
        m_levels->Disable();
    }
    SetSizerAndFit(sizer);
    m_levels->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnLevelChanged(); });
    CentreOnParent();
    m_description->SetFocus();
}

void ProgDescriptionDlg::FillLevels() {
    for (int level : m_texts.Levels()) {
        // The level number travels as the entry's data, because the position in the list does not
        // tell which level it is.
        m_levels->AddWithData(InterfaceText(ProgramDescription::LevelText(level)),
                              static_cast<std::uint32_t>(level));
    }
    if (m_levels->IsListEmpty()) {
        m_levels->Disable();
        // The disabled state is also what TransferDataFromWindow reads as no description to write.
        m_description->Disable();
    } else if (!m_levels->SelectByData(static_cast<std::uint32_t>(m_shownLevel))) {
        // The edit shows what the list shows: the first level the program has.
        m_levels->SetSelection(0);
        m_shownLevel = static_cast<int>(m_levels->DataAt(0));
    }
    m_description->ChangeValue(FromCoreText(m_texts.Text(m_shownLevel)));
}

wxString ProgDescriptionDlg::ProgramIdFrameText() const {
    return m_idFrame->GetStaticBox()->GetLabel();
}

// Leaves the edit as it is. After a No, OnLevelChanged loads the next level's text over it, so the
// unsaved typing is dropped.
void ProgDescriptionDlg::OfferToSave() {
    const std::string edited = CoreText(m_description->GetValue());
    if (edited == m_texts.Text(m_shownLevel)) {
        return;
    }
    const wxString level = InterfaceText(ProgramDescription::LevelText(m_shownLevel));
    const wxString question = TextFormat::Numbered(InterfaceText(text_ids::kSaveChanges), {level});
    if (ShowMessageBox(question, wxYES_NO | wxICON_QUESTION, this) == wxID_YES) {
        m_texts.Write(m_shownLevel, edited);
    }
}

void ProgDescriptionDlg::OnLevelChanged() {
    // Must come first: m_shownLevel still names the level the edited text belongs to, and the edit
    // still holds that text. Once either has changed, the text would be compared with, or written
    // to, the wrong level.
    OfferToSave();
    const int selected = m_levels->GetSelection();
    m_shownLevel = selected == wxNOT_FOUND ? ProgramDescription::kLite
                                           : static_cast<int>(m_levels->DataAt(selected));
    m_description->ChangeValue(FromCoreText(m_texts.Text(m_shownLevel)));
}

bool ProgDescriptionDlg::TransferDataFromWindow() {
    const std::string edited = CoreText(m_description->GetValue());
    if (m_description->IsEnabled() && edited != m_texts.Text(m_shownLevel)) {
        m_texts.Write(m_shownLevel, edited);
    }
    if (m_programId->IsShown()) {
        // Unlike the description, a shown identifier is handed over without comparing it first, so
        // an unchanged one is passed on too.
        m_texts.WriteProgramId(CoreText(m_programId->GetValue()));
    }
    return true;
}
