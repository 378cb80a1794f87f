/*
 * Logs the request, then chooses the report by the document's kind and passes it to the printing
 * interface.
 */
#include "commands/PrintCommand.h"

#include "commands/FrameView.h"

#include "facade/KI_OrvProg.h"

PrintCommand::PrintCommand(KI_OrvProg& facade, const DocumentInfo& document, FrameView& view,
                           ReportPrinting& printing)
    : m_facade(facade), m_document(document), m_view(view), m_printing(printing) {}

void PrintCommand::Run() {
    m_view.LogLine("File print");
    if (!m_facade.HasProgLoaded()) {
        return;
    }
    // A program prints under the document's own title, diagnostics under a fixed one.
    switch (m_document.kind) {
    case eDocProgram:
        m_printing.PrintReport(m_document.title, eDocProgram);
        break;
    case eDocDiagnostics:
        m_printing.PrintReport(kDiagnosticsTitle, eDocDiagnostics);
        break;
    case eDocNone:
        break;
    }
}
