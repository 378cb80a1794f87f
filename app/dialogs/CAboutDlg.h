// About the program: its version and comments, the maker's web site, and the installed module
// databases, which a button copies to the clipboard for a support call.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class KI_OrvProg;
class StaticLink;
class wxButton;
class wxListBox;
class wxStaticText;

class CAboutDlg : public wxDialog {
public:
    static constexpr const char* kWebAddress = "https://www.korvalt.example/";

    CAboutDlg(wxWindow* parent, KI_OrvProg& facade);

    // For tests.
    wxStaticText* VersionStatic() const { return m_version; }
    wxListBox* Databases() const { return m_databases; }
    wxButton* CopyButton() const { return m_copy; }
    StaticLink* WebLink() const { return m_link; }
    // What the list's lines made the dialog grow by, in pixels.
    int ExtraHeight() const { return m_extraHeight; }

    // The clipboard button: "Done" when the text is on the clipboard, "Fail" otherwise.
    void CopyToClipboard();

private:
    void CreateControls();

    std::vector<std::string> m_lines;
    int m_extraHeight = 0;
    wxStaticText* m_version = nullptr;
    StaticLink* m_link = nullptr;
    wxListBox* m_databases = nullptr;
    wxButton* m_copy = nullptr;
};
