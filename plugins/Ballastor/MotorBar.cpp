#include "Ballastor/MotorBar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

// The measurement's colours (red 0x3C32FF and green 0x32FF46 as blue-green-red words).
const wxColour MotorBar::kRed(0xFF, 0x32, 0x3C);
const wxColour MotorBar::kGreen(0x46, 0xFF, 0x32);

MotorBar::MotorBar(wxWindow* parent, int id, int range)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE) {
    m_bar.range = range;
    // GTK's own Tab goes by this flag, wx's by AcceptsFocus: a bar is out of both.
    SetCanFocus(false);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(FromDIP(120), FromDIP(14)));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
}

void MotorBar::ShowBar(const GaugeBar& bar) {
    m_bar = bar;
    Refresh();
}

void MotorBar::OnPaint() {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (m_bar.range <= 0 || m_bar.value <= 0) {
        return;
    }
    const int inner = size.x - 2;
    const int filled = static_cast<int>(static_cast<long long>(inner) * m_bar.value / m_bar.range);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GaugeColour()));
    dc.DrawRectangle(1, 1, filled, size.y - 2);
}
