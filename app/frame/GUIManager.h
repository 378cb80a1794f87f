// The program's main window: menu, tool bar, accelerators and status bar by GUI mode, and a
// splitter with the scrolling program view above the information pane. It follows the comms
// thread's notifications, rebuilds the view when the shown document changes, and keeps its
// placement in the preferences.
#pragma once

#include "commands/CommandTable.h"
#include "commands/ControllerCommands.h"
#include "commands/DocumentInfo.h"
#include "commands/FrameView.h"
#include "frame/FrameDialogs.h"
#include "ui/WindowMessages.h"

#include <wx/event.h>
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <vector>

class ConvReportDialog;
class GUIMode;
class InfoPane;
class KI_OrvProg;
class LayoutManager;
class SplitterWindow;
class Surface;
class VeskStatusBar;
class VeskToolBar;
struct WindowPlacement;

class FileCommands;

class GUIManager : public wxFrame, private FrameView, private FrameDialogs::Host {
public:
    // Makes the object of the current GUI mode; the factory's unless a test gives another.
    using ModeMaker = std::function<std::unique_ptr<GUIMode>()>;

    // Creates and shows the window. The facade must outlive it.
    explicit GUIManager(KI_OrvProg& facade, ModeMaker makeMode = {});
    ~GUIManager() override;
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // Rebuilds the program view from the document; a table that was collapsed stays collapsed
    // when the new view has a table at its position.
    void RefreshView() override;
    // Builds menu, tool bar, accelerators and status bar from the current mode object.
    void ApplyGUIMode();
    void UpdateTitle() override;

    DocumentInfo& Document() { return m_document; }
    // Null until the panes exist.
    Surface* ProgramView() const { return m_view; }
    InfoPane* InformationPane() const { return m_info; }
    SplitterWindow* Splitter() const { return m_splitter; }
    // Null before the first rebuild.
    LayoutManager* CurrentLayout() const override { return m_layout.get(); }
    VeskStatusBar* CommsStatusBar() const { return m_statusBar; }
    // The handle the comms manager posts the window's messages to.
    WindowHandle MessageHandle() const { return m_messages.Handle(); }
    ControllerCommands& Controller() { return *m_controller; }
    KI_ControllerSession& Session() { return *m_session; }
    // Whether the command (a program's command id) is offered now.
    bool IsCommandEnabled(std::uint32_t commandId) const;
    // For tests: the commands with what the window bound to each.
    const CommandTable& Commands() const { return m_commands; }

    // Selects the named parameter's value in the view; false when no table names it or the view
    // has no tables.
    bool FindParameter(const std::string& name);
    // The two conversion reports, made hidden with the window.
    ConvReportDialog* TypeReport() const { return m_dialogs.TypeReport(); }
    ConvReportDialog* VersionReport() const { return m_dialogs.VersionReport(); }

    // The smallest the window may be made, in logical pixels.
    static constexpr int kMinimumWidth = 420;
    static constexpr int kMinimumHeight = 300;

private:
    void CreatePanes();
    void RestorePlacement();
    void ApplyPlacement(const WindowPlacement& placement);
    WindowPlacement CurrentPlacement() const;
    void AppendPlugInMenu(wxMenuBar& menu);
    void BindCommands();
    CommandState CurrentCommandState() const;

    // What the dialogs need of the window.
    wxWindow& DialogParent() override { return *this; }
    void RemakeMode() override;

    // What the commands need of the window.
    wxString Text(std::uint32_t id) override;
    void LogLine(const std::string& text) override;
    void ShowBlank() override;
    void ShowInfo(const wxString& text) override;
    void ShowError(const wxString& text) override;
    void HideReportsAndBlankPane() override;
    bool HasLayout() const override;
    void DeleteLayout() override;
    bool CheckLayoutValues() override;
    void RedrawLayout() override;
    int Ask(const wxString& text, long style) override;
    int ShowBox(const wxString& text, const wxString& caption, long style) override;
    std::optional<std::filesystem::path>
    ChooseFileToOpen(const std::filesystem::path& folder,
                     const std::filesystem::path& current) override;
    std::optional<std::filesystem::path>
    ChooseFileToSave(eDOCKIND kind, const std::filesystem::path& current) override;
    void SetBusy(bool busy) override;
    void LockUpdates(bool locked) override;
    void BringToFront() override;
    void CloseWindow() override;

    void OnWindowMessage(wxThreadEvent& event);
    void OnCommsThreadMsg(WParam code, LParam argument);
    void OnConvComplete();
    void OnElementChanged();
    void OnSize(wxSizeEvent& event);
    void OnMoveOrResize();
    void OnActivate(wxActivateEvent& event);
    void OnCharHook(wxKeyEvent& event);
    bool KeyReachesFrame(int keyCode) const;
    void OnMouseWheel(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnCommand(wxCommandEvent& event);

    VeskToolBar* m_toolBar = nullptr;
    VeskStatusBar* m_statusBar = nullptr;
    Surface* m_view = nullptr;
    InfoPane* m_info = nullptr;
    DocumentInfo m_document;
    std::unique_ptr<LayoutManager> m_layout;
    SplitterWindow* m_splitter = nullptr;
    std::unique_ptr<GUIMode> m_mode;
    ModeMaker m_makeMode;
    KI_OrvProg& m_facade;
    CommandTable m_commands;
    std::unique_ptr<FileCommands> m_files;
    // The window's observer of the comms notifications (the status bar is the other),
    // registered once the window is built; the controller commands run through it.
    std::unique_ptr<KI_ControllerSession> m_session;
    // The dialogs of the menu commands and the controller commands' progress, with the commands
    // that open them; the file choosers of Open and Save As are the window's own.
    FrameDialogs m_dialogs;
    std::unique_ptr<ControllerCommands> m_controller;
    // The window's rectangle while it was last neither maximised nor minimised, which is what
    // the stored placement keeps.
    wxRect m_normalRect;
    // Last, so it is published once everything it delivers to is built.
    WxMessageTarget m_messages;
};
