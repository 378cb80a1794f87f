// Asks for the user name and password a proxy wants. The password is hidden and stays in memory:
// "remember me?" keeps only the user name (enciphered) in the preferences.
#pragma once

#include <wx/dialog.h>

#include <string>

class VeskUserPrefs;
class wxCheckBox;
class wxTextCtrl;

class ProxyAuthenticateDlg : public wxDialog {
public:
    // "remember me?" starts as the preferences' "RememberUser"; OK stores it there, with the
    // user name alone when it is ticked. The edits start empty.
    explicit ProxyAuthenticateDlg(VeskUserPrefs& prefs, wxWindow* parent = nullptr);

    // Takes the controls' values and stores "remember me?" (what OK does).
    bool TransferDataFromWindow() override;

    // The values OK took; empty after Cancel.
    const std::string& UserName() const { return m_userName; }
    const std::string& Password() const { return m_password; }
    bool Remember() const { return m_remember; }

    // For tests: the controls, to fill them as a user would.
    wxTextCtrl* UserNameEdit() const { return m_userEdit; }
    wxTextCtrl* PasswordEdit() const { return m_passwordEdit; }
    wxCheckBox* RememberBox() const { return m_rememberBox; }

private:
    VeskUserPrefs& m_prefs;
    wxTextCtrl* m_userEdit = nullptr;
    wxTextCtrl* m_passwordEdit = nullptr;
    wxCheckBox* m_rememberBox = nullptr;
    std::string m_userName;
    std::string m_password;
    bool m_remember = false;
};
