// What a printed report draws on: a page device measured in its own pixels. The printer, a PDF
// file and a recorder for tests each implement it, so the report's layout is the same on all.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// A monospaced font of the device's face; the height is that of the characters, in pixels.
struct ReportFont {
    int pixelHeight = 0;
    bool bold = false;

    bool operator==(const ReportFont&) const = default;
};

// The current font's height (leading included) and the leading inside it, in pixels.
struct ReportFontMetrics {
    int height = 0;
    int internalLeading = 0;
};

class ReportDevice {
public:
    virtual ~ReportDevice() = default;

    // Logical pixels per inch, horizontally and vertically.
    virtual wxSize Dpi() const = 0;
    // The printable area of a page, in pixels.
    virtual wxSize PrintableSize() const = 0;

    virtual void SetFont(const ReportFont& font) = 0;
    virtual ReportFontMetrics FontMetrics() const = 0;
    // The width of the text in the current font.
    virtual int TextWidth(const wxString& text) const = 0;

    virtual void SetTextColour(const wxColour& colour) = 0;
    // The text's top left corner at the point.
    virtual void DrawText(const wxString& text, wxPoint at) = 0;
    virtual void DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) = 0;

    // False when the device refuses the document; nothing may be drawn then.
    virtual bool StartDocument(const wxString& title) = 0;
    virtual void EndDocument() = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
};

// A report font of the points for the device, as high as the points are at its vertical
// resolution (rounded to the nearest pixel).
ReportFont PointFont(const ReportDevice& device, int points, bool bold);

// Every font of a report is of this size.
inline constexpr int kReportPoints = 10;
