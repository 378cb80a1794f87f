/*
 * Paints the tool bar's image strips pixel by pixel. ToolBarPicture picks the normal or disabled
 * variant, and DrawStrip fills the strip with the transparent colour and gives each drawing
 * function a Cell bound to its own 72-pixel square. The functions describe shapes as inside tests,
 * which Cell's Fill applies to the pixels. Later shapes overwrite earlier ones, so the order of
 * calls within a drawing is its stacking order, and most outlines are a larger shape with a
 * smaller one laid on top.
 */
#include "frame/ToolBarPictures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace {

constexpr int kSide = 72;
constexpr int kButtons = 5;
constexpr int kNormalStrip = 170;
constexpr int kDisabledStrip = 199;

struct Colour {
    unsigned char r;
    unsigned char g;
    unsigned char b;
};

// No shape in the normal strip may use this colour, since the mask would turn it into a hole. The
// value must also match the transparent colour passed to CToolBar24::SetBitmaps.
constexpr Colour kTransparent{0xFF, 0x00, 0xFF};

struct Point {
    double x;
    double y;
};

// Draws hard-edged shapes into one 72 x 72 cell of a strip: no smoothing, so every pixel is
// either a shape's colour or the transparent one, and the mask leaves no pink fringe. The
// disabled strip draws the same shapes in light greys.
class Cell {
public:
    Cell(wxImage& strip, int index, bool disabled)
        : m_strip(strip), m_left(index * kSide), m_disabled(disabled) {}

    // Right and bottom are exclusive: Rect(20, 10, 52, 28) paints columns 20 to 51 and rows 10 to
    // 27.
    void Rect(int left, int top, int right, int bottom, Colour colour) {
        Fill(colour,
             [&](double x, double y) { return x >= left && x < right && y >= top && y < bottom; });
    }

    void Circle(double cx, double cy, double radius, Colour colour) {
        Fill(colour, [&](double x, double y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        });
    }

    void Ring(double cx, double cy, double outer, double inner, Colour colour) {
        Fill(colour, [&](double x, double y) {
            const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d >= inner * inner;
        });
    }

    // A convex or concave polygon, by the even-odd rule.
    void Polygon(std::initializer_list<Point> corners, Colour colour) {
        const std::vector<Point> points(corners);
        Fill(colour, [&](double x, double y) {
            bool inside = false;
            // Starting j at the last corner closes the outline, so callers need not repeat the
            // first point.
            for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const Point& a = points[i];
                const Point& b = points[j];
                // Counts the edges crossed to the right of the point; an odd count means inside.
                // The first test passes only when the edge's ends lie on different sides of y, so
                // b.y - a.y cannot be 0 in the division.
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
            }
            return inside;
        });
    }

private:
    // Tests all pixels of the cell and no others, so a shape reaching past the cell's edge is cut
    // off there instead of spilling into the neighbouring image.
    template <class Inside> void Fill(Colour colour, Inside inside) {
        const Colour shown = m_disabled ? Greyed(colour) : colour;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Pixel centres, so shapes are symmetric about their given coordinates.
                if (inside(x + 0.5, y + 0.5)) {
                    m_strip.SetRGB(m_left + x, y, shown.r, shown.g, shown.b);
                }
            }
        }
    }

    // Light greys keeping the shapes' order of brightness.
    static Colour Greyed(Colour colour) {
        // The luminance runs from 0 to 255, so the grey stays within 128 to 255 and fits a byte.
        // The folder's back has luminance 151 and becomes 203, its front 199 and becomes 227, so
        // the front stays the lighter one. Equal channels also mean that a grey can never match
        // the transparent colour.
        const int luminance = (colour.r * 30 + colour.g * 59 + colour.b * 11) / 100;
        const auto grey = static_cast<unsigned char>(128 + luminance / 2);
        return {grey, grey, grey};
    }

    wxImage& m_strip;
    int m_left;
    bool m_disabled;
};

constexpr Colour kOutline{0x40, 0x40, 0x40};
constexpr Colour kFolderBack{0xC8, 0x96, 0x1E};
constexpr Colour kFolderFront{0xF5, 0xC8, 0x46};
constexpr Colour kDiskBody{0x2D, 0x5A, 0xA0};
constexpr Colour kDiskLabel{0xF0, 0xF0, 0xF0};
constexpr Colour kDiskShutter{0xA0, 0xA8, 0xB4};
constexpr Colour kController{0x5A, 0x64, 0x6E};
constexpr Colour kControllerFace{0x8C, 0x96, 0xA0};
constexpr Colour kLamp{0x50, 0xDC, 0x50};
constexpr Colour kReadArrow{0x1E, 0x96, 0x3C};
constexpr Colour kWriteArrow{0xD2, 0x50, 0x1E};
constexpr Colour kLens{0xC8, 0xE6, 0xFA};
constexpr Colour kHandle{0x6E, 0x46, 0x1E};

void DrawOpen(Cell& cell) {
    cell.Polygon({{8, 16}, {28, 16}, {34, 22}, {62, 22}, {62, 58}, {8, 58}}, kOutline);
    cell.Polygon({{10, 18}, {27, 18}, {33, 24}, {60, 24}, {60, 56}, {10, 56}}, kFolderBack);
    cell.Polygon({{8, 58}, {18, 32}, {68, 32}, {60, 58}}, kOutline);
    cell.Polygon({{11, 56}, {20, 34}, {65, 34}, {58, 56}}, kFolderFront);
}

void DrawSaveAs(Cell& cell) {
    cell.Polygon({{10, 8}, {56, 8}, {64, 16}, {64, 64}, {10, 64}}, kOutline);
    cell.Polygon({{12, 10}, {55, 10}, {62, 17}, {62, 62}, {12, 62}}, kDiskBody);
    cell.Rect(20, 10, 52, 28, kDiskShutter);
    // The body colour painted over the shutter makes the slot look cut out.
    cell.Rect(42, 13, 48, 25, kDiskBody);
    cell.Rect(18, 38, 56, 62, kDiskLabel);
    cell.Rect(23, 44, 51, 46, kDiskShutter);
    cell.Rect(23, 51, 51, 53, kDiskShutter);
}

// The controller as a box with a face and a lamp, its top at the given height.
void DrawController(Cell& cell, int top) {
    cell.Rect(10, top, 62, top + 24, kOutline);
    cell.Rect(12, top + 2, 60, top + 22, kController);
    cell.Rect(16, top + 6, 44, top + 18, kControllerFace);
    cell.Circle(53, top + 12, 4, kLamp);
}

// A broad arrow pointing down, its tip at the given height.
void DrawArrowDown(Cell& cell, int top, int tip, Colour colour) {
    // The head takes the last 14 rows, so the tip must lie more than 14 below the top for a shaft
    // to remain. In DrawRead, 32 and 66 give a shaft down to 52.
    const double shaftBottom = tip - 14;
    cell.Polygon({{28, static_cast<double>(top)},
                  {44, static_cast<double>(top)},
                  {44, shaftBottom},
                  {54, shaftBottom},
                  {36, static_cast<double>(tip)},
                  {18, shaftBottom},
                  {28, shaftBottom}},
                 colour);
}

// Out of the controller, towards the user.
void DrawRead(Cell& cell) {
    DrawController(cell, 6);
    DrawArrowDown(cell, 32, 66, kReadArrow);
}

// Into the controller.
void DrawWrite(Cell& cell) {
    DrawArrowDown(cell, 4, 38, kWriteArrow);
    DrawController(cell, 42);
}

void DrawDiagnose(Cell& cell) {
    DrawController(cell, 6);
    // The handle comes first so that the lens's outline covers its upper end and the two join
    // without a gap.
    cell.Polygon({{44, 50}, {50, 44}, {68, 62}, {62, 68}}, kHandle);
    cell.Circle(34, 40, 18, kOutline);
    cell.Circle(34, 40, 14, kLens);
    cell.Ring(34, 40, 14, 11, kControllerFace);
}

wxImage DrawStrip(bool disabled) {
    wxImage strip(kSide * kButtons, kSide);
    strip.SetRGB(wxRect(0, 0, strip.GetWidth(), strip.GetHeight()), kTransparent.r, kTransparent.g,
                 kTransparent.b);
    // The order here fixes each image's place in the strip, and LoadButtons hands images out by
    // place, so it must agree with the order of the command ids. The array needs kButtons entries.
    constexpr std::array draw{DrawOpen, DrawSaveAs, DrawRead, DrawWrite, DrawDiagnose};
    for (int index = 0; index < kButtons; ++index) {
        Cell cell(strip, index, disabled);
        draw[static_cast<std::size_t>(index)](cell);
    }
    return strip;
}

} // namespace

wxImage ToolBarPicture(int bitmapId) {
    switch (bitmapId) {
    case kNormalStrip:
        return DrawStrip(false);
    case kDisabledStrip:
        return DrawStrip(true);
    default:
        return wxImage();
    }
}
