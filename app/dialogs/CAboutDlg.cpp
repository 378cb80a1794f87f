/*
 * Builds the about dialog around a list of installed databases that is read from the facade once,
 * in the constructor. The number of lines decides how tall the list, and with it the fitted
 * dialog, becomes. The copy button does not ask the facade again: it reads the version label and
 * the list rows back from the controls, has about_rules put them together, and reports the outcome
 * in its own label.
 */
#include "dialogs/CAboutDlg.h"

#include "dialogs/AboutRules.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/StaticLink.h"
#include "icon/ProgramIcon.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "version/CVersionString.h"

#include "facade/KI_OrvProg.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

constexpr int kIconSize = 32;
// Sizes in dialog units; the list's own height is half of it, the databases' lines add more.
constexpr int kDatabasesWidth = 220;
constexpr int kListTemplateHeight = 60;

wxString VersionLine() {
    const CVersionString version;
    return FromCoreText(version.GetVersionText() + " " + version.GetComments());
}

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent, KI_OrvProg& facade)
    : wxDialog(parent, wxID_ANY, InterfaceText(text_ids::kAboutCaption)) {
    // The lines must be there before CreateControls, which fills the list and computes its height
    // from them.
    facade.GetDBList(m_lines);
    CreateControls();
    CentreOnParent();
    // Puts the first focus on OK, so that it does not land on a control created earlier.
    FindWindow(wxID_OK)->SetFocus();
}

void CAboutDlg::CreateControls() {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* icon = new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(FromDIP(kIconSize)));
    m_version = new wxStaticText(this, wxID_ANY, VersionLine());
    m_link = new StaticLink(this, wxID_ANY, kWebAddress);
    auto* heading = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kAboutDatabases));
    m_databases = new wxListBox(this, wxID_ANY);
    for (const std::string& line : m_lines) {
        m_databases->Append(FromCoreText(line));
    }
    m_extraHeight = about_rules::ExtraHeight(m_databases->GetCharHeight(), m_lines.size());
    const wxSize listSize = ConvertDialogToPixels(wxSize(kDatabasesWidth, kListTemplateHeight));
    // Half the template height is the base. If 60 dialog units come to 120 pixels, ten lines of 16
    // pixels give 60 + 160 = 220.
    m_databases->SetMinSize(wxSize(listSize.x, listSize.y / 2 + m_extraHeight));

    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(m_version);
    texts->AddSpacer(gap / 2);
    texts->Add(m_link);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(icon, wxSizerFlags().Top());
    top->AddSpacer(gap);
    top->Add(texts, wxSizerFlags(1));

    m_copy = new wxButton(this, wxID_ANY, InterfaceText(text_ids::kAboutCopy));
    auto* ok = new wxButton(this, wxID_OK, InterfaceText(text_ids::kOk));
    ok->SetDefault();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_copy);
    buttons->AddStretchSpacer();
    buttons->Add(ok);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, wxSizerFlags().Expand().Border(wxALL, gap));
    sizer->Add(heading, wxSizerFlags().Border(wxLEFT | wxRIGHT, gap));
    sizer->Add(m_databases, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap / 2));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    m_copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyToClipboard(); });
    // There is no Cancel button, so Esc is made to press OK.
    SetEscapeId(wxID_OK);
}

void CAboutDlg::CopyToClipboard() {
    std::vector<std::string> lines;
    for (const wxString& line : m_databases->GetStrings()) {
        // A row that cannot be converted is kept as an empty line, so the copied text has as many
        // database lines as the list has rows.
        lines.push_back(ToCoreText(line).value_or(std::string()));
    }
    const std::string text = about_rules::ClipboardText(
        ToCoreText(m_version->GetLabel()).value_or(std::string()), lines);
    bool placed = false;
    // The locker opens the clipboard and closes it at the end of this block. It offers only
    // operator!, hence the double negation. If the clipboard cannot be opened, placed stays false
    // and the button says "Fail".
    if (wxClipboardLocker locker; !!locker) {
        wxTheClipboard->Clear();
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        placed = wxTheClipboard->SetData(new wxTextDataObject(FromCoreText(text)));
    }
    m_copy->SetLabel(placed ? "Done" : "Fail");
}
