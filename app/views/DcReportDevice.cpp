/*
 * Forwards the report's drawing calls to a borrowed wx device context. The font and text colour
 * stay set in that context, so SetFont has to run before FontMetrics, TextWidth and DrawText,
 * which all work with the current font. Resolution and page size are the constructor's values and
 * are not asked of the context.
 */
#include "views/DcReportDevice.h"

#include <wx/dc.h>
#include <wx/fontenum.h>
#include <wx/pen.h>

wxString ReportFaceName() {
    static const wxString preferred = "Liberation Mono";
    return wxFontEnumerator::IsValidFacename(preferred) ? preferred : wxString("DejaVu Sans Mono");
}

DcReportDevice::DcReportDevice(wxDC& dc, wxSize dpi, wxSize printable, const wxString& face)
    : m_dc(dc), m_dpi(dpi), m_printable(printable), m_face(face) {}

void DcReportDevice::SetFont(const ReportFont& font) {
    // Width 0 leaves the character width to the toolkit, so the pixel height alone sets the size.
    wxFontInfo info(wxSize(0, font.pixelHeight));
    info.Family(wxFONTFAMILY_TELETYPE).FaceName(m_face).Bold(font.bold);
    m_dc.SetFont(wxFont(info));
}

ReportFontMetrics DcReportDevice::FontMetrics() const {
    const wxFontMetrics metrics = m_dc.GetFontMetrics();
    return ReportFontMetrics{metrics.height, metrics.internalLeading};
}

int DcReportDevice::TextWidth(const wxString& text) const {
    return m_dc.GetTextExtent(text).GetWidth();
}

void DcReportDevice::SetTextColour(const wxColour& colour) {
    m_dc.SetTextForeground(colour);
}

void DcReportDevice::DrawText(const wxString& text, wxPoint at) {
    m_dc.DrawText(text, at);
}

void DcReportDevice::DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) {
    // Put back below, so drawing a line leaves the context's pen unchanged.
    const wxPen previous = m_dc.GetPen();
    m_dc.SetPen(wxPen(colour, width, wxPENSTYLE_SOLID));
    m_dc.DrawLine(from, to);
    m_dc.SetPen(previous);
}

bool DcReportDevice::StartDocument(const wxString&) {
    return m_dc.IsOk();
}
