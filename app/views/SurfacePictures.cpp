#include "views/SurfacePictures.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace surface_pictures {

namespace {

constexpr int kBackgroundId = 214;
constexpr int kBackgroundWidth = 256;
constexpr int kBackgroundHeight = 192;
constexpr int kPreReleaseId = 205;
constexpr int kPreReleaseWidth = 72;
constexpr int kPreReleaseHeight = 26;

// The view's background: a chair wheel with its hand rim, grey on black. The tint turns the
// black into the mode's colour and leaves the wheel a lighter shade of it, so the picture's
// corner pixel is the colour the rest of the view is filled with.
void DrawWheel(wxGraphicsContext& gc) {
    const double cx = 168.0;
    const double cy = 124.0;
    const double tyre = 96.0;
    const double rim = 76.0;
    const double handRim = 62.0;
    const double hub = 12.0;

    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.SetPen(wxPen(wxColour(0x38, 0x38, 0x38), 22));
    gc.StrokePath([&] {
        wxGraphicsPath path = gc.CreatePath();
        path.AddCircle(cx, cy, tyre - 11);
        return path;
    }());
    gc.SetPen(wxPen(wxColour(0x58, 0x58, 0x58), 4));
    gc.StrokePath([&] {
        wxGraphicsPath path = gc.CreatePath();
        path.AddCircle(cx, cy, rim);
        path.AddCircle(cx, cy, handRim);
        return path;
    }());
    gc.SetPen(wxPen(wxColour(0x48, 0x48, 0x48), 2));
    wxGraphicsPath spokes = gc.CreatePath();
    constexpr int kSpokes = 18;
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2 * std::numbers::pi * i / kSpokes;
        spokes.MoveToPoint(cx + hub * std::cos(angle), cy + hub * std::sin(angle));
        spokes.AddLineToPoint(cx + rim * std::cos(angle + 0.35), cy + rim * std::sin(angle + 0.35));
    }
    gc.StrokePath(spokes);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(wxColour(0x60, 0x60, 0x60)));
    gc.DrawEllipse(cx - hub, cy - hub, 2 * hub, 2 * hub);
}

// The pre-release mark: "BETA" in white on an orange label.
void DrawPreReleaseLabel(wxGraphicsContext& gc) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(wxColour(0xD0, 0x60, 0x10)));
    gc.DrawRectangle(0, 0, kPreReleaseWidth, kPreReleaseHeight);
    gc.SetFont(wxFont(wxFontInfo(11).Bold().Family(wxFONTFAMILY_SWISS)), *wxWHITE);
    wxDouble width = 0;
    wxDouble height = 0;
    gc.GetTextExtent("BETA", &width, &height);
    gc.DrawText("BETA", (kPreReleaseWidth - width) / 2, (kPreReleaseHeight - height) / 2);
}

// A 24-bit picture of the size, cleared to the colour, with what draw paints on it.
template <typename Draw> wxImage Paint(int width, int height, const wxColour& ground, Draw draw) {
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ground));
        dc.Clear();
        const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        draw(*gc);
    }
    return bitmap.ConvertToImage();
}

} // namespace

wxImage Draw(int bitmapId) {
    switch (bitmapId) {
    case kBackgroundId:
        return Paint(kBackgroundWidth, kBackgroundHeight, *wxBLACK, DrawWheel);
    case kPreReleaseId:
        return Paint(kPreReleaseWidth, kPreReleaseHeight, *wxBLACK, DrawPreReleaseLabel);
    default:
        return {};
    }
}

} // namespace surface_pictures
