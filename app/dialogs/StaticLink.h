// A text that is a web link: underlined, blue until clicked and purple after, with the hand
// cursor; a click opens the link in the user's browser, or beeps when that fails.
#pragma once

// The generic control's header needs the native one's first.
#include <wx/stattext.h>

#include <wx/generic/stattextg.h>

#include <functional>

class StaticLink : public wxGenericStaticText {
public:
    // Opens the address; false when it could not. The default is the user's browser.
    using Opener = std::function<bool(const wxString& address)>;

    static const wxColour kLinkColour;
    static const wxColour kVisitedColour;

    // The link is the text itself until another is set.
    StaticLink(wxWindow* parent, wxWindowID id, const wxString& text, Opener opener = {},
               std::function<void()> beep = {});

    void SetLink(const wxString& link) { m_link = link; }
    wxString Link() const { return m_link.empty() ? GetLabel() : m_link; }
    bool Visited() const { return m_visited; }

    // What a click does.
    void Follow();

private:
    wxString m_link;
    bool m_visited = false;
    Opener m_opener;
    std::function<void()> m_beep;
};
