// The report on a printer: the print dialog, and a printout that lays the report out on the
// printer's page once and hands it over page by page as the printer asks.
#pragma once

#include "commands/PrintCommand.h"
#include "views/DcReportDevice.h"
#include "views/ReportRecorder.h"

#include <wx/print.h>

#include <memory>
#include <string>

class KI_OrvProg;
class wxWindow;

class ReportPrintout : public wxPrintout {
public:
    // The report of the kind (0 program, 1 diagnostics) is read from the facade when printing
    // starts.
    ReportPrintout(KI_OrvProg& facade, const wxString& title, int kind);
    ~ReportPrintout() override;

    void OnPreparePrinting() override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

private:
    // The printer's page as a report device.
    std::unique_ptr<DcReportDevice> PrinterDevice();

    KI_OrvProg& m_facade;
    int m_kind;
    std::unique_ptr<ReportRecorder> m_pages;
};

// Shows the print dialog over the parent, without a preview and with "Print to File" proposing
// the PDF file; on OK prints the report on the printer chosen.
void PrintReportWithDialog(wxWindow& parent, KI_OrvProg& facade, const wxString& title, int kind,
                           const std::string& pdfPath);

// The Print command's printer: the print dialog over the window, proposing a PDF beside the
// document's file.
class DialogReportPrinting : public ReportPrinting {
public:
    DialogReportPrinting(wxWindow& parent, KI_OrvProg& facade, const DocumentInfo& document)
        : m_parent(parent), m_facade(facade), m_document(document) {}

    void PrintReport(const wxString& title, int kind) override;

private:
    wxWindow& m_parent;
    KI_OrvProg& m_facade;
    const DocumentInfo& m_document;
};
