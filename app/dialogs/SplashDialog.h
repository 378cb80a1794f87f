// The conditions of use, asked at every start: the program runs on only when the user answers
// Yes. No is the default button and has the focus, so Enter, Escape and the close box refuse.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class SplashDialog : public wxDialog {
public:
    explicit SplashDialog(wxWindow* parent = nullptr);

    // Whether a result of the dialog accepts the conditions: only Yes does.
    static bool Accepted(int result) { return result == wxID_OK; }

    // For tests: the controls, to read and drive them as a user would.
    wxButton* YesButton() const { return m_yes; }
    wxButton* NoButton() const { return m_no; }
    wxTextCtrl* Conditions() const { return m_conditions; }

private:
    void Answer(int result);

    wxButton* m_yes = nullptr;
    wxButton* m_no = nullptr;
    wxTextCtrl* m_conditions = nullptr;
};

// The picture across the top of the dialog (picture 169), 360 by 225 pixels, drawn by the
// program itself.
wxBitmap SplashPicture();
