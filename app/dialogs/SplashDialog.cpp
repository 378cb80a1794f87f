/*
 * Draws a picture in memory and stacks it over the read-only conditions, the question with its two
 * buttons and the version. Both buttons lead to Answer, which stores the button's id as the result
 * and closes the dialog. Yes carries wxID_OK and No wxID_CANCEL, and Accepted relies on that
 * pairing.
 */
#include "dialogs/SplashDialog.h"

#include "dialogs/DialogSupport.h"
#include "icon/ProgramIcon.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "version/CVersionString.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>

namespace {

const wxSize kPictureSize(360, 225);
// Sizes in dialog units.
constexpr int kConditionsHeight = 60;

} // namespace

wxBitmap SplashPicture() {
    wxBitmap picture(kPictureSize, 24);
    wxMemoryDC dc(picture);
    dc.GradientFillLinear(wxRect(kPictureSize), wxColour(24, 78, 140), wxColour(8, 30, 60),
                          wxSOUTH);
    const int iconSize = 128;
    // Centred across: (360 - 128) / 2 puts the icon at x = 116, and it reaches from y = 24 down to
    // 152.
    dc.DrawBitmap(ProgramIconBitmap(iconSize), (kPictureSize.x - iconSize) / 2, 24, true);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFontInfo(16).Bold());
    const wxString name = "Orvane 6";
    const wxSize nameSize = dc.GetTextExtent(name);
    // The name's lower edge stays 20 pixels above the picture's: a text 25 high starts at 225 - 25
    // - 20 = 180.
    dc.DrawText(name, (kPictureSize.x - nameSize.x) / 2, kPictureSize.y - nameSize.y - 20);
    // The bitmap must leave the DC before it is used elsewhere, such as in the static bitmap.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

SplashDialog::SplashDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, InterfaceText(text_ids::kConditionsCaption)) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* picture = new wxStaticBitmap(this, wxID_ANY, SplashPicture());
    m_conditions = new wxTextCtrl(
        this, wxID_ANY,
        InterfaceText(text_ids::kConditionsTitle) + "\n" + InterfaceText(text_ids::kConditions),
        wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
    // The width is already in pixels, to match the picture; only the height is converted from
    // dialog units.
    m_conditions->SetMinSize(
        wxSize(kPictureSize.x, ConvertDialogToPixels(wxSize(0, kConditionsHeight)).y));
    auto* question = new wxStaticText(this, wxID_ANY, InterfaceText(text_ids::kConditionsQuestion));
    m_yes = new wxButton(this, wxID_OK, InterfaceText(text_ids::kConditionsYes));
    m_no = new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kConditionsNo));
    // The version the user is agreeing for.
    auto* version = new wxStaticText(this, wxID_ANY, CVersionString().GetVersionText());

    auto* answers = new wxBoxSizer(wxHORIZONTAL);
    answers->Add(question, wxSizerFlags(1).CentreVertical());
    answers->Add(m_yes, wxSizerFlags().Border(wxLEFT, gap));
    answers->Add(m_no, wxSizerFlags().Border(wxLEFT, gap));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(picture, wxSizerFlags().Centre());
    sizer->Add(m_conditions, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(answers, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(version, wxSizerFlags().Border(wxALL, gap));
    SetSizerAndFit(sizer);

    // Escape and the close box press No; Enter presses the default button, No. The answer is
    // the dialog's result whether it runs modal or not.
    SetEscapeId(wxID_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(wxID_OK); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(wxID_CANCEL); }, wxID_CANCEL);
    m_no->SetDefault();
    CentreOnScreen();
    m_no->SetFocus();
}

void SplashDialog::Answer(int result) {
    // EndDialog merely hides a dialog that is not modal, so the code is set here for GetReturnCode
    // to find.
    SetReturnCode(result);
    EndDialog(result);
}
