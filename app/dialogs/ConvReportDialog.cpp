/*
 * Shows the values that stand in the way of a conversion and lets the user convert from the same
 * window. The dialog is hidden rather than destroyed when it is closed, and each showing refills
 * the list from the conversion form, which also supplies the module, from and to names. Convert
 * passes those names back to the form and either hides the report or refills it, depending on the
 * result. A file-wide flag, written by ShowReport and the destructor, tells callers whether a
 * report is open. The two derived classes differ only in the kind of form they hand to the base.
 */
#include "dialogs/ConvReportDialog.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/DialogText.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"
#include "views/ViewableElement.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

constexpr int kReportIconSize = 16;
// Sizes in dialog units.
constexpr int kReportListWidth = 300;
constexpr int kReportListHeight = 100;
constexpr int kReportLegendWidth = 280;

// One flag for both forms: the frame runs no conversion while either report is open.
bool g_reportShown = false;

// In image list order: the index of each is conversion_rules::IssueIcon's value.
const wxArtID kIssueArt[] = {wxART_INFORMATION, wxART_WARNING, wxART_ERROR, wxART_QUESTION};

// The index must lie within kIssueArt, 0 to 3, as it is not checked. The list's images and the
// legend both come from here, so the two show the same icons.
wxBitmap IssueBitmap(int index) {
    return wxArtProvider::GetBitmap(kIssueArt[index], wxART_MESSAGE_BOX,
                                    wxSize(kReportIconSize, kReportIconSize));
}

// The column as wide as the widest of its values and of its header's words.
void FitValuesAndHeader(wxListCtrl& list, int column) {
    // Each automatic width replaces the one before, so the first is saved before the second is
    // applied. Values 90 wide under a header 60 wide give 90; values 40 wide give 60.
    list.SetColumnWidth(column, wxLIST_AUTOSIZE);
    const int valuesWidth = list.GetColumnWidth(column);
    list.SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
    list.SetColumnWidth(column, std::max(valuesWidth, list.GetColumnWidth(column)));
}

} // namespace

// The form must not be null: its kind is read for the caption. That happens while the base class
// is initialised, before the form is moved into m_form, so the parameter is still valid there.
ConvReportDialog::ConvReportDialog(wxWindow* frame, std::unique_ptr<ConversionForm> form,
                                   ParameterFinder finder)
    : wxDialog(frame, wxID_ANY, InterfaceText(conversion_rules::CaptionText(form->Kind())),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_form(std::move(form)), m_finder(std::move(finder)) {
    CreateControls();
    SetEscapeId(wxID_CANCEL);
    // The close box hides the report as Close does; the frame destroys it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { ShowReport(false); });
}

ConvReportDialog::~ConvReportDialog() {
    // Only a report that is itself shown clears the flag. Destroying the hidden form must not make
    // the other one, still open, count as closed.
    if (IsShown()) {
        g_reportShown = false;
    }
}

void ConvReportDialog::CreateControls() {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    const int legendWidth = ConvertDialogToPixels(wxSize(kReportLegendWidth, 0)).x;

    auto* names = new wxFlexGridSizer(2, gap / 2, gap);
    names->AddGrowableCol(1);
    // Adds one row of the two-column grid, a fixed label and an empty text, and returns the empty
    // text for RefreshIssues to fill.
    const auto addName = [&](std::uint32_t label) {
        names->Add(new wxStaticText(this, wxID_ANY, InterfaceText(label)));
        auto* name = new wxStaticText(this, wxID_ANY, wxString());
        names->Add(name, wxSizerFlags().Expand());
        return name;
    };
    m_moduleName = addName(text_ids::kModule);
    m_fromName = addName(text_ids::kReportFrom);
    m_toName = addName(text_ids::kReportTo);

    auto* title = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kReportIssues));
    m_issues = new wxListCtrl(this, wxID_ANY, wxDefaultPosition,
                              ConvertDialogToPixels(wxSize(kReportListWidth, kReportListHeight)),
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER);
    auto* images = new wxImageList(kReportIconSize, kReportIconSize, true, 4);
    // The images go in by ascending index because ImageOf uses the icon's enum value as the image
    // number. A new icon needs an entry in kIssueArt and a higher count here and in the image
    // list.
    for (int index = 0; index < 4; ++index) {
        images->Add(IssueBitmap(index));
    }
    // AssignImageList hands the image list over to the control, which deletes it; SetImageList
    // would leave that to the dialog.
    m_issues->AssignImageList(images, wxIMAGE_LIST_SMALL);
    m_issues->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                   [this](wxListEvent& event) { ActivateRow(event.GetIndex()); });

    auto* legend = new wxFlexGridSizer(2, gap / 2, gap);
    // Each number is an index into kIssueArt, so the legend explains the information, warning and
    // error icons. The question icon at index 3 has no legend line.
    for (const auto& [index, text] :
         {std::pair{0, text_ids::kReportLegendApprove}, std::pair{1, text_ids::kReportLegendAdjust},
          std::pair{2, text_ids::kReportLegendCannot}}) {
        legend->Add(new wxStaticBitmap(this, wxID_ANY, IssueBitmap(index)));
        auto* line = new wxStaticText(this, wxID_ANY, InterfaceText(text));
        line->Wrap(legendWidth);
        legend->Add(line);
    }
    auto* note = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kReportNote));
    note->Wrap(legendWidth);

    auto* convert = new wxButton(this, wxID_ANY, InterfaceText(text_ids::kConvert));
    auto* close = new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kCancel));
    convert->SetDefault();
    convert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Convert(); });
    // The event is not skipped, so the dialog's standard handling of Cancel does not run as well.
    // Esc comes the same way, through the escape id set in the constructor.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowReport(false); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(convert, wxSizerFlags().Border(wxRIGHT, gap));
    buttons->Add(close);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(names, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(title, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(m_issues, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap / 2 + 1));
    sizer->Add(legend, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(note, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);
}

bool ConvReportDialog::IsAnyShown() {
    return g_reportShown;
}

void ConvReportDialog::ShowReport(bool show) {
    // The flag is set before the window changes, so code that runs while it is being shown or
    // hidden already sees the new state.
    g_reportShown = show;
    if (!show) {
        Hide();
        return;
    }
    CentreOnParent();
    // The list is refilled while the window is still hidden, so the report does not appear with
    // the rows of an earlier conversion. Raise then brings it forward if it was open already.
    RefreshIssues();
    Show();
    Raise();
}

void ConvReportDialog::RefreshIssues() {
    // ClearAll removes the columns along with the rows, so the columns are added again each time.
    // The widths given here are provisional; SizeColumns replaces them once the rows are in.
    m_issues->ClearAll();
    m_issues->AppendColumn(InterfaceText(text_ids::kReportParameter), wxLIST_FORMAT_LEFT, 20);
    m_issues->AppendColumn(InterfaceText(text_ids::kValue), wxLIST_FORMAT_LEFT, 100);
    m_issues->AppendColumn(InterfaceText(text_ids::kReportExplanation), wxLIST_FORMAT_LEFT, 10);
    // This call has to come before the labels are set: nothing else in the class gives the three
    // names a value, and Convert later passes the same members on. A null result leaves the list
    // with its headers and no rows.
    const std::vector<ConversionFailureStruct>* failures = m_form->Failures(m_module, m_from, m_to);
    m_moduleName->SetLabel(FromCoreText(m_module));
    m_fromName->SetLabel(FromCoreText(m_from));
    m_toName->SetLabel(FromCoreText(m_to));
    if (failures != nullptr) {
        FillList(*failures);
    }
    SizeColumns();
    SetTitle(InterfaceText(conversion_rules::CaptionText(m_form->Kind())));
    Layout();
}

void ConvReportDialog::FillList(const std::vector<ConversionFailureStruct>& failures) {
    for (const ConversionFailureStruct& failure : failures) {
        // Inserting at the current count appends, which keeps the order of the failures. The
        // returned row is then used for the other two columns.
        const long row =
            m_issues->InsertItem(m_issues->GetItemCount(), FromCoreText(failure.paramName),
                                 ImageOf(conversion_rules::IconOf(failure.issue)));
        m_issues->SetItem(row, 1, FromCoreText(failure.value));
        m_issues->SetItem(row, 2, FromCoreText(failure.explanation));
    }
}

// The explanation takes what the name and the value leave of the list's width.
void ConvReportDialog::SizeColumns() {
    FitValuesAndHeader(*m_issues, 0);
    FitValuesAndHeader(*m_issues, 1);
    const int rest =
        m_issues->GetClientSize().x - m_issues->GetColumnWidth(0) - m_issues->GetColumnWidth(1);
    // In a list 450 wide, columns of 120 and 80 leave 250 for the explanation. When the first two
    // take more than the list has, the width stops at 0, because a negative number could be taken
    // for one of the automatic sizing codes.
    m_issues->SetColumnWidth(2, std::max(rest, 0));
}

// Runs the conversion again for the names last read by RefreshIssues. Done, not offered and failed
// all end with the report hidden; remaining value issues keep it open. The result is also
// returned, though the button ignores it.
CONVERSION_RESULT ConvReportDialog::Convert() {
    const CONVERSION_RESULT result = m_form->Convert(m_module, m_from, m_to, true);
    switch (result) {
    case CONVERSION_DONE:
        // Tells the program's top-level windows about the finished conversion before the report is
        // hidden.
        BroadcastToTopLevelWindows(registered_messages::Register().conversionComplete, 0, 0);
        ShowReport(false);
        break;
    case CONVERSION_NOT_OFFERED:
        ShowMessageBox(InterfaceText(text_ids::kNoTypeConversion), wxOK, this);
        ShowReport(false);
        break;
    case CONVERSION_VALUES_ISSUE:
        // The values may have changed since the list was filled, so it is read again and the user
        // can go on from the new rows.
        RefreshIssues();
        break;
    case CONVERSION_FAILED:
        ShowMessageBox(InterfaceText(text_ids::kConversionFailed), wxOK, this);
        ShowReport(false);
        break;
    }
    return result;
}

bool ConvReportDialog::ActivateRow(long row) {
    // Rows outside the list and a report made without a finder are answered with false. The row
    // check must come first, as the name is read back from the list's first column.
    if (row < 0 || row >= m_issues->GetItemCount() || !m_finder) {
        return false;
    }
    const std::optional<std::string> name = ToCoreText(m_issues->GetItemText(row, 0));
    return name && m_finder(*name);
}

wxString ConvReportDialog::ModuleText() const {
    return m_moduleName->GetLabel();
}
wxString ConvReportDialog::FromText() const {
    return m_fromName->GetLabel();
}
wxString ConvReportDialog::ToText() const {
    return m_toName->GetLabel();
}

ConvReportType::ConvReportType(wxWindow* frame, KI_OrvProg& facade, ParameterFinder finder)
    : ConvReportDialog(frame, MakeConversionForm(ConversionKind::kType, facade),
                       std::move(finder)) {}

ConvReportVer::ConvReportVer(wxWindow* frame, KI_OrvProg& facade, ParameterFinder finder)
    : ConvReportDialog(frame, MakeConversionForm(ConversionKind::kVersion, facade),
                       std::move(finder)) {}
