/*
 * Turns a static text into a link whose opener and beep can be replaced; empty ones fall back to
 * the default browser and the system bell.
 */
#include "dialogs/StaticLink.h"

#include <wx/utils.h>

const wxColour StaticLink::kLinkColour(0, 0, 255);
const wxColour StaticLink::kVisitedColour(128, 0, 128);

StaticLink::StaticLink(wxWindow* parent, wxWindowID id, const wxString& text, Opener opener,
                       std::function<void()> beep)
    : wxGenericStaticText(parent, id, text),
      m_opener(opener ? std::move(opener) : Opener([](const wxString& address) {
          return wxLaunchDefaultBrowser(address);
      })),
      m_beep(beep ? std::move(beep) : std::function<void()>(wxBell)) {
    SetFont(GetFont().Underlined());
    SetForegroundColour(kLinkColour);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { Follow(); });
}

void StaticLink::Follow() {
    // Only a successful opening marks the link visited; a later failure beeps but leaves it
    // purple.
    if (!m_opener(Link())) {
        m_beep();
        return;
    }
    m_visited = true;
    SetForegroundColour(kVisitedColour);
    Refresh();
}
