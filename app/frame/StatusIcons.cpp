/*
 * Turns an icon id into a small bitmap painted from plain shapes. LookOf maps the id to a pair of
 * colours and a cable style, and Draw then paints lamp, plugs and cable in turn over a cleared
 * background. The helpers share one coordinate grid: everything is placed relative to kMiddle, and
 * the cable's ends are derived from the plugs' positions, so moving a plug moves the cable with
 * it.
 */
#include "frame/StatusIcons.h"

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

namespace status_icons {
namespace {

// How the cable between the two plugs looks in each state.
enum class Link { Broken, Dashed, Solid };

struct Look {
    wxColour lamp;
    wxColour lampRim;
    Link link;
};

// On false, look is left as it was and its link has no set value, so the caller must read it only
// after true.
bool LookOf(int iconId, Look& look) {
    switch (iconId) {
    case 163:
        look = {wxColour(214, 48, 38), wxColour(120, 20, 14), Link::Broken};
        return true;
    case 164:
        look = {wxColour(244, 176, 24), wxColour(140, 92, 6), Link::Dashed};
        return true;
    case 165:
        look = {wxColour(46, 170, 62), wxColour(18, 92, 28), Link::Solid};
        return true;
    default:
        return false;
    }
}

const wxColour kPlug(72, 72, 80);
constexpr int kMiddle = kHeight / 2;
// The cable runs between the plugs' inner edges.
constexpr int kLeftPlug = 22;
constexpr int kRightPlug = 51;
constexpr int kPlugWidth = 7;
constexpr int kCableFrom = kLeftPlug + kPlugWidth;
constexpr int kCableTo = kRightPlug;

void DrawLamp(wxDC& dc, const Look& look) {
    dc.SetPen(wxPen(look.lampRim, 1));
    dc.SetBrush(wxBrush(look.lamp));
    dc.DrawCircle(9, kMiddle, 7);
    // A highlight, so the lamp reads as lit rather than as a flat dot.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(look.lamp.ChangeLightness(160)));
    dc.DrawCircle(7, kMiddle - 2, 2);
}

void DrawPlugs(wxDC& dc) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kPlug));
    dc.DrawRectangle(kLeftPlug, kMiddle - 5, kPlugWidth, 11);
    dc.DrawRectangle(kRightPlug, kMiddle - 5, kPlugWidth, 11);
    // The pins of the left plug point at the right one.
    dc.DrawRectangle(kLeftPlug - 3, kMiddle - 3, 3, 2);
    dc.DrawRectangle(kLeftPlug - 3, kMiddle + 2, 3, 2);
}

void DrawCable(wxDC& dc, const Look& look) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(look.lampRim));
    switch (look.link) {
    case Link::Solid:
        dc.DrawRectangle(kCableFrom, kMiddle - 1, kCableTo - kCableFrom, 3);
        break;
    case Link::Dashed:
        // With the cable running from 29 to 51, dashes start at 30, 36, 42 and 48: four pixels
        // drawn, two left open.
        for (int x = kCableFrom + 1; x + 3 <= kCableTo; x += 6) {
            dc.DrawRectangle(x, kMiddle - 1, 4, 3);
        }
        break;
    case Link::Broken: {
        // Stubs of 7 pixels cover 29 to 36 and 44 to 51; the gap's centre is 40, so the cross
        // spans 36 to 44 and just fills it.
        const int gapFrom = kCableFrom + 7;
        const int gapTo = kCableTo - 7;
        dc.DrawRectangle(kCableFrom, kMiddle - 1, gapFrom - kCableFrom, 3);
        dc.DrawRectangle(gapTo, kMiddle - 1, kCableTo - gapTo, 3);
        dc.SetPen(wxPen(look.lamp, 2));
        const int centre = (gapFrom + gapTo) / 2;
        dc.DrawLine(centre - 4, kMiddle - 4, centre + 4, kMiddle + 4);
        dc.DrawLine(centre - 4, kMiddle + 4, centre + 4, kMiddle - 4);
        break;
    }
    }
}

} // namespace

wxBitmap Draw(int iconId, const wxColour& background) {
    wxBitmap picture(kWidth, kHeight, 24);
    wxMemoryDC dc(picture);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    Look look;
    if (LookOf(iconId, look)) {
        DrawLamp(dc, look);
        DrawPlugs(dc);
        DrawCable(dc, look);
    }
    // The bitmap must be released from the DC before it is handed out, so that the drawing is
    // complete and the caller may select it elsewhere.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

} // namespace status_icons
