// The main window's lower pane: shows one small page at a time (blank, an information line, an
// error with its context, or the selected parameter) in an HTML view that runs no script.
#pragma once

#include "views/InfoPages.h"

#include <wx/html/htmlwin.h>

class KM_ParamDisplayABC;

class InfoPane : public wxHtmlWindow {
public:
    explicit InfoPane(wxWindow* parent, wxWindowID id = wxID_ANY);

    void ShowBlank();
    void ShowInfo(const wxString& text);
    // The text in red, with the context the core recorded on this thread (taken from it); the
    // context starts hidden behind a link that shows and hides it.
    void ShowError(const wxString& text);
    // The parameter's page, then a box when its value lies outside its limits; null: blank.
    void ShowParameterInfo(KM_ParamDisplayABC* display);
    // Writes the page as it stands; an error page shown before is forgotten.
    void Render(const wxString& html);
    // What was last written.
    const wxString& Page() const;

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

private:
    // Writes the page, keeping the error page's state.
    void Write(const wxString& html);
    void WriteErrorPage();

    wxString m_page;
    // The error page being shown, kept so the link can write it again; empty on other pages.
    wxString m_errorText;
    info_pages::ErrorContext m_errorContext;
    bool m_contextShown = false;
};
