// Writes a report into a PDF file with no dialog and no printer: each page a cairo PDF page,
// drawn through a wx context at the resolution asked for.
#pragma once

#include "views/DcReportDevice.h"

#include <filesystem>
#include <memory>

class wxGCDC;
struct _cairo;
struct _cairo_surface;

class PdfReportDevice : public ReportDevice {
public:
    // A page of the size in inches at the resolution; the file is written as pages end.
    PdfReportDevice(const std::filesystem::path& file, wxRealPoint pageInches, int dpi,
                    const wxString& face = ReportFaceName());
    ~PdfReportDevice() override;
    PdfReportDevice(const PdfReportDevice&) = delete;
    PdfReportDevice& operator=(const PdfReportDevice&) = delete;

    // An A4 page.
    static constexpr double kA4WidthInches = 210.0 / 25.4;
    static constexpr double kA4HeightInches = 297.0 / 25.4;

    wxSize Dpi() const override { return m_drawing->Dpi(); }
    wxSize PrintableSize() const override { return m_drawing->PrintableSize(); }
    void SetFont(const ReportFont& font) override { m_drawing->SetFont(font); }
    ReportFontMetrics FontMetrics() const override { return m_drawing->FontMetrics(); }
    int TextWidth(const wxString& text) const override { return m_drawing->TextWidth(text); }
    void SetTextColour(const wxColour& colour) override { m_drawing->SetTextColour(colour); }
    void DrawText(const wxString& text, wxPoint at) override { m_drawing->DrawText(text, at); }
    void DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) override {
        m_drawing->DrawLine(from, to, colour, width);
    }
    // False when the file cannot be created.
    bool StartDocument(const wxString& title) override;
    // Finishes the file; nothing may be measured or drawn after it.
    void EndDocument() override;
    void StartPage() override {}
    void EndPage() override;

private:
    void Finish();

    _cairo_surface* m_surface = nullptr;
    _cairo* m_cairo = nullptr;
    std::unique_ptr<wxGCDC> m_dc;
    std::unique_ptr<DcReportDevice> m_drawing;
};
