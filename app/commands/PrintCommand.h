// The main window's Print command: the report of the program or the diagnostics the view shows,
// through the print dialog.
#pragma once

#include "commands/DocumentInfo.h"

#include <wx/string.h>

class FrameView;
class KI_OrvProg;

// How the command reaches a printer; the window shows the print dialog and prints through it.
class ReportPrinting {
public:
    virtual ~ReportPrinting() = default;
    // Shows the print dialog; on OK prints the report of the kind (0 program, 1 diagnostics)
    // under the title.
    virtual void PrintReport(const wxString& title, int kind) = 0;
};

class PrintCommand {
public:
    static constexpr const char* kDiagnosticsTitle = "Diagnostics Report";

    PrintCommand(KI_OrvProg& facade, const DocumentInfo& document, FrameView& view,
                 ReportPrinting& printing);

    // Nothing is loaded, or the view shows neither a program nor diagnostics: no dialog.
    void Run();

private:
    KI_OrvProg& m_facade;
    const DocumentInfo& m_document;
    FrameView& m_view;
    ReportPrinting& m_printing;
};
