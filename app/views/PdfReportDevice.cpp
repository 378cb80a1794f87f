#include "views/PdfReportDevice.h"

#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <cairo-pdf.h>
#include <cairo.h>

namespace {

constexpr double kPointsPerInch = 72.0;

} // namespace

// The context is scaled so that one unit is one pixel at the resolution: the report lays itself
// out in the same pixels as on a printer of that resolution.
PdfReportDevice::PdfReportDevice(const std::filesystem::path& file, wxRealPoint pageInches, int dpi,
                                 const wxString& face) {
    m_surface = cairo_pdf_surface_create(file.c_str(), pageInches.x * kPointsPerInch,
                                         pageInches.y * kPointsPerInch);
    m_cairo = cairo_create(m_surface);
    cairo_scale(m_cairo, kPointsPerInch / dpi, kPointsPerInch / dpi);
    wxGraphicsContext* context =
        wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(m_cairo);
    m_dc = std::make_unique<wxGCDC>(context);
    const wxSize printable(static_cast<int>(pageInches.x * dpi),
                           static_cast<int>(pageInches.y * dpi));
    m_drawing = std::make_unique<DcReportDevice>(*m_dc, wxSize(dpi, dpi), printable, face);
}

PdfReportDevice::~PdfReportDevice() {
    Finish();
}

bool PdfReportDevice::StartDocument(const wxString&) {
    return m_surface != nullptr && cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS &&
           cairo_status(m_cairo) == CAIRO_STATUS_SUCCESS;
}

void PdfReportDevice::EndDocument() {
    Finish();
}

void PdfReportDevice::EndPage() {
    if (m_cairo != nullptr) {
        m_dc->GetGraphicsContext()->Flush();
        cairo_show_page(m_cairo);
    }
}

// The wx context goes before the cairo context it draws on; the surface writes the file when it
// is finished.
void PdfReportDevice::Finish() {
    if (m_surface == nullptr) {
        return;
    }
    m_drawing.reset();
    m_dc.reset();
    cairo_destroy(m_cairo);
    m_cairo = nullptr;
    cairo_surface_finish(m_surface);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
}
