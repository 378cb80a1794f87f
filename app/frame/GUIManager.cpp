#include "frame/GUIManager.h"

#include "base/VeskUserPrefs.h"
#include "commands/FileCommands.h"
#include "frame/FramePlace.h"
#include "frame/FrameRules.h"
#include "frame/GUIMode.h"
#include "frame/SplitterWindow.h"
#include "frame/VeskStatusBar.h"
#include "frame/VeskToolBar.h"
#include "frame/WebUpdateCommand.h"
#include "icon/ProgramIcon.h"
#include "pluginhost/PlugInManager.h"
#include "ui/CommandIds.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/RegisteredMessages.h"
#include "views/InfoPane.h"
#include "views/LayoutManager.h"
#include "views/Surface.h"

#include "facade/KI_AppServices.h"
#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerSession.h"

#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <optional>

namespace {

namespace ids = command_ids;

constexpr const char* kFrameLogSource = "GUIManager";
constexpr int kInitialLowerHeight = 100;

wxRect ToWxRect(const WindowRect& rect) {
    return wxRect(wxPoint(rect.left, rect.top), wxPoint(rect.right - 1, rect.bottom - 1));
}

WindowRect ToWindowRect(const wxRect& rect) {
    return WindowRect{rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1};
}

// The work area of the display the window is on, else of the first display.
wxRect WorkAreaOf(const wxWindow& window) {
    const int index = wxDisplay::GetFromWindow(&window);
    return wxDisplay(index == wxNOT_FOUND ? 0U : static_cast<unsigned>(index)).GetClientArea();
}

std::unique_ptr<GUIMode> FactoryMode() {
    return GUIModeFactory().Create();
}

int WxIdOrAny(std::uint32_t windowId) {
    return command_ids::WxIdOf(windowId).value_or(wxID_ANY);
}

std::filesystem::path PathOf(const wxString& path) {
    return std::string(path.fn_str());
}

wxString WxPathOf(const std::filesystem::path& path) {
    return wxString(path.string().c_str(), *wxConvFileName);
}

// wx on GTK reads the path from the chooser's own state, which a dialog answered without being
// shown (as the window tests answer it) lacks; its folder and file name are set either way.
std::filesystem::path ChosenPath(const wxFileDialog& dialog) {
    const wxString path = dialog.GetPath();
    return path.empty() ? PathOf(dialog.GetDirectory()) / PathOf(dialog.GetFilename())
                        : PathOf(path);
}

// Files dropped onto the window go to its file commands.
class FileDropTarget : public wxFileDropTarget {
public:
    explicit FileDropTarget(FileCommands& files) : m_files(files) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::filesystem::path> files;
        for (const wxString& name : names) {
            files.push_back(PathOf(name));
        }
        m_files.OpenDropped(files);
        return true;
    }

private:
    FileCommands& m_files;
};

} // namespace

GUIManager::GUIManager(KI_OrvProg& facade, ModeMaker makeMode)
    : m_document(facade), m_makeMode(makeMode ? std::move(makeMode) : ModeMaker(FactoryMode)),
      m_facade(facade),
      m_files(std::make_unique<FileCommands>(facade, m_document, static_cast<FrameView&>(*this),
                                             VeskUserPrefs::Instance()->sharedFilesPath)),
      m_session(std::make_unique<KI_ControllerSession>(facade)),
      m_dialogs(facade, m_document, static_cast<FrameView&>(*this), *m_files, *m_session,
                static_cast<FrameDialogs::Host&>(*this)),
      m_controller(std::make_unique<ControllerCommands>(
          facade, *m_session, m_document, static_cast<FrameView&>(*this), *m_files,
          [this](KI_ControllerCommand command) { return m_dialogs.RunProgressDialog(command); })),
      m_messages(*this) {
    LogLine("GUIManager created");
    if (!Create(nullptr, wxID_ANY, wxString())) {
        return;
    }
    Bind(EVT_WINDOW_MESSAGE, &GUIManager::OnWindowMessage, this);
    Bind(wxEVT_SIZE, &GUIManager::OnSize, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        OnMoveOrResize();
        event.Skip();
    });
    Bind(wxEVT_ACTIVATE, &GUIManager::OnActivate, this);
    Bind(wxEVT_CHAR_HOOK, &GUIManager::OnCharHook, this);
    Bind(wxEVT_MOUSEWHEEL, &GUIManager::OnMouseWheel, this);
    Bind(wxEVT_CLOSE_WINDOW, &GUIManager::OnClose, this);
    Bind(wxEVT_UPDATE_UI, &GUIManager::OnUpdateCommand, this);
    Bind(wxEVT_MENU, &GUIManager::OnCommand, this);
    BindCommands();

    m_mode = m_makeMode();
    ApplyGUIMode();
    m_splitter = new SplitterWindow;
    m_splitter->SetMovable(false);
    m_splitter->SetLowerHeight(kInitialLowerHeight);
    CreatePanes();
    SetMinSize(FromDIP(wxSize(kMinimumWidth, kMinimumHeight)));
    RestorePlacement();
    m_splitter->SetMovable(!GUIMode::LocksSplitter());
    SetIcons(ProgramIcons());
    RefreshView();
    SetDropTarget(new FileDropTarget(*m_files));
    m_dialogs.CreateConversionReports();
    m_session->Observe(m_messages.Handle(), registered_messages::Register().commsThread);
    AllocateBeforeFirstShow(*this);
    Show();
    // A wx frame hands its focus on to a child: the view, so the keys scroll it from the start.
    m_view->SetFocus();
}

GUIManager::~GUIManager() {
    // The layout refers to the panes, which go with the window after this.
    m_layout.reset();
}

void GUIManager::CreatePanes() {
    m_splitter->Create(this, WxIdOrAny(ids::kFirstPane));
    m_view = new Surface(m_splitter);
    m_info = new InfoPane(m_splitter);
    m_splitter->SplitHorizontally(m_view, m_info);
    m_info->ShowBlank();
}

void GUIManager::ApplyGUIMode() {
    if (std::unique_ptr<wxMenuBar> menu = m_mode->CreateMenu()) {
        AppendPlugInMenu(*menu);
        // wx only detaches the menu bar it replaces.
        std::unique_ptr<wxMenuBar> replaced(GetMenuBar());
        SetMenuBar(menu.release());
    }
    m_mode->CreateToolBar(*this, m_toolBar);
    SetAcceleratorTable(m_mode->LoadAccelerators());
    m_mode->CreateStatusBar(*this, m_statusBar, m_facade);
    UpdateTitle();
    if (m_splitter != nullptr) {
        m_splitter->SetMovable(!GUIMode::LocksSplitter());
        m_splitter->SetLowerHeight(kInitialLowerHeight);
    }
    Layout();
    if (m_splitter != nullptr && m_splitter->IsSplit()) {
        m_splitter->LayoutRows();
    }
}

// The plug-ins' sub-menu closes the Tools menu, the second of every mode's menu bar.
void GUIManager::AppendPlugInMenu(wxMenuBar& menu) {
    PlugInManager* plugIns = PlugInManager::Instance();
    if (plugIns != nullptr && menu.GetMenuCount() > 1) {
        plugIns->AppendSubMenu(*menu.GetMenu(1), Text(text_ids::kPlugInsMenu));
    }
}

void GUIManager::RefreshView() {
    wxBusyCursor busy;
    std::vector<bool> expandedBefore;
    if (m_layout) {
        expandedBefore = m_layout->TableExpandedStates();
        m_layout.reset();
    }
    m_layout = m_mode->CreateLayout(*m_view, *m_info);
    if (m_document.kind == eDocProgram || m_document.kind == eDocDiagnostics) {
        m_layout->Build(m_facade, m_document.kind);
    }
    m_splitter->LayoutRows();
    UpdateTitle();
    const std::size_t tablesNow = m_layout->TableExpandedStates().size();
    for (std::size_t position : frame_rules::TablesToCollapse(expandedBefore, tablesNow)) {
        m_layout->CollapseTableAt(position);
    }
}

bool GUIManager::FindParameter(const std::string& name) {
    return m_layout && m_layout->FindParameter(name);
}

void GUIManager::UpdateTitle() {
    SetTitle(frame_rules::MainWindowTitle(InterfaceText(text_ids::kProgramName),
                                          GUIMode::GetModeName(), m_facade.HasProgLoaded(),
                                          m_document.title));
}

void GUIManager::RestorePlacement() {
    const WindowPlacement stored = VeskUserPrefs::Instance()->windowPlacement;
    if (stored.length != WindowPlacement::kRecordSize) {
        return;
    }
    const WindowRect workArea = ToWindowRect(WorkAreaOf(*this));
    WindowPlacement placement = RestoredPlacement(stored, workArea);
    placement.normalPosition = FitIntoWorkArea(placement.normalPosition, workArea);
    ApplyPlacement(placement);
}

void GUIManager::ApplyPlacement(const WindowPlacement& placement) {
    m_normalRect = ToWxRect(placement.normalPosition);
    SetSize(m_normalRect);
    if (placement.showCommand == WindowPlacement::kShowMaximised) {
        Maximize();
    }
}

WindowPlacement GUIManager::CurrentPlacement() const {
    WindowPlacement placement;
    placement.showCommand = IsMaximized()  ? WindowPlacement::kShowMaximised
                            : IsIconized() ? WindowPlacement::kShowMinimised
                                           : WindowPlacement::kShowRestored;
    wxRect normal = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
    // The place the window is restored to, in the terms it is restored by.
    if (placement.showCommand == WindowPlacement::kShowRestored) {
        normal.SetPosition(FrameOrigin(*this).value_or(normal.GetPosition()));
    }
    placement.normalPosition = ToWindowRect(normal);
    return placement;
}

void GUIManager::LogLine(const std::string& text) {
    KI_AppServices::LogGUI(kFrameLogSource, text);
}

void GUIManager::OnWindowMessage(wxThreadEvent& event) {
    const WindowMessage message = MessageOf(event);
    const registered_messages::Ids& ids = registered_messages::Register();
    if (message.message == ids.commsThread) {
        OnCommsThreadMsg(message.wParam, message.lParam);
    } else if (message.message == ids.conversionComplete) {
        OnConvComplete();
    } else if (message.message == ids.programElementChanged) {
        OnElementChanged();
    } else if (message.message == ids.fileOpen) {
        m_files->OpenFile(message.path);
    }
}

// The session hands every notification to the comms manager and then to the running command
// (and so to the progress dialog) before any pane reacts to it: without this the system's
// information is never read and the system never becomes known.
void GUIManager::OnCommsThreadMsg(WParam code, LParam argument) {
    m_controller->OnCommsNotification(KI_CommsNotification(code, argument));
}

void GUIManager::OnConvComplete() {
    RefreshView();
}

void GUIManager::OnElementChanged() {
    if (!m_facade.IsViewChange()) {
        return;
    }
    int x = 0;
    int y = 0;
    m_view->GetScrollPosition(x, y);
    RefreshView();
    // The view scrolls by a distance: from wherever the rebuild left it back to where it was.
    int rebuiltX = 0;
    int rebuiltY = 0;
    m_view->GetScrollPosition(rebuiltX, rebuiltY);
    m_view->SetScrollPosition(x - rebuiltX, y - rebuiltY);
}

void GUIManager::OnSize(wxSizeEvent& event) {
    event.Skip();
    OnMoveOrResize();
    if (m_view != nullptr && m_info != nullptr) {
        // The frame lays its client window out after this handler; the rows follow then.
        CallAfter([this] { m_splitter->LayoutRows(); });
    }
}

void GUIManager::OnMoveOrResize() {
    if (IsShown() && !IsMaximized() && !IsIconized()) {
        m_normalRect = GetRect();
    }
}

void GUIManager::OnActivate(wxActivateEvent& event) {
    if (event.GetActive() && m_layout) {
        m_layout->Redraw();
    }
    event.Skip();
}

void GUIManager::OnCharHook(wxKeyEvent& event) {
    if (m_view == nullptr || event.HasAnyModifiers() || !KeyReachesFrame(event.GetKeyCode())) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
        m_view->PageUp();
        break;
    case WXK_PAGEDOWN:
        m_view->PageDown();
        break;
    case WXK_END:
        m_view->ScrollToEnd();
        break;
    case WXK_HOME:
        m_view->ScrollToTop();
        break;
    case WXK_UP:
        m_view->LineUp();
        break;
    case WXK_DOWN:
        m_view->LineDown();
        break;
    default:
        event.Skip();
        break;
    }
    // A key that scrolled the view goes no further: GTK would move the focus with an arrow key
    // no window took.
}

// The information pane scrolls its own page, the windows inside the view (the tables) take their
// own keys, and the view itself answers the page, Home and End keys: the frame scrolls the view
// for every other key that would otherwise reach no one.
bool GUIManager::KeyReachesFrame(int keyCode) const {
    wxWindow* focus = FindFocus();
    if (focus == nullptr) {
        return true;
    }
    if (focus == m_info || m_info->IsDescendant(focus)) {
        return false;
    }
    if (focus == m_view) {
        return keyCode == WXK_UP || keyCode == WXK_DOWN;
    }
    return !m_view->IsDescendant(focus);
}

void GUIManager::OnMouseWheel(wxMouseEvent& event) {
    if (m_view == nullptr) {
        return;
    }
    // One line per turn, whatever the number of notches.
    if (event.GetWheelRotation() > 0) {
        m_view->LineUp();
    } else {
        m_view->LineDown();
    }
}

// What each command of the table runs; the dialogs' commands are the dialogs' own.
void GUIManager::BindCommands() {
    m_commands.SetHandler(ids::kOpen, [this] { m_files->Open(); });
    m_commands.SetHandler(ids::kSave, [this] { m_files->Save(); });
    m_commands.SetHandler(ids::kSaveAs, [this] { m_files->SaveAs(); });
    m_commands.SetHandler(ids::kClose, [this] { m_files->Close(); });
    m_commands.SetHandler(ids::kExit, [this] { m_files->Exit(); });
    m_commands.SetHandler(ids::kRead, [this] { m_controller->Read(); });
    m_commands.SetHandler(ids::kWrite, [this] { m_controller->Write(); });
    m_commands.SetHandler(ids::kDiagnose, [this] { m_controller->Diagnose(); });
    m_commands.SetHandler(ids::kEraseHistory, [this] { m_controller->Erase(); });
    // Plug-ins: the whole range once; an id no plug-in took runs nothing.
    for (std::uint32_t id = PlugInManager::kFirstCommandId; id <= PlugInManager::kLastCommandId;
         ++id) {
        m_commands.SetHandler(id, [this, id] {
            if (PlugInManager* plugIns = PlugInManager::Instance()) {
                plugIns->Execute(id, *this);
            }
        });
    }
    // The help has no contents: nothing is shown.
    m_commands.SetHandler(ids::kContents, [] {});
    m_dialogs.BindCommands(m_commands);
}

// OK in the options may have changed the mode and the language.
void GUIManager::RemakeMode() {
    m_mode.reset();
    m_mode = m_makeMode();
    ApplyGUIMode();
    RefreshView();
}

CommandState GUIManager::CurrentCommandState() const {
    CommandState state;
    state.loaded = m_facade.HasProgLoaded();
    state.kind = m_document.kind;
    state.canRead = m_session->MayTake(KI_ControllerCommand::Read);
    state.canDiag = m_session->MayTake(KI_ControllerCommand::Diagnose);
    state.updateCheckRunning = !web_update::CommandEnabled();
    return state;
}

bool GUIManager::IsCommandEnabled(std::uint32_t commandId) const {
    return m_commands.IsEnabled(commandId, CurrentCommandState()).value_or(false);
}

// The table also names the frame's windows, and the accelerators send the print preview,
// which no command takes: those stay with wx.
void GUIManager::OnUpdateCommand(wxUpdateUIEvent& event) {
    const std::optional<std::uint32_t> commandId = command_ids::CommandIdOf(event.GetId());
    const std::optional<bool> enabled =
        commandId ? m_commands.IsEnabled(*commandId, CurrentCommandState()) : std::nullopt;
    if (enabled.has_value()) {
        event.Enable(*enabled);
        return;
    }
    event.Skip();
}

void GUIManager::OnCommand(wxCommandEvent& event) {
    const std::optional<std::uint32_t> commandId = command_ids::CommandIdOf(event.GetId());
    if (!commandId || !m_commands.Run(*commandId, CurrentCommandState())) {
        event.Skip();
    }
}

wxString GUIManager::Text(std::uint32_t id) {
    return InterfaceText(id);
}

void GUIManager::ShowBlank() {
    m_info->ShowBlank();
}
void GUIManager::ShowInfo(const wxString& text) {
    m_info->ShowInfo(text);
}
void GUIManager::ShowError(const wxString& text) {
    m_info->ShowError(text);
}

void GUIManager::HideReportsAndBlankPane() {
    m_dialogs.HideReports();
    m_info->ShowBlank();
}

bool GUIManager::HasLayout() const {
    return m_layout != nullptr;
}
void GUIManager::DeleteLayout() {
    m_layout.reset();
}
bool GUIManager::CheckLayoutValues() {
    return !m_layout || m_layout->CheckValues();
}

void GUIManager::RedrawLayout() {
    if (m_layout) {
        m_layout->Redraw();
    }
}

int GUIManager::Ask(const wxString& text, long style) {
    return ShowMessageBox(text, style, this);
}

// Ownerless, as these boxes are; wx would otherwise give a box without a parent the active window
// as its owner. DialogsInFront keeps it above the main window.
int GUIManager::ShowBox(const wxString& text, const wxString& caption, long style) {
    return ShowMessageBox(text, caption, style | wxDIALOG_NO_PARENT);
}

std::optional<std::filesystem::path>
GUIManager::ChooseFileToOpen(const std::filesystem::path& folder,
                             const std::filesystem::path& current) {
    wxFileDialog dialog(this, wxFileSelectorPromptStr, WxPathOf(folder),
                        WxPathOf(current.filename()), FileCommands::kOpenFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return ChosenPath(dialog);
}

std::optional<std::filesystem::path>
GUIManager::ChooseFileToSave(eDOCKIND kind, const std::filesystem::path& current) {
    wxFileDialog dialog(this, wxFileSelectorPromptStr, WxPathOf(current.parent_path()),
                        WxPathOf(current.filename()),
                        kind == eDocDiagnostics ? FileCommands::kDiagnosticsFilter
                                                : FileCommands::kProgramFilter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return ChosenPath(dialog);
}

void GUIManager::SetBusy(bool busy) {
    if (busy) {
        wxBeginBusyCursor();
    } else {
        wxEndBusyCursor();
    }
}

void GUIManager::LockUpdates(bool locked) {
    if (locked) {
        Freeze();
    } else if (IsFrozen()) {
        Thaw();
    }
}

void GUIManager::BringToFront() {
    Show();
    Raise();
}

void GUIManager::CloseWindow() {
    Close();
}

void GUIManager::OnClose(wxCloseEvent& event) {
    if (!m_files->PromptSaveChanges() && event.CanVeto()) {
        event.Veto();
        LogLine("App closed");
        return;
    }
    m_session->StopObserving();
    VeskUserPrefs::Instance()->windowPlacement = CurrentPlacement();
    Destroy();
    LogLine("App closed");
}
