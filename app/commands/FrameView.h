// What the main window's commands need of the window: its panes, its layout, its dialogs and its
// log. The frame implements it; tests give a recording stand-in, so the commands run without a
// display.
#pragma once

#include "commands/DocumentInfo.h"

#include <wx/string.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class FrameView {
public:
    virtual ~FrameView() = default;

    // The interface text of the id in the current language.
    virtual wxString Text(std::uint32_t id) = 0;
    // One line of the GUI log.
    virtual void LogLine(const std::string& text) = 0;

    // The information pane's pages.
    virtual void ShowBlank() = 0;
    virtual void ShowInfo(const wxString& text) = 0;
    virtual void ShowError(const wxString& text) = 0;
    // Hides the conversion reports and shows the blank page.
    virtual void HideReportsAndBlankPane() = 0;

    // Rebuilds the program view from the document; shows the document in the title.
    virtual void RefreshView() = 0;
    virtual void UpdateTitle() = 0;

    // The program view's layout; the frame has none between DeleteLayout and the next rebuild.
    virtual bool HasLayout() const = 0;
    virtual void DeleteLayout() = 0;
    // The layout's check before a write (it brings an offending value into view); true without
    // a layout.
    virtual bool CheckLayoutValues() = 0;
    virtual void RedrawLayout() = 0;

    // A modal message box with the wx style bits; wxID_YES, wxID_NO, wxID_OK or wxID_CANCEL.
    virtual int Ask(const wxString& text, long style) = 0;
    // A modal message box of its own caption that no window owns, as the tools report with.
    virtual int ShowBox(const wxString& text, const wxString& caption, long style) = 0;
    // The file dialogs; nothing when the user did not press OK. The open dialog starts in the
    // folder, with the current file's name filled in when there is one.
    virtual std::optional<std::filesystem::path>
    ChooseFileToOpen(const std::filesystem::path& folder, const std::filesystem::path& current) = 0;
    // The save dialog of the kind's filter and default extension.
    virtual std::optional<std::filesystem::path>
    ChooseFileToSave(eDOCKIND kind, const std::filesystem::path& current) = 0;

    // The wait cursor and the lock of the window's updates, each shown or held until undone.
    virtual void SetBusy(bool busy) = 0;
    virtual void LockUpdates(bool locked) = 0;

    // Brings the window to the front, as a drop onto it should.
    virtual void BringToFront() = 0;
    // Closes the window as its close box would (it asks about unsaved changes first).
    virtual void CloseWindow() = 0;
};
