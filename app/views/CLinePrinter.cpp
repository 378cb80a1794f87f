#include "views/CLinePrinter.h"

#include <wx/strconv.h>

#include <array>
#include <utility>

ReportClock SystemReportClock() {
    return [] { return std::time(nullptr); };
}

namespace {

const wxColour kRuleColour(255, 0, 0);

} // namespace

CLinePrinter::CLinePrinter(ReportDevice& device, const wxString& title, ReportClock clock)
    : m_device(device), m_title(title), m_clock(std::move(clock)),
      m_headerFont(PointFont(device, kReportPoints, false)) {
    // Until a caller chooses a font, lines are printed in the header's face and size.
    m_currentFont = m_headerFont;
    m_device.SetFont(m_currentFont);
    TakeLineHeight();
}

CLinePrinter::~CLinePrinter() {
    if (m_documentStarted) {
        EndDocument();
    }
}

bool CLinePrinter::StartDocument() {
    if (!m_device.StartDocument(m_title)) {
        return false;
    }
    m_documentStarted = true;
    const wxSize dpi = m_device.Dpi();
    m_topMargin = dpi.GetHeight() / 2;
    m_leftMargin = dpi.GetWidth() / 2;
    const wxSize printable = m_device.PrintableSize();
    m_pageHeight = printable.GetHeight();
    m_pageWidth = printable.GetWidth();
    m_position = m_topMargin;
    return true;
}

// The bottom margin is measured against a line's top, so a line that starts exactly on it still
// belongs to the page.
void CLinePrinter::PrintLine(const wxString& text) {
    if (m_pageOpen && m_position > m_pageHeight - m_topMargin) {
        m_device.EndPage();
        m_pageOpen = false;
    }
    if (!m_pageOpen) {
        StartNewPage();
    }
    m_device.DrawText(text, wxPoint(m_leftMargin, m_position));
    m_position += m_lineHeight;
}

void CLinePrinter::SetFont(const ReportFont& font) {
    m_currentFont = font;
    m_device.SetFont(font);
    TakeLineHeight();
}

void CLinePrinter::EndDocument() {
    if (m_pageOpen) {
        m_device.EndPage();
        m_pageOpen = false;
    }
    m_device.EndDocument();
    m_documentStarted = false;
}

wxString CLinePrinter::DateAndPage(std::time_t time, int page) {
    std::array<char, 128> date{};
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr ||
        std::strftime(date.data(), date.size(), "%d %b %Y ", &local) == 0) {
        date[0] = '\0';
    }
    return wxString(date.data(), wxConvLibc) + wxString::Format("Page %d", page);
}

void CLinePrinter::StartNewPage() {
    m_device.StartPage();
    ++m_page;
    m_pageOpen = true;
    m_position = m_topMargin;
    PrintPageHeader();
}

// The header sits in the top margin; its places follow the body's line height, so it keeps its
// distance from the first line whatever font the body uses.
void CLinePrinter::PrintPageHeader() {
    const int headerLine = m_topMargin - (3 * m_lineHeight) / 2;
    const int rule = m_topMargin - m_lineHeight / 2;
    m_device.SetTextColour(*wxBLACK);
    m_device.SetFont(m_headerFont);
    m_device.DrawText(m_title, wxPoint(m_leftMargin, headerLine));
    const wxString right = DateAndPage(m_clock(), m_page);
    const int rightWidth = m_device.TextWidth(right);
    m_device.DrawText(right, wxPoint(m_pageWidth - rightWidth - m_leftMargin, headerLine));
    m_device.DrawLine(wxPoint(m_leftMargin, rule), wxPoint(m_pageWidth - m_leftMargin, rule),
                      kRuleColour, m_device.Dpi().GetWidth() / 100);
    m_device.SetFont(m_currentFont);
}

void CLinePrinter::TakeLineHeight() {
    const ReportFontMetrics metrics = m_device.FontMetrics();
    m_lineHeight = metrics.height + metrics.internalLeading;
}
