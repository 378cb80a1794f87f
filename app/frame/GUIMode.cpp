/*
 * Builds the menus, tool bar, accelerators, status bar and program-view layout that each GUI mode
 * gives the main frame. The factory turns the core's current mode id into a mode object, and the
 * frame passes that object its own bar pointers to fill or reuse. The base class does the shared
 * work and asks virtual methods for what differs: the hidden buttons and the background tint.
 * Menus are plain lists of text and command pairs, which a mode may edit before they become wx
 * menus. Program command ids are turned into wx ids at the last moment, so menu items, buttons and
 * keys of one command share one wx id.
 */
#include "frame/GUIMode.h"

#include "facade/KI_UiModes.h"
#include "frame/ToolTips.h"
#include "frame/VeskStatusBar.h"
#include "frame/VeskToolBar.h"
#include "ui/CommandIds.h"
#include "ui/CoreText.h"
#include "ui/CurrentMode.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "views/Surface.h"
#include "views/TableLayout.h"

#include <array>

namespace {

namespace ids = command_ids;
namespace texts = text_ids;

// TextMenu starts the item of this command disabled; the labelled base menus have no such item.
constexpr std::uint32_t kGreyedCommand = ids::kProgramDescription;
// The pictures of the tool-bar buttons and how they are cut.
constexpr int kNormalButtonImages = 170;
constexpr int kDisabledButtonImages = 199;
constexpr int kButtonImageSide = 72;
// Reads the same in RGB and BGR byte order, so the order does not matter for this value.
constexpr std::uint32_t kButtonTransparent = 0xFF00FF;
// Open, save as, read, write, diagnose; 0 a separator.
const std::vector<std::uint32_t> kToolBarButtons{
    ids::kOpen, ids::kSaveAs, 0, ids::kRead, ids::kWrite, 0, ids::kDiagnose};
// The picture behind the program view's tables.
constexpr int kViewBackground = 214;

// The zero text id is what marks a separator; TextMenu never looks at its command id.
constexpr ModeMenuItem kSeparator{0, 0};

// A command without a wx id of its own yields wxID_ANY, which no handler can be bound to as one
// particular command.
int WxId(std::uint32_t commandId) {
    return command_ids::WxIdOf(commandId).value_or(wxID_ANY);
}

std::vector<ModeMenuItem> StandardFile() {
    return {{texts::kNewItem, ids::kNew},       {texts::kOpenItem, ids::kOpen},
            {texts::kSaveAsItem, ids::kSaveAs}, kSeparator,
            {texts::kPrintItem, ids::kPrint},   kSeparator,
            {texts::kExitItem, ids::kExit}};
}

// ModeEngineering inserts its items by position and relies on the last two entries being a
// separator and the options. Keep that ending, or change the insertion with it.
std::vector<ModeMenuItem> StandardTools() {
    return {{texts::kReadItem, ids::kRead},
            {texts::kWriteItem, ids::kWrite},
            kSeparator,
            {texts::kDiagnoseItem, ids::kDiagnose},
            {texts::kEraseLogItem, ids::kEraseHistory},
            kSeparator,
            {texts::kFindParameterItem, ids::kFindParameter},
            kSeparator,
            {texts::kProgramDescriptionItem, ids::kProgramDescription},
            {texts::kChangeVersionItem, ids::kChangeModuleVersion},
            {texts::kChangeTypeItem, ids::kChangeModuleType},
            kSeparator,
            {texts::kProgramUpgradeItem, ids::kProgramUpgrade},
            {texts::kAddRemoveZemaItem, ids::kAddRemoveZema},
            kSeparator,
            {texts::kOptionsItem, ids::kOptions}};
}

std::vector<ModeMenuItem> StandardHelp() {
    return {{texts::kCheckWebUpdatesItem, ids::kCheckWebUpdates},
            kSeparator,
            {texts::kAboutItem, ids::kAbout}};
}

// Each call builds new lists, so a mode can edit its copy without changing the menus of another.
ModeMenus StandardMenus() {
    return {StandardFile(), StandardTools(), StandardHelp()};
}

// Takes out every item of the command but leaves the separators around it, so removing a whole
// group would leave two separators side by side.
void Remove(std::vector<ModeMenuItem>& items, std::uint32_t commandId) {
    std::erase_if(items, [commandId](const ModeMenuItem& item) {
        // The text check keeps separators out of the comparison, whatever command id is asked for.
        return item.textId != 0 && item.commandId == commandId;
    });
}

// The base mode's menus carry their own English labels.
struct LabelledItem {
    const char* label; // null: a separator
    std::uint32_t commandId;
};

constexpr LabelledItem kLabelSeparator{nullptr, 0};

// The base menus are not a translation of the standard ones: they offer Save and Contents, which
// the standard menus lack, and leave out New and Find Parameter, among others.
const std::vector<LabelledItem> kBaseFile{{"&Open...", ids::kOpen},      {"&Save", ids::kSave},
                                          {"Save &As...", ids::kSaveAs}, kLabelSeparator,
                                          {"&Print...", ids::kPrint},    kLabelSeparator,
                                          {"E&xit", ids::kExit}};
const std::vector<LabelledItem> kBaseTools{{"&Read from Controller", ids::kRead},
                                           {"&Write to Controller", ids::kWrite},
                                           kLabelSeparator,
                                           {"&Diagnose Controller", ids::kDiagnose},
                                           {"&Erase Controller History", ids::kEraseHistory},
                                           kLabelSeparator,
                                           {"Change Module &Version...", ids::kChangeModuleVersion},
                                           {"Change Module &Type...", ids::kChangeModuleType},
                                           kLabelSeparator,
                                           {"&Options...", ids::kOptions}};
const std::vector<LabelledItem> kBaseHelp{
    {"&Contents", ids::kContents}, kLabelSeparator, {"&About...", ids::kAbout}};

// The caller owns the returned menu until it is appended to a menu bar, which then deletes it.
wxMenu* LabelledMenu(const std::vector<LabelledItem>& items) {
    auto* menu = new wxMenu;
    for (const LabelledItem& item : items) {
        if (item.label == nullptr) {
            menu->AppendSeparator();
        } else {
            menu->Append(WxId(item.commandId), wxString::FromUTF8(item.label));
        }
    }
    return menu;
}

// Ownership is as for LabelledMenu. The texts are looked up while the menu is built, so showing
// other texts takes a new menu.
wxMenu* TextMenu(const std::vector<ModeMenuItem>& items) {
    auto* menu = new wxMenu;
    for (const ModeMenuItem& item : items) {
        if (item.textId == 0) {
            menu->AppendSeparator();
            continue;
        }
        menu->Append(WxId(item.commandId), InterfaceText(item.textId));
        // Greyed until the frame's command table enables it.
        if (item.commandId == kGreyedCommand) {
            // The item is found by its id, so this can only follow the Append.
            menu->Enable(WxId(item.commandId), false);
        }
    }
    return menu;
}

struct AcceleratorKey {
    int flags;
    int keyCode;
    std::uint32_t commandId;
};

// Ctrl+P sends the print command though nothing handles it.
constexpr std::array kFullAccelerators{AcceleratorKey{wxACCEL_CTRL, 'O', ids::kOpen},
                                       AcceleratorKey{wxACCEL_CTRL, 'P', ids::kPrintPreview},
                                       AcceleratorKey{wxACCEL_CTRL, 'S', ids::kSaveAs},
                                       AcceleratorKey{wxACCEL_NORMAL, WXK_F1, ids::kContents},
                                       AcceleratorKey{wxACCEL_CTRL, 'D', ids::kDiagnose},
                                       AcceleratorKey{wxACCEL_CTRL, 'F', ids::kFindParameter},
                                       AcceleratorKey{wxACCEL_CTRL, 'R', ids::kRead},
                                       AcceleratorKey{wxACCEL_CTRL, 'W', ids::kWrite},
                                       AcceleratorKey{wxACCEL_CTRL, 'I', ids::kAbout}};
// Save As, Diagnose and Find Parameter stay in the write mode's menu but have no entry here.
constexpr std::array kWriteAccelerators{AcceleratorKey{wxACCEL_CTRL, 'O', ids::kOpen},
                                        AcceleratorKey{wxACCEL_CTRL, 'P', ids::kPrintPreview},
                                        AcceleratorKey{wxACCEL_NORMAL, WXK_F1, ids::kContents},
                                        AcceleratorKey{wxACCEL_CTRL, 'W', ids::kWrite}};

// N comes from the key array, so adding a key needs no count changed. The local entries only have
// to last through the constructor, as the table keeps its own data.
template <std::size_t N>
wxAcceleratorTable AcceleratorTable(const std::array<AcceleratorKey, N>& keys) {
    std::array<wxAcceleratorEntry, N> entries;
    for (std::size_t i = 0; i < N; ++i) {
        entries[i].Set(keys[i].flags, keys[i].keyCode, WxId(keys[i].commandId));
    }
    return wxAcceleratorTable(static_cast<int>(N), entries.data());
}

} // namespace

// ---- GUIMode --------------------------------------------------------------------------------

GUIMode::~GUIMode() = default;

std::unique_ptr<wxMenuBar> GUIMode::CreateMenu() {
    auto bar = std::make_unique<wxMenuBar>();
    bar->Append(LabelledMenu(kBaseFile), "&File");
    bar->Append(LabelledMenu(kBaseTools), "&Tools");
    bar->Append(LabelledMenu(kBaseHelp), "&Help");
    return bar;
}

std::unique_ptr<wxMenuBar> GUIMode::BuildMenu(const ModeMenus& menus) {
    auto bar = std::make_unique<wxMenuBar>();
    bar->Append(TextMenu(menus.file), InterfaceText(texts::kFileMenu));
    bar->Append(TextMenu(menus.tools), InterfaceText(texts::kToolsMenu));
    bar->Append(TextMenu(menus.help), InterfaceText(texts::kHelpMenu));
    return bar;
}

// The caller's pointer is filled on the first call and handed back on later ones, so the pictures
// are set once while the buttons are loaded anew each time. The frame, as parent, destroys the
// bar.
void GUIMode::CreateToolBar(wxFrame& frame, VeskToolBar*& toolBar) {
    if (toolBar == nullptr) {
        // Nothing addresses the bar by its id, so it takes any.
        toolBar = new VeskToolBar(&frame, wxID_ANY, wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP);
        toolBar->SetBitmaps(kNormalButtonImages, kDisabledButtonImages, kButtonImageSide,
                            kButtonImageSide, kButtonTransparent);
        frame.SetToolBar(toolBar);
    }
    // The bar outlives modes, so every mode puts back the buttons another one hid.
    toolBar->LoadButtons(kToolBarButtons);
    // Deleting must follow the loading, which puts in the full set. In the write mode this leaves
    // open, save as, write and diagnose.
    for (std::uint32_t hidden : HiddenButtons()) {
        toolBar->DeleteTool(WxId(hidden));
    }
    for (std::uint32_t commandId : kToolBarButtons) {
        // Skips the separators and the buttons just deleted: in the write mode the read button is
        // no longer found and gets no tool tip.
        if (commandId != 0 && toolBar->FindById(WxId(commandId)) != nullptr) {
            toolBar->SetToolShortHelp(WxId(commandId), ToolTipText(commandId));
        }
    }
    toolBar->Show();
    // The bar may have appeared or changed its buttons, so the frame fits its contents to the
    // space left.
    frame.Layout();
}

std::vector<std::uint32_t> GUIMode::HiddenButtons() const {
    return {};
}

// When Create gives null nothing is shown, and the caller's pointer stays null, so the next call
// tries again.
void GUIMode::CreateStatusBar(wxFrame& frame, VeskStatusBar*& statusBar, KI_OrvProg& facade) {
    if (statusBar == nullptr) {
        statusBar = VeskStatusBar::Create(frame, facade);
    }
    if (statusBar != nullptr) {
        statusBar->Show();
    }
}

wxAcceleratorTable GUIMode::LoadAccelerators() {
    return AcceleratorTable(kFullAccelerators);
}

// Uses the tint of the actual mode through the virtual call. Without a tint the view's background
// is not touched here, so one set by an earlier mode is not cleared by this method.
std::unique_ptr<LayoutManager> GUIMode::CreateLayout(Surface& view, InfoPane& info) {
    auto layout = std::make_unique<TableLayout>(view, info);
    if (const std::optional<std::uint32_t> tint = BackgroundTint()) {
        view.SetBackground(kViewBackground, *tint);
    }
    return layout;
}

// No value is different from 0, which would be a valid tint: black.
std::optional<std::uint32_t> GUIMode::BackgroundTint() const {
    return std::nullopt;
}

// Follows the core and not the mode object, so the name can already be that of a new mode while
// the frame still holds the old object. Empty when the core reports no mode.
wxString GUIMode::GetModeName() {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentUiMode();
    if (!mode) {
        return wxString();
    }
    return FromCoreText(mode->name);
}

// Static, so a mode cannot override it: the answer is the same for all of them.
bool GUIMode::LocksSplitter() {
    return false;
}

// ---- the modes ------------------------------------------------------------------------------

std::unique_ptr<wxMenuBar> ModeStandardMenus::CreateMenu() {
    return BuildMenu(StandardMenus());
}

// Replaces the File menu whole to add Save and Close, extends the standard Tools menu and keeps
// Help as it is.
std::unique_ptr<wxMenuBar> ModeEngineering::CreateMenu() {
    ModeMenus menus = StandardMenus();
    menus.file = {{texts::kNewItem, ids::kNew},     {texts::kOpenItem, ids::kOpen},
                  {texts::kSaveItem, ids::kSave},   {texts::kSaveAsItem, ids::kSaveAs},
                  {texts::kCloseItem, ids::kClose}, kSeparator,
                  {texts::kPrintItem, ids::kPrint}, kSeparator,
                  {texts::kExitItem, ids::kExit}};
    // Adding and removing a module come last before the options.
    const auto options = menus.tools.end() - 2;
    // The position is that of the separator before the options, so the two items join the group
    // above it: of 16 entries the separator is at index 14, and the new items take 14 and 15,
    // moving it to 16 and the options to 17. The insertion invalidates the iterator, so it must
    // not be used again.
    menus.tools.insert(options, {{texts::kAddModuleItem, ids::kAddModule},
                                 {texts::kRemoveModuleItem, ids::kRemoveModule}});
    return BuildMenu(menus);
}

std::optional<std::uint32_t> ModeEngineering::BackgroundTint() const {
    return 0xE2DCE7;
}

std::optional<std::uint32_t> ModeAdvanced::BackgroundTint() const {
    return 0xD8E1D1;
}

std::optional<std::uint32_t> ModeStandard::BackgroundTint() const {
    return 0xE8B967;
}

std::unique_ptr<wxMenuBar> ModeLite::CreateMenu() {
    ModeMenus menus = StandardMenus();
    // Diagnose stays in the same group, so no two separators meet.
    Remove(menus.tools, ids::kEraseHistory);
    return BuildMenu(menus);
}

std::optional<std::uint32_t> ModeLite::BackgroundTint() const {
    return 0xCDC5A3;
}

// File and Tools are written out here, so a change to the standard lists does not reach this mode;
// only Help is shared.
std::unique_ptr<wxMenuBar> ModeWrite::CreateMenu() {
    return BuildMenu({{{texts::kOpenItem, ids::kOpen},
                       {texts::kSaveAsItem, ids::kSaveAs},
                       kSeparator,
                       {texts::kPrintItem, ids::kPrint},
                       kSeparator,
                       {texts::kExitItem, ids::kExit}},
                      {{texts::kWriteItem, ids::kWrite},
                       kSeparator,
                       {texts::kDiagnoseItem, ids::kDiagnose},
                       {texts::kEraseLogItem, ids::kEraseHistory},
                       kSeparator,
                       {texts::kFindParameterItem, ids::kFindParameter},
                       kSeparator,
                       {texts::kOptionsItem, ids::kOptions}},
                      StandardHelp()});
}

wxAcceleratorTable ModeWrite::LoadAccelerators() {
    return AcceleratorTable(kWriteAccelerators);
}

std::optional<std::uint32_t> ModeWrite::BackgroundTint() const {
    return 0xDAE0E3;
}

// Reading is left out in three places that must agree: this list, the mode's Tools menu and its
// accelerators.
std::vector<std::uint32_t> ModeWrite::HiddenButtons() const {
    return {ids::kRead};
}

// ---- GUIModeFactory -------------------------------------------------------------------------

std::unique_ptr<GUIMode> GUIModeFactory::Create() {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentUiMode();
    // Without a current mode the id is 0, which matches no case and so gives the base mode.
    return CreateFor(mode ? mode->mode : 0);
}

// Needs nothing from the core. A new mode class must be given a case here, or its id falls through
// to the base mode with its English labels.
std::unique_ptr<GUIMode> GUIModeFactory::CreateFor(std::int32_t modeId) {
    switch (modeId) {
    case UIMODE_ENGINEERING:
        return std::make_unique<ModeEngineering>();
    case UIMODE_ADVANCED:
        return std::make_unique<ModeAdvanced>();
    case UIMODE_STANDARD:
        return std::make_unique<ModeStandard>();
    case UIMODE_LITE:
        return std::make_unique<ModeLite>();
    case UIMODE_WRITE:
        return std::make_unique<ModeWrite>();
    default:
        return std::make_unique<GUIMode>();
    }
}
