// The GUI modes: what the main frame's menu, tool bar, accelerators, status bar and program-view
// background look like in each mode the user may work in.
#pragma once

#include <wx/accel.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InfoPane;
class KI_OrvProg;
class LayoutManager;
class Surface;
class VeskStatusBar;
class VeskToolBar;

// One menu item: an interface text and its command; text 0 stands for a separator.
struct ModeMenuItem {
    std::uint32_t textId;
    std::uint32_t commandId;
};

// The File, Tools and Help menus of a mode.
struct ModeMenus {
    std::vector<ModeMenuItem> file;
    std::vector<ModeMenuItem> tools;
    std::vector<ModeMenuItem> help;
};

// The base mode, for a mode id the program does not know: English labels, no background tint.
class GUIMode {
public:
    GUIMode() = default;
    virtual ~GUIMode();
    GUIMode(const GUIMode&) = delete;
    GUIMode& operator=(const GUIMode&) = delete;

    virtual std::unique_ptr<wxMenuBar> CreateMenu();
    // Creates the tool bar on the frame when toolBar is null (frame.SetToolBar), then shows the
    // mode's buttons.
    virtual void CreateToolBar(wxFrame& frame, VeskToolBar*& toolBar);
    // Creates the status bar (VeskStatusBar::Create) when statusBar is null, then shows it.
    virtual void CreateStatusBar(wxFrame& frame, VeskStatusBar*& statusBar, KI_OrvProg& facade);
    virtual wxAcceleratorTable LoadAccelerators();
    // The program view's layout; the view gets the mode's background tint when it has one.
    virtual std::unique_ptr<LayoutManager> CreateLayout(Surface& view, InfoPane& info);

    // The display name of the current mode, asked of the core at each call.
    static wxString GetModeName();
    // Whether the split bar between the view and the information pane stays where it is.
    static bool LocksSplitter();

    // The background tint of the program view (0xRRGGBB as written in the mode table); none for
    // the base mode.
    virtual std::optional<std::uint32_t> BackgroundTint() const;

protected:
    // A menu bar of interface texts; every item enabled but the program description's.
    static std::unique_ptr<wxMenuBar> BuildMenu(const ModeMenus& menus);
    // The tool-bar buttons the mode hides.
    virtual std::vector<std::uint32_t> HiddenButtons() const;
};

// Modes 2 and 3.
class ModeStandardMenus : public GUIMode {
public:
    std::unique_ptr<wxMenuBar> CreateMenu() override;
};

class ModeEngineering : public GUIMode {
public:
    std::unique_ptr<wxMenuBar> CreateMenu() override;
    std::optional<std::uint32_t> BackgroundTint() const override;
};

class ModeAdvanced : public ModeStandardMenus {
public:
    std::optional<std::uint32_t> BackgroundTint() const override;
};

class ModeStandard : public ModeStandardMenus {
public:
    std::optional<std::uint32_t> BackgroundTint() const override;
};

class ModeLite : public GUIMode {
public:
    std::unique_ptr<wxMenuBar> CreateMenu() override;
    std::optional<std::uint32_t> BackgroundTint() const override;
};

// The factory's mode: only opening, saving and writing programs.
class ModeWrite : public GUIMode {
public:
    std::unique_ptr<wxMenuBar> CreateMenu() override;
    wxAcceleratorTable LoadAccelerators() override;
    std::optional<std::uint32_t> BackgroundTint() const override;

protected:
    std::vector<std::uint32_t> HiddenButtons() const override;
};

class GUIModeFactory {
public:
    // The object of the core's current mode.
    std::unique_ptr<GUIMode> Create();
    // The object of the mode id (eUIMODE); the base mode for any id outside 1 to 5.
    static std::unique_ptr<GUIMode> CreateFor(std::int32_t modeId);
};
