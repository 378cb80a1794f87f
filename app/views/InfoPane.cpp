/*
 * Shows one page at a time and remembers enough of an error page to write it again. Blank,
 * information and parameter pages go through Render, which first forgets the error state;
 * ShowError and the link handler go through WriteErrorPage, which keeps it. Both paths end in
 * Write, so Page matches what the view was last given.
 */
#include "views/InfoPane.h"

#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"

#include "facade/KI_OrvProg.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cstdint>

InfoPane::InfoPane(wxWindow* parent, wxWindowID id)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE) {}

void InfoPane::ShowBlank() {
    Render(info_pages::BlankPage());
}

void InfoPane::ShowInfo(const wxString& text) {
    Render(info_pages::InfoPage(text));
}

void InfoPane::ShowError(const wxString& text) {
    m_errorText = text;
    // Stored because the context is taken from the core; later clicks on the link work from this
    // copy.
    m_errorContext = info_pages::ContextOf(KI_OrvProg::GetAdditionalErrorInfo());
    m_contextShown = false;
    WriteErrorPage();
}

void InfoPane::ShowParameterInfo(KM_ParamDisplayABC* display) {
    if (display == nullptr) {
        ShowBlank();
        return;
    }
    const info_pages::ParameterFacts facts = info_pages::FactsOf(*display);
    const info_pages::ParameterLabels labels{InterfaceText(text_ids::kValue),
                                             InterfaceText(text_ids::kDefaultLabel),
                                             InterfaceText(text_ids::kRangeLabel)};
    Render(info_pages::ParameterPage(facts, labels));
    // The page is written before the box opens, so the details are already set when the user reads
    // the warning.
    if (facts.outsideLimits) {
        ShowMessageBox(info_pages::OutOfRangeText(InterfaceText(text_ids::kOutOfRange), facts),
                       wxOK | wxICON_EXCLAMATION, this);
    }
}

void InfoPane::Render(const wxString& html) {
    m_errorText.clear();
    m_errorContext.clear();
    m_contextShown = false;
    Write(html);
}

void InfoPane::WriteErrorPage() {
    Write(info_pages::ErrorPage(m_errorText, m_errorContext, m_contextShown));
}

void InfoPane::Write(const wxString& html) {
    m_page = html;
    SetPage(m_page);
}

const wxString& InfoPane::Page() const {
    return m_page;
}

// The error page's link shows or hides its context by writing the page again; every other link
// is left to the view.
void InfoPane::OnLinkClicked(const wxHtmlLinkInfo& link) {
    // Render empties the context, so on any other page even this link goes to the view.
    if (link.GetHref() != info_pages::kContextToggleLink || m_errorContext.empty()) {
        wxHtmlWindow::OnLinkClicked(link);
        return;
    }
    m_contextShown = !m_contextShown;
    WriteErrorPage();
}
