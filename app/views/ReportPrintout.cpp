/*
 * Printing runs in two passes. OnPreparePrinting lays the report out into a ReportRecorder, and
 * the page callbacks then answer from the kept pages, which they count from 1. The dialog function
 * builds the printout and starts it, while DialogReportPrinting works out the proposed PDF path
 * beforehand.
 */
#include "views/ReportPrintout.h"

#include "views/PrintDialogSetup.h"
#include "views/ReportGenerator.h"

#include <wx/dc.h>
#include <wx/printdlg.h>

#include <cstdlib>

ReportPrintout::ReportPrintout(KI_OrvProg& facade, const wxString& title, int kind)
    : wxPrintout(title), m_facade(facade), m_kind(kind) {}

ReportPrintout::~ReportPrintout() = default;

// Dereferences GetDC(), so a caller must first make sure there is one. The device is made anew for
// each use from the printout's current measures.
std::unique_ptr<DcReportDevice> ReportPrintout::PrinterDevice() {
    int dpiX = 0;
    int dpiY = 0;
    GetPPIPrinter(&dpiX, &dpiY);
    int width = 0;
    int height = 0;
    GetPageSizePixels(&width, &height);
    return std::make_unique<DcReportDevice>(*GetDC(), wxSize(dpiX, dpiY), wxSize(width, height));
}

// The report breaks its pages itself while it prints, so it is printed once into a recorder
// measuring on the printer's page, and the pages are drawn from there.
void ReportPrintout::OnPreparePrinting() {
    // Dropped before the DC is tested, so that without one the page count is 0 and no earlier
    // layout is printed.
    m_pages.reset();
    if (GetDC() == nullptr) {
        return;
    }
    const std::unique_ptr<DcReportDevice> printer = PrinterDevice();
    // The recorder borrows the printer device, which ends with this function while m_pages lives
    // on. Afterwards only Pages and Replay may be used on it, as they ask for no measures.
    m_pages = std::make_unique<ReportRecorder>(*printer);
    ReportGenerator report(*m_pages, &m_facade, GetTitle(), m_kind);
    report.Print();
}

void ReportPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    const int pages = m_pages != nullptr ? static_cast<int>(m_pages->Pages().size()) : 0;
    *minPage = pages > 0 ? 1 : 0;
    *maxPage = pages;
    *pageFrom = *minPage;
    *pageTo = pages;
}

bool ReportPrintout::HasPage(int page) {
    return m_pages != nullptr && page >= 1 &&
           static_cast<std::size_t>(page) <= m_pages->Pages().size();
}

bool ReportPrintout::OnPrintPage(int page) {
    if (!HasPage(page) || GetDC() == nullptr) {
        return false;
    }
    const std::unique_ptr<DcReportDevice> printer = PrinterDevice();
    // Page 1 is index 0 in the recorder; HasPage has already ruled out 0 and negative numbers.
    m_pages->Replay(static_cast<std::size_t>(page - 1), *printer);
    return true;
}

void PrintReportWithDialog(wxWindow& parent, KI_OrvProg& facade, const wxString& title, int kind,
                           const std::string& pdfPath) {
    wxPrintDialogData dialogData;
    dialogData.EnablePageNumbers(false);
    dialogData.EnableSelection(false);
    // The data must be complete before wxPrinter is constructed, as the printer takes its own
    // copy.
    print_setup::ProposeOutputFile(dialogData.GetPrintData(), pdfPath);
    wxPrinter printer(&dialogData);
    ReportPrintout printout(facade, title, kind);
    // A named object, so that it stays alive until Print has returned.
    const print_setup::PreviewButtonRemover noPreview;
    printer.Print(&parent, &printout, true);
}

void DialogReportPrinting::PrintReport(const wxString& title, int kind) {
    // getenv gives null when the variable is unset, and a string cannot be made from null.
    const char* home = std::getenv("HOME");
    const std::string pdf =
        print_setup::ProposedPdfPath(m_document.path, m_document.hasFile, title.utf8_string(),
                                     print_setup::DocumentsFolder(), home != nullptr ? home : "/");
    PrintReportWithDialog(m_parent, m_facade, title, kind, pdf);
}
