// The report device over a wx device context: the printer's page in the printout, a PDF page in
// the PDF writer. Fonts are of one monospaced face.
#pragma once

#include "views/ReportDevice.h"

#include <wx/font.h>

class wxDC;

// The monospaced face reports print in: Liberation Mono when installed, else DejaVu Sans Mono.
wxString ReportFaceName();

class DcReportDevice : public ReportDevice {
public:
    // The context is borrowed; dpi is its resolution in pixels per inch, printable the size of
    // its page in those pixels.
    DcReportDevice(wxDC& dc, wxSize dpi, wxSize printable, const wxString& face = ReportFaceName());

    wxSize Dpi() const override { return m_dpi; }
    wxSize PrintableSize() const override { return m_printable; }
    void SetFont(const ReportFont& font) override;
    ReportFontMetrics FontMetrics() const override;
    int TextWidth(const wxString& text) const override;
    void SetTextColour(const wxColour& colour) override;
    void DrawText(const wxString& text, wxPoint at) override;
    void DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) override;
    // The context's owner starts and ends its document and pages.
    bool StartDocument(const wxString& title) override;
    void EndDocument() override {}
    void StartPage() override {}
    void EndPage() override {}

private:
    wxDC& m_dc;
    wxSize m_dpi;
    wxSize m_printable;
    wxString m_face;
};
