/*
 * Keeps the plug-ins of one folder and ties them to menu command ids. The constructor loads them
 * through the factory, BuildMenu gives each named one an id and records it in m_commands, and
 * Execute looks the chosen id up there and passes the run to the handler. Menus must therefore be
 * built before a command can find its plug-in.
 */
#include "pluginhost/PlugInManager.h"

#include "commands/FrameView.h"
#include "pluginhost/PlugInFactory.h"
#include "pluginhost/PlugInHandler.h"
#include "ui/CommandIds.h"
#include "ui/CoreText.h"

#include <wx/menu.h>
#include <wx/strconv.h>

namespace {

// The newest manager that still exists; the program makes one at start-up.
PlugInManager* s_instance = nullptr;

} // namespace

PlugInManager::PlugInManager(const std::string& folder, KI_OrvProg& facade)
    : m_folder(folder), m_factory(std::make_unique<PlugInFactory>(facade)) {
    // Fills both lists. It runs before s_instance is set, so Instance does not return this manager
    // while its plug-ins load.
    m_factory->AttachPlugIns(m_folder, m_handlers, m_refusedAsUnsafe);
    s_instance = this;
}

PlugInManager::~PlugInManager() {
    CloseAll();
    // An older manager that goes leaves the pointer to a newer one in place.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

PlugInManager* PlugInManager::Instance() {
    return s_instance;
}

std::size_t PlugInManager::Count() const {
    return m_handlers.size();
}

std::string PlugInManager::RefusalText() const {
    if (m_refusedAsUnsafe.empty()) {
        return {};
    }
    std::string text = "These plug-ins were not loaded: someone other than you could have "
                       "changed them.";
    for (const PlugInLibrary::UnsafeRefusal& refusal : m_refusedAsUnsafe) {
        text += "\n\n" + refusal.file + ": " + refusal.why + ".";
        if (!refusal.advice.empty()) {
            text += "\n" + refusal.advice;
        }
    }
    return text;
}

wxString PlugInManager::MenuLabel(const wxString& name, wxString& taken) {
    wxString label;
    bool marked = false;
    for (const wxUniChar character : name) {
        const wxUniChar key = wxString(character).Lower()[0];
        // With nothing taken, "R&D" becomes "&R&&D" and "r" is taken; with "r" already taken it
        // becomes "R&&&D", with D as the key. If every letter and digit is taken, the label has no
        // mnemonic.
        if (!marked && wxIsalnum(character) && taken.Find(key) == wxNOT_FOUND) {
            label << '&';
            taken << key;
            marked = true;
        }
        label << character;
        if (character == '&') {
            label << '&';
        }
    }
    return label;
}

std::size_t PlugInManager::BuildMenu(wxMenu& menu, std::uint32_t firstId) {
    std::size_t appended = 0;
    wxString taken;
    std::uint32_t commandId = firstId;
    for (const std::unique_ptr<PlugInHandler>& handler : m_handlers) {
        std::string name;
        const std::optional<int> wxId = command_ids::WxIdOf(commandId);
        // A plug-in without a name uses up no id: if the second of three has none, the first and
        // third get firstId and firstId + 1. Past the last id no more items are added.
        if (commandId > kLastCommandId || !wxId || !handler->GetName(name)) {
            continue;
        }
        menu.Append(*wxId, MenuLabel(FromCoreText(name), taken));
        // A menu built again gives each plug-in its id again; the first binding stays.
        m_commands.emplace(commandId, handler.get());
        ++commandId;
        ++appended;
    }
    return appended;
}

void PlugInManager::AppendSubMenu(wxMenu& tools, const wxString& title) {
    if (Count() == 0) {
        return;
    }
    // The tools menu takes ownership of the sub-menu, so it is not deleted here.
    auto* plugIns = new wxMenu;
    BuildMenu(*plugIns);
    tools.AppendSeparator();
    tools.AppendSubMenu(plugIns, title);
}

bool PlugInManager::Execute(std::uint32_t commandId, FrameView& view) {
    view.LogLine("Plug in executed");
    const auto found = m_commands.find(commandId);
    return found != m_commands.end() && found->second->Execute(view);
}

void PlugInManager::CloseAll() {
    // The map holds bare pointers to the handlers, so it is emptied before they are destroyed.
    m_commands.clear();
    m_handlers.clear();
}
