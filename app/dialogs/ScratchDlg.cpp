/*
 * Lays out a one-line edit over OK and Cancel and gives it the focus; the text lives only in that
 * control.
 */
#include "dialogs/ScratchDlg.h"

#include "dialogs/DialogText.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kTextScratch = 31;
// The note's width in dialog units.
constexpr int kNoteWidth = 160;

} // namespace

ScratchDlg::ScratchDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, DialogCaption(kTextScratch)) {
    m_note = new wxTextCtrl(this, wxID_ANY);
    // The conversion passes -1 through as it is, so the edit keeps its own height.
    m_note->SetMinSize(ConvertDialogToPixels(wxSize(kNoteWidth, -1)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_note, wxSizerFlags().Expand().Border());
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border());
    SetSizerAndFit(sizer);
    m_note->SetFocus();
}
