// Turns lines of text into printed pages: half-inch margins, a header on every page (the title,
// the date and the page number over a red rule) and a new page when a line would start below
// the bottom margin.
#pragma once

#include "views/ReportDevice.h"

#include <ctime>
#include <functional>

// The time of the report's date; tests fix it.
using ReportClock = std::function<std::time_t()>;
ReportClock SystemReportClock();

class CLinePrinter {
public:
    // The device is borrowed; it outlives the printer.
    CLinePrinter(ReportDevice& device, const wxString& title,
                 ReportClock clock = SystemReportClock());
    // Ends a document still started.
    virtual ~CLinePrinter();
    CLinePrinter(const CLinePrinter&) = delete;
    CLinePrinter& operator=(const CLinePrinter&) = delete;

    // False when the device refuses the document.
    bool StartDocument();
    // One line at the current position; the first line, and one whose top would lie below the
    // bottom margin, start a page first.
    void PrintLine(const wxString& text);
    // The font of the following lines; their height follows it.
    void SetFont(const ReportFont& font);
    void EndDocument();
    ReportDevice& GetDC() { return m_device; }

    // The header's right-hand text for the time and page: "13 Dec 2026 Page 2".
    static wxString DateAndPage(std::time_t time, int page);

private:
    void StartNewPage();
    void PrintPageHeader();
    void TakeLineHeight();

    ReportDevice& m_device;
    wxString m_title;
    ReportClock m_clock;
    ReportFont m_headerFont;
    ReportFont m_currentFont;
    int m_topMargin = 0;
    int m_leftMargin = 0;
    int m_pageHeight = 0;
    int m_pageWidth = 0;
    int m_position = 0;
    int m_lineHeight = 0;
    bool m_pageOpen = false;
    bool m_documentStarted = false;
    int m_page = 0;
};
