// The printed report of the program or the diagnostics the view shows: a heading that names each
// module's version and type, then one table per display group, in the facade's order. Everything
// is read from the facade when the report is made.
#pragma once

#include "views/CLinePrinter.h"
#include "views/ReportTable.h"

#include "facade/KI_ConversionTypes.h"

#include <memory>
#include <vector>

class KI_OrvProg;

// One line per module of the version list, "NAME[VERSION] - TYPE": the type is that of the
// type list's record of the same module name (the two lists hold different modules, so their
// positions do not match); without one the line ends at "]".
std::vector<wxString> ConversionHeading(const std::vector<ConversionInfoStruct>& versions,
                                        const std::vector<ConversionInfoStruct>& types);

class ReportGenerator {
public:
    enum Kind : int { kProgram = 0, kDiagnostics = 1 };

    // The device is borrowed and outlives the report; without a facade the report is empty.
    ReportGenerator(ReportDevice& device, KI_OrvProg* facade, const wxString& title, int kind,
                    ReportClock clock = SystemReportClock());
    virtual ~ReportGenerator();
    ReportGenerator(const ReportGenerator&) = delete;
    ReportGenerator& operator=(const ReportGenerator&) = delete;

    // Prints the whole report as one document; nothing when the device refuses it.
    void Print();

    const std::vector<wxString>& HeadingLines() const { return m_heading; }
    const std::vector<std::unique_ptr<ReportTable>>& Tables() const { return m_tables; }

private:
    void BuildConversionHeading(KI_OrvProg* facade);
    void BuildTables(const KI_OrvProg& facade);
    void PrintHeading(CLinePrinter& printer);

    ReportDevice& m_device;
    int m_kind;
    wxString m_title;
    ReportClock m_clock;
    std::vector<wxString> m_heading;
    std::vector<std::unique_ptr<ReportTable>> m_tables;
};
