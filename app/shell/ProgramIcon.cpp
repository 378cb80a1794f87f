/*
 * Draws the icon on an in-memory image with a wxGraphicsContext, first the rounded tile and then
 * the wheel over it. Lengths are fractions of the requested size, so the bundle gets a fresh
 * drawing for each of its sizes instead of one picture scaled.
 */
#include "shell/ProgramIcon.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

const wxColour kTile(24, 78, 140);
const wxColour kWheel(255, 255, 255);
const wxColour kHub(247, 181, 41);

// A wheel with six spokes and an amber hub, filling most of the tile.
void DrawWheel(wxGraphicsContext& gc, double size) {
    const double centre = size / 2.0;
    const double rim = size * 0.34;
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Pens get whole-pixel widths: at 48 pixels the rim's 3.84 becomes 4 and the spokes' 1.68
    // becomes 2. The floor of 1 keeps a tiny size from rounding a line to 0.
    gc.SetPen(wxPen(kWheel, std::max(1, static_cast<int>(std::lround(size * 0.08)))));
    gc.DrawEllipse(centre - rim, centre - rim, 2 * rim, 2 * rim);
    gc.SetPen(wxPen(kWheel, std::max(1, static_cast<int>(std::lround(size * 0.035)))));
    for (int spoke = 0; spoke < 6; ++spoke) {
        const double angle = spoke * std::numbers::pi / 3.0;
        gc.StrokeLine(centre, centre, centre + rim * std::cos(angle),
                      centre + rim * std::sin(angle));
    }
    // Drawn last, to cover the point where the spokes meet.
    const double hub = size * 0.09;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(kHub));
    gc.DrawEllipse(centre - hub, centre - hub, 2 * hub, 2 * hub);
}

} // namespace

wxBitmap ProgramIconBitmap(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    // Fully transparent to begin with, so the corners outside the rounded tile stay see-through;
    // without a context the whole picture does.
    std::fill_n(image.GetAlpha(), size * size, static_cast<unsigned char>(0));
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(kTile));
        gc->DrawRoundedRectangle(0, 0, size, size, size * 0.18);
        DrawWheel(*gc, size);
    }
    gc.reset(); // writes the drawing back into the image
    return wxBitmap(image);
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (int size : {16, 32, 48, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramIconBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}
