// The plug-in host: loads the plug-ins of a folder once at start-up, offers each kept one as an
// item of the main window's Tools menu, and runs the one whose item is chosen while the program
// has released the serial port.
#pragma once

#include "pluginload/PlugInLibrary.h"
#include "ui/CommandIds.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FrameView;
class KI_OrvProg;
class PlugInFactory;
class PlugInHandler;
class wxMenu;
class wxString;

class PlugInManager {
public:
    // The command ids of the plug-ins' menu items, one per named plug-in in the order of loading.
    static constexpr std::uint32_t kFirstCommandId = command_ids::kFirstPlugInCommand;
    static constexpr std::uint32_t kLastCommandId = command_ids::kLastPlugInCommand;

    // Loads and validates every plug-in of the folder at once and keeps those that pass. The
    // facade must outlive the manager. The newest manager is the program's (Instance) until it
    // goes.
    PlugInManager(const std::string& folder, KI_OrvProg& facade);
    virtual ~PlugInManager();
    PlugInManager(const PlugInManager&) = delete;
    PlugInManager& operator=(const PlugInManager&) = delete;

    // The program's manager, which the main window builds its menu from; null while there is
    // none.
    static PlugInManager* Instance();

    // The number of kept plug-ins.
    std::size_t Count() const;
    // What a box says of them: each file, why, and the command that mends it. Empty when none
    // was refused so.
    std::string RefusalText() const;

    // Appends one item per named plug-in, with command ids from the first one; returns how many.
    std::size_t BuildMenu(wxMenu& menu, std::uint32_t firstId = kFirstCommandId);
    // The label of a plug-in's item in its sub-menu: the name's own "&" shown as it is, and the
    // name's first letter or digit that no item before took (the lower-case keys in taken, which
    // gets it) as its mnemonic, so that each item has a key of its own.
    static wxString MenuLabel(const wxString& name, wxString& taken);
    // With at least one kept plug-in: a separator and then the plug-ins' sub-menu under the
    // title at the end of the menu (the Tools menu). Nothing otherwise.
    void AppendSubMenu(wxMenu& tools, const wxString& title);

    // The command of a plug-in's menu item: logs it, releases the port, runs the plug-in when it
    // accepts the call (a refusal is shown in a box of the view) and takes the port back. True
    // when the plug-in's procedure ran.
    bool Execute(std::uint32_t commandId, FrameView& view);

    // Frees every plug-in library; menus built before must not run their items afterwards.
    void CloseAll();

private:
    std::string m_folder;
    std::unique_ptr<PlugInFactory> m_factory;
    std::vector<std::unique_ptr<PlugInHandler>> m_handlers;
    std::vector<PlugInLibrary::UnsafeRefusal> m_refusedAsUnsafe;
    std::map<std::uint32_t, PlugInHandler*> m_commands;
};
