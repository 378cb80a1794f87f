/*
 * Carries out the program tools by calling the facade directly or a dialog through ToolWindows,
 * then refreshes the view or tells the user what came of it. The three references are kept for the
 * object's whole life, so the facade, the view and the windows must outlive it. Both module
 * changes share one path, which runs from the check for an open report to the dialog and on to a
 * switch over the dialog's result.
 */
#include "commands/ToolCommands.h"

#include "commands/FileCommands.h"
#include "commands/FrameView.h"
#include "ui/InterfaceTextIds.h"

#include "facade/KI_OrvProg.h"

#include <wx/defs.h>

ToolCommands::ToolCommands(KI_OrvProg& facade, FrameView& view, ToolWindows& windows)
    : m_facade(facade), m_view(view), m_windows(windows) {}

void ToolCommands::FindParameter() {
    if (!m_windows.HasTableLayout()) {
        return;
    }
    const std::optional<std::string> name = m_windows.AskParameterName();
    if (!name) {
        return;
    }
    const bool found = m_windows.FindParameter(*name);
    // Called after a hit and a miss alike, and before the message below, since the search result
    // decides where the keys typed ahead go.
    m_windows.PassKeysTypedAfterFind(found);
    if (!found) {
        m_view.Ask(kNoParamFound, wxOK);
    }
}

void ToolCommands::Description() {
    m_view.LogLine("Tools View Program Description Comments");
    if (!m_facade.HasProgLoaded()) {
        return;
    }
    m_view.HideReportsAndBlankPane();
    if (m_windows.EditDescription()) {
        m_view.RefreshView();
    }
}

void ToolCommands::ChangeModule(ConversionKind kind) {
    m_view.LogLine(kind == ConversionKind::kType ? "Change module type" : "Change module version");
    if (!m_facade.HasProgLoaded()) {
        return;
    }
    // While either report is open the user is still working on a conversion: its window is
    // brought back rather than a second conversion begun.
    if (m_windows.IsReportShown()) {
        m_windows.RaiseReport(kind);
        return;
    }
    m_view.ShowBlank();
    ShowConversionResult(kind, m_windows.RunConversionDialog(kind));
}

void ToolCommands::ShowConversionResult(ConversionKind kind, int result) {
    const bool type = kind == ConversionKind::kType;
    switch (result) {
    case conversion_rules::kConverted:
        // The refresh comes before the message, which would otherwise open over the view that
        // ChangeModule blanked.
        m_view.RefreshView();
        m_view.Ask(m_view.Text(type ? text_ids::kTypeConverted : text_ids::kVersionConverted),
                   wxOK);
        break;
    case conversion_rules::kNotOffered:
        m_view.Ask(m_view.Text(type ? text_ids::kNoTypeConversion : text_ids::kNoVersionConversion),
                   wxOK);
        break;
    case conversion_rules::kFailed:
        // No interface text names a failed type conversion: the facade's own error says why.
        if (type) {
            m_view.ShowError(LastErrorText(m_facade));
        } else {
            m_view.Ask(m_view.Text(text_ids::kConversionFailed), wxOK);
        }
        break;
    case conversion_rules::kValuesIssue:
        m_windows.ShowReport(kind);
        break;
    // Any other result ends the command without a message.
    default:
        break;
    }
}

void ToolCommands::AddRemoveZema() {
    m_view.LockUpdates(true);
    const KI_OrvProg::AddRemoveZEMAResult result = m_facade.AddRemoveZEMA();
    // Updates are held only across the facade call and are on again before RefreshView draws the
    // outcome.
    m_view.LockUpdates(false);
    m_view.RefreshView();
    switch (result) {
    case KI_OrvProg::eZEMA_ADDED:
        m_view.ShowInfo(m_view.Text(text_ids::kZemaAdded));
        break;
    case KI_OrvProg::eZEMA_REMOVED:
        m_view.ShowInfo(m_view.Text(text_ids::kZemaRemoved));
        break;
    default: {
        // Any result but added or removed counts as a failure. The text is fetched once, so the
        // view and the box show the same error.
        const wxString error = LastErrorText(m_facade);
        m_view.ShowError(error);
        m_windows.ShowErrorBox(error, CaptionText(text_ids::kAddRemoveZemaItem));
        break;
    }
    }
}

wxString ToolCommands::CaptionText(std::uint32_t id) {
    wxString text = m_view.Text(id);
    // The false limits the replacement to the first match: "&Add && Remove" becomes "Add &&
    // Remove".
    text.Replace("&", "", false);
    return text;
}
