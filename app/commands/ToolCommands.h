// The main window's program tools: Find Parameter, the program description comments, Change
// Type, Change Version and the ZEMA toggle. What each does around its dialog lives here; the
// dialogs themselves are run through ToolWindows, which the frame implements and tests replace.
#pragma once

#include "commands/ConversionForms.h"

#include <wx/string.h>

#include <optional>
#include <string>

class FrameView;
class KI_OrvProg;

class ToolWindows {
public:
    virtual ~ToolWindows() = default;

    // Whether the program view is laid out as tables, the one layout that finds a parameter.
    virtual bool HasTableLayout() const = 0;
    // The find dialog; the chosen name after OK, nothing after Cancel.
    virtual std::optional<std::string> AskParameterName() = 0;
    // Selects the parameter's value in the view; false when no table names it.
    virtual bool FindParameter(const std::string& name) = 0;
    // The keys typed after the find dialog's Enter, which may still reach that dialog, go to
    // the cell found; after a failed search they go nowhere, so none edits the cell chosen
    // before.
    virtual void PassKeysTypedAfterFind(bool found) = 0;
    // The description dialog; true when it ended with OK.
    virtual bool EditDescription() = 0;
    // The conversion dialog of the kind; its conversion_rules::DialogResult.
    virtual int RunConversionDialog(ConversionKind kind) = 0;
    // One flag for both conversion reports.
    virtual bool IsReportShown() const = 0;
    virtual void RaiseReport(ConversionKind kind) = 0;
    virtual void ShowReport(ConversionKind kind) = 0;
    // A box with the error icon, with no owner window.
    virtual void ShowErrorBox(const wxString& text, const wxString& caption) = 0;
};

class ToolCommands {
public:
    ToolCommands(KI_OrvProg& facade, FrameView& view, ToolWindows& windows);

    void FindParameter();
    void Description();
    void ChangeType() { ChangeModule(ConversionKind::kType); }
    void ChangeVersion() { ChangeModule(ConversionKind::kVersion); }
    void AddRemoveZema();

    static constexpr const char* kNoParamFound = "No Param found";

private:
    void ChangeModule(ConversionKind kind);
    void ShowConversionResult(ConversionKind kind, int result);
    // The interface text without its first "&", as a caption shows it.
    wxString CaptionText(std::uint32_t id);

    KI_OrvProg& m_facade;
    FrameView& m_view;
    ToolWindows& m_windows;
};
