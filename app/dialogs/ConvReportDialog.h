// The modeless report of a conversion whose values would not carry over: the parameters
// concerned, each with the icon of its issue, which the user may leave open while changing
// parameters in the view, and a Convert button that converts anyway. ConvReportType and
// ConvReportVer are its two forms; the frame makes one of each, hidden, and one flag tells
// whether either is shown.
#pragma once

#include "commands/ConversionForms.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>

class KI_OrvProg;
class wxListCtrl;
class wxStaticText;

class ConvReportDialog : public wxDialog {
public:
    // Selects the named parameter in the program view; whether it was found.
    using ParameterFinder = std::function<bool(const std::string& name)>;

    ConvReportDialog(wxWindow* frame, std::unique_ptr<ConversionForm> form, ParameterFinder finder);
    ~ConvReportDialog() override;

    // Whether a report, of either form, is shown.
    static bool IsAnyShown();
    // True: centred on the frame, refilled from the last conversion and shown; false: hidden.
    void ShowReport(bool show);
    // Reads the last conversion's failures into the list again.
    void RefreshIssues();
    // What Convert does: converts anyway and shows what came of it.
    CONVERSION_RESULT Convert();
    // What a double-click on the row does: finds its parameter in the view.
    bool ActivateRow(long row);

    wxListCtrl* IssueList() const { return m_issues; }
    // The image index of the icon of each kind of issue in the list's image list.
    static int ImageOf(conversion_rules::IssueIcon icon) { return static_cast<int>(icon); }
    // Module, from and to names as shown.
    wxString ModuleText() const;
    wxString FromText() const;
    wxString ToText() const;

private:
    void CreateControls();
    void FillList(const std::vector<ConversionFailureStruct>& failures);
    void SizeColumns();

    std::unique_ptr<ConversionForm> m_form;
    ParameterFinder m_finder;
    std::string m_module;
    std::string m_from;
    std::string m_to;
    wxStaticText* m_moduleName = nullptr;
    wxStaticText* m_fromName = nullptr;
    wxStaticText* m_toName = nullptr;
    wxListCtrl* m_issues = nullptr;
};

class ConvReportType : public ConvReportDialog {
public:
    ConvReportType(wxWindow* frame, KI_OrvProg& facade, ParameterFinder finder);
};

class ConvReportVer : public ConvReportDialog {
public:
    ConvReportVer(wxWindow* frame, KI_OrvProg& facade, ParameterFinder finder);
};
