/*
 * The constructor collects heading lines and tables from the facade, and Print later sends them
 * through a CLinePrinter to the device. A read that fails leaves its part of the report empty and
 * does not stop the rest, so a report without a heading can still print its tables. Print changes
 * neither list.
 */
#include "views/ReportGenerator.h"

#include "ui/CoreText.h"
#include "views/ViewableElement.h"

#include "facade/KI_OrvProg.h"
#include "model/items/KM_DisplayGroup.h"

#include <algorithm>
#include <utility>

std::vector<wxString> ConversionHeading(const std::vector<ConversionInfoStruct>& versions,
                                        const std::vector<ConversionInfoStruct>& types) {
    std::vector<wxString> lines;
    for (const ConversionInfoStruct& version : versions) {
        std::string line = version.moduleName + "[" + version.currentName + "]";
        // The first record with the same module name wins. With version A[2] and types B: X, A: Y,
        // the line is "A[2] - Y", although the records stand at different positions.
        const auto type =
            std::find_if(types.begin(), types.end(), [&](const ConversionInfoStruct& record) {
                return record.moduleName == version.moduleName;
            });
        if (type != types.end()) {
            line += " - " + type->currentName;
        }
        lines.push_back(FromCoreText(line));
    }
    return lines;
}

ReportGenerator::ReportGenerator(ReportDevice& device, KI_OrvProg* facade, const wxString& title,
                                 int kind, ReportClock clock)
    : m_device(device), m_kind(kind), m_title(title), m_clock(std::move(clock)) {
    BuildConversionHeading(facade);
    // BuildConversionHeading tests for a null facade itself; BuildTables takes a reference, so the
    // test has to come first here.
    if (facade != nullptr) {
        BuildTables(*facade);
    }
}

ReportGenerator::~ReportGenerator() = default;

void ReportGenerator::BuildConversionHeading(KI_OrvProg* facade) {
    std::vector<ConversionInfoStruct> types;
    std::vector<ConversionInfoStruct> versions;
    // Both lists are needed: when either read fails, m_heading stays empty even if the other list
    // was filled.
    if (facade == nullptr || !facade->GetTypeConversionInfo(types) ||
        !facade->GetVersionConversionInfo(versions)) {
        return;
    }
    m_heading = ConversionHeading(versions, types);
}

// A module's header has no places of its own: like the view's module bar, it prints its title
// alone. Any other group whose places cannot be read is left out.
void ReportGenerator::BuildTables(const KI_OrvProg& facade) {
    // One flag selects the facade's groups and, further down, the width of the tables' name
    // column.
    const bool diagnostics = m_kind == kDiagnostics;
    std::vector<KM_DisplayGroup*> groups;
    if (!facade.GetDisplayGroups(groups, diagnostics)) {
        return;
    }
    for (KM_DisplayGroup* group : groups) {
        if (group == nullptr) {
            continue;
        }
        std::string name;
        group->GetName(name);
        std::vector<KM_ParamDisplayABC*> displays;
        int rows = 0;
        int columns = 0;
        if (!facade.GetDisplayParams(group, displays, rows, columns)) {
            if (dynamic_cast<KM_ModuleHeader*>(group) == nullptr) {
                continue;
            }
            // Whatever the failed call left in the outputs is dropped, so the header's table gets
            // no cells.
            displays.clear();
            rows = 0;
            columns = 0;
        }
        std::vector<std::unique_ptr<ViewableElement>> cells;
        for (KM_ParamDisplayABC* display : displays) {
            // Each display adds a cell, because the table derives row and column from a cell's
            // position; leaving one out would shift all that follow.
            cells.push_back(CreateElement(display));
        }
        m_tables.push_back(std::make_unique<ReportTable>(
            FromCoreText(name), std::move(cells), static_cast<unsigned int>(rows),
            static_cast<unsigned int>(columns), diagnostics));
    }
}

void ReportGenerator::Print() {
    CLinePrinter printer(m_device, m_title, m_clock);
    // A refused document returns before any drawing and without a matching EndDocument.
    if (!printer.StartDocument()) {
        return;
    }
    PrintHeading(printer);
    for (const std::unique_ptr<ReportTable>& table : m_tables) {
        table->Print(printer);
        printer.PrintLine(" ");
    }
    printer.EndDocument();
}

void ReportGenerator::PrintHeading(CLinePrinter& printer) {
    // Set before the test for an empty heading, so the printer leaves here with the bold font
    // either way.
    printer.SetFont(PointFont(m_device, kReportPoints, true));
    if (m_heading.empty()) {
        return;
    }
    for (const wxString& line : m_heading) {
        printer.PrintLine(line);
    }
    printer.PrintLine(" ");
}
