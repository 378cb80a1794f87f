/*
 * Builds what the main window shows in each user interface mode: menus, tool bar, shortcuts,
 * status bar, table layout and colours. GUIModeFactory asks the core for the current mode and
 * makes the matching object; GUIMode itself serves as the fallback and supplies the defaults that
 * the other modes override. The tables here hold the program's own command ids, which WxId turns
 * into wx ids just before a wx call. The tool bar and status bar are kept by the caller and reused
 * from mode to mode, while menus and layouts are made anew.
 */
#include "shell/GUIMode.h"

#include "facade/KI_UiModes.h"
#include "shell/CommandIds.h"
#include "shell/LangString.h"
#include "shell/ToolTips.h"
#include "shell/VeskStatusBar.h"
#include "shell/VeskToolBar.h"
#include "views/TableLayout.h"
#include "views/Surface.h"

#include <wx/fontenum.h>

#include <array>

namespace {

// TextMenu adds this command's item disabled; the other items start enabled.
constexpr std::uint32_t kGreyedCommand = 32787;
// The pictures of the tool-bar buttons and how they are cut.
constexpr int kNormalButtonImages = 170;
constexpr int kDisabledButtonImages = 199;
constexpr int kButtonImageSide = 72;
constexpr std::uint32_t kButtonTransparent = 0xFF00FF;
// Open, save as, read, write, diagnose; 0 a separator.
const std::vector<std::uint32_t> kToolBarButtons{57601, 32772, 0, 32773, 32774, 0, 32775};
// Named apart from the button list because ModeWrite hides this one button.
constexpr std::uint32_t kReadCommand = 32773;
// The picture behind the program view's tables.
constexpr int kViewBackground = 214;

// The text id 0 is what marks a separator; TextMenu looks at nothing else to recognise one.
constexpr ModeMenuItem kSeparator{0, 0};

// For example 32773 becomes 10002 and 57601 becomes 10101. An id outside the table becomes
// wxID_ANY.
int WxId(std::uint32_t commandId) {
    return command_ids::WxIdOf(commandId).value_or(wxID_ANY);
}

wxString InterfaceText(std::uint32_t textId) {
    wxString text;
    // Without a text table the result is an empty string.
    if (LangString* texts = LangString::Instance()) {
        texts->Get(textId, text);
    }
    return text;
}

// Each pair is a text id and a command id, in menu order. The texts are looked up only when
// TextMenu builds the menu.
std::vector<ModeMenuItem> StandardFile() {
    return {{167, 57600}, {2, 57601}, {4, 32772}, kSeparator, {5, 32798}, kSeparator, {6, 32771}};
}

// The list must end with a separator and the options item, because ModeEngineering inserts its own
// items two places before the end.
std::vector<ModeMenuItem> StandardTools() {
    return {{8, 32773},   {9, 32774},   kSeparator,   {10, 32775},  {11, 32779}, kSeparator,
            {116, 32789}, kSeparator,   {115, 32787}, {12, 32780},  {13, 32781}, kSeparator,
            {162, 32803}, {164, 32807}, kSeparator,   {14, 32778}};
}

std::vector<ModeMenuItem> StandardHelp() {
    return {{117, 32788}, kSeparator, {19, 32776}};
}

ModeMenus StandardMenus() {
    return {StandardFile(), StandardTools(), StandardHelp()};
}

// Separators are skipped by their text id, so even a command id of 0 would not remove them. A
// command that is not in the list changes nothing.
void Remove(std::vector<ModeMenuItem>& items, std::uint32_t commandId) {
    std::erase_if(items, [commandId](const ModeMenuItem& item) {
        return item.textId != 0 && item.commandId == commandId;
    });
}

// The base mode's menus carry their own English labels.
struct LabelledItem {
    const char* label; // null: a separator
    std::uint32_t commandId;
};

constexpr LabelledItem kLabelSeparator{nullptr, 0};

const std::vector<LabelledItem> kBaseFile{
    {"&Open...", 57601}, {"&Save", 57603},   {"Save &As...", 32772}, kLabelSeparator,
    {"&Print...", 32798}, kLabelSeparator, {"E&xit", 32771}};
const std::vector<LabelledItem> kBaseTools{{"&Read from Controller", 32773},
                                           {"&Write to Controller", 32774},
                                           kLabelSeparator,
                                           {"&Diagnose Controller", 32775},
                                           {"&Erase Controller History", 32779},
                                           kLabelSeparator,
                                           {"Change Module &Version...", 32780},
                                           {"Change Module &Type...", 32781},
                                           kLabelSeparator,
                                           {"&Options...", 32778}};
const std::vector<LabelledItem> kBaseHelp{{"&Contents", 32777}, kLabelSeparator,
                                          {"&About...", 32776}};

// The caller owns the menu until a menu bar takes it over.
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
            // An item can be disabled only once it is in the menu, so this follows Append.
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
constexpr std::array kFullAccelerators{
    AcceleratorKey{wxACCEL_CTRL, 'O', 57601}, AcceleratorKey{wxACCEL_CTRL, 'P', 57607},
    AcceleratorKey{wxACCEL_CTRL, 'S', 32772}, AcceleratorKey{wxACCEL_NORMAL, WXK_F1, 32777},
    AcceleratorKey{wxACCEL_CTRL, 'D', 32775}, AcceleratorKey{wxACCEL_CTRL, 'F', 32789},
    AcceleratorKey{wxACCEL_CTRL, 'R', 32773}, AcceleratorKey{wxACCEL_CTRL, 'W', 32774},
    AcceleratorKey{wxACCEL_CTRL, 'I', 32776}};
// Ctrl+R is left out to match the rest of write mode, whose menu has no read command and whose
// tool bar hides the read button. Save as, diagnose, 32789 and 32776 stay in the menus without a
// shortcut here.
constexpr std::array kWriteAccelerators{
    AcceleratorKey{wxACCEL_CTRL, 'O', 57601}, AcceleratorKey{wxACCEL_CTRL, 'P', 57607},
    AcceleratorKey{wxACCEL_NORMAL, WXK_F1, 32777}, AcceleratorKey{wxACCEL_CTRL, 'W', 32774}};

// The size comes from the array's type, so a key added to a table needs no count changed
// elsewhere. The wx table keeps its own copy of the entries, and the local array may go at the
// return.
template <std::size_t N>
wxAcceleratorTable AcceleratorTable(const std::array<AcceleratorKey, N>& keys) {
    std::array<wxAcceleratorEntry, N> entries;
    for (std::size_t i = 0; i < N; ++i) {
        entries[i].Set(keys[i].flags, keys[i].keyCode, WxId(keys[i].commandId));
    }
    return wxAcceleratorTable(static_cast<int>(N), entries.data());
}

// The core's current mode; nothing when the core cannot tell.
std::optional<sUIMODE_STRUCTURE> CurrentMode() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    // The position must lie within the list: with three modes, 0 to 2 are accepted, while -1 and 3
    // give nothing, as does a failed query.
    if (!KI_UiModes::GetUiModes(modes, position) || position < 0 ||
        static_cast<std::size_t>(position) >= modes.size()) {
        return std::nullopt;
    }
    return modes[static_cast<std::size_t>(position)];
}

} // namespace

// ---- GUIMode --------------------------------------------------------------------------------

GUIMode::~GUIMode() = default;

// The fallback for a mode id the factory does not know. Its labels are in the code, so this menu
// needs no text table.
std::unique_ptr<wxMenuBar> GUIMode::CreateMenu() {
    auto bar = std::make_unique<wxMenuBar>();
    bar->Append(LabelledMenu(kBaseFile), "&File");
    bar->Append(LabelledMenu(kBaseTools), "&Tools");
    bar->Append(LabelledMenu(kBaseHelp), "&Help");
    return bar;
}

// The modes with translated menus pass their lists through here. The texts 1, 7 and 16 are the
// titles of the three menus, and the bar takes ownership of each menu.
std::unique_ptr<wxMenuBar> GUIMode::BuildMenu(const ModeMenus& menus) {
    auto bar = std::make_unique<wxMenuBar>();
    bar->Append(TextMenu(menus.file), InterfaceText(1));
    bar->Append(TextMenu(menus.tools), InterfaceText(7));
    bar->Append(TextMenu(menus.help), InterfaceText(16));
    return bar;
}

void GUIMode::CreateToolBar(wxFrame& frame, VeskToolBar*& toolBar) {
    // The pointer is the caller's own, so a bar made by one mode is found and reused by the next.
    // Its pictures are therefore set only once.
    if (toolBar == nullptr) {
        // Nothing addresses the bar by its id, so it takes any.
        toolBar = new VeskToolBar(&frame, wxID_ANY, wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP);
        toolBar->SetBitmaps(kNormalButtonImages, kDisabledButtonImages, kButtonImageSide,
                            kButtonImageSide, kButtonTransparent);
        frame.SetToolBar(toolBar);
    }
    // The bar outlives modes, so every mode puts back the buttons another one hid.
    toolBar->LoadButtons(kToolBarButtons);
    // Hiding must come after LoadButtons, which restores the full set. In write mode this deletes
    // the tool of 32773, wx id 10002.
    for (std::uint32_t hidden : HiddenButtons()) {
        toolBar->DeleteTool(WxId(hidden));
    }
    for (std::uint32_t commandId : kToolBarButtons) {
        // Skips the separators and the buttons deleted just above, which have no tool left to
        // carry a tip.
        if (commandId != 0 && toolBar->FindById(WxId(commandId)) != nullptr) {
            toolBar->SetToolShortHelp(WxId(commandId), ToolTipText(commandId));
        }
    }
    toolBar->Show();
    frame.Layout();
}

std::vector<std::uint32_t> GUIMode::HiddenButtons() const {
    return {};
}

void GUIMode::CreateStatusBar(wxFrame& frame, VeskStatusBar*& statusBar, KI_OrvProg& facade) {
    // Create may give no bar; the pointer then stays null and the next call tries again.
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

std::unique_ptr<LayoutManager> GUIMode::CreateLayout(Surface& view, InfoPane& info) {
    auto layout = std::make_unique<TableLayout>(view, info);
    // A mode without a tint sets no background picture at all, because picture and tint are handed
    // over together.
    if (const std::optional<std::uint32_t> tint = BackgroundTint()) {
        view.SetBackground(kViewBackground, *tint);
    }
    return layout;
}

std::optional<std::uint32_t> GUIMode::BackgroundTint() const {
    return std::nullopt;
}

wxString GUIMode::GetModeName() {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentMode();
    if (!mode) {
        return wxString();
    }
    // ISO 8859-1 gives each byte exactly one character, so a name with bytes above 127 converts
    // without failing. The text is copied before the mode goes out of scope.
    return wxString(mode->name.data(), wxConvISO8859_1, mode->name.size());
}

bool GUIMode::LocksSplitter() {
    return false;
}

// ---- the tables' font and colours ----------------------------------------------------------

namespace {

constexpr const char* kTableFace = "Verdana";
constexpr int kTableFacePoints = 10;
constexpr int kFallbackPoints = 8;

} // namespace

// Supplies the lookup in the installed fonts; the choice itself is made in ChooseTableFont, which
// can be given another lookup.
void GUIMode::CreateTableFont(wxFont& font) {
    font = ChooseTableFont([](const wxString& face) {
        return wxFontEnumerator::IsValidFacename(face);
    });
}

// With Verdana present the font is Verdana at 10 points. Otherwise it is 8 points of the swiss
// family, and wx picks the face.
wxFont GUIMode::ChooseTableFont(const std::function<bool(const wxString&)>& faceExists) {
    if (faceExists(kTableFace)) {
        return wxFont(wxFontInfo(kTableFacePoints).FaceName(kTableFace));
    }
    return wxFont(wxFontInfo(kFallbackPoints).Family(wxFONTFAMILY_SWISS));
}

std::uint32_t GUIMode::GetOutOfLimitsColour() {
    return 0x5050FF;
}

std::uint32_t GUIMode::GetGridColour() {
    return 0xB2B2B2;
}

std::uint32_t GUIMode::GetTitleTextColour() {
    return 0xFFFFFF;
}

// All three colours are set in every case. Only the title depends on the mode, and id 0 is used
// when the core cannot tell it.
void GUIMode::GetTableColours(std::uint32_t& value, std::uint32_t& title, std::uint32_t& name) {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentMode();
    value = 0xFFFFFF;
    title = GetTitleColourOfMode(mode ? mode->mode : 0);
    name = 0xF5F5F5;
}

std::uint32_t GUIMode::GetTitleColourOfMode(std::int32_t modeId) {
    switch (modeId) {
    case UIMODE_ENGINEERING:
        return 0x663399;
    case UIMODE_ADVANCED:
        return 0x008C4A;
    case UIMODE_STANDARD:
        return 0x955000;
    case UIMODE_WRITE:
        return 0x0088FF;
    // Lite mode has no case of its own and shares this colour with unknown ids.
    default:
        return 0x808000;
    }
}

std::uint32_t GUIMode::GetChangedColour() {
    return 0xF0CAA6;
}

std::uint32_t GUIMode::GetReadOnlyColour() {
    return 0xEBEBEB;
}

// Red is in the lowest byte, the reverse of the usual web notation: 0x5050FF gives red 255, green
// 80 and blue 80, and 0x0088FF gives red 255, green 136 and blue 0.
wxColour ColourFromColorRef(std::uint32_t colorRef) {
    return wxColour(static_cast<unsigned char>(colorRef & 0xFF),
                    static_cast<unsigned char>((colorRef >> 8) & 0xFF),
                    static_cast<unsigned char>((colorRef >> 16) & 0xFF));
}

// ---- the modes ------------------------------------------------------------------------------

std::unique_ptr<wxMenuBar> ModeStandardMenus::CreateMenu() {
    return BuildMenu(StandardMenus());
}

std::unique_ptr<wxMenuBar> ModeEngineering::CreateMenu() {
    ModeMenus menus = StandardMenus();
    // The standard file menu with the commands 57603 and 32801 added. The list is written out in
    // full, so a change to StandardFile does not reach this mode.
    menus.file = {{167, 57600}, {2, 57601},  {3, 57603}, {4, 32772}, {139, 32801},
                  kSeparator,   {5, 32798},  kSeparator, {6, 32771}};
    // Adding and removing a module come last before the options.
    const auto options = menus.tools.end() - 2;
    // The iterator points at the separator before the options, so the two items join the group of
    // 32803 and 32807 above it.
    menus.tools.insert(options, {{138, 32800}, {140, 32802}});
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
    // Works on this mode's own copy of the lists. The diagnose command stays in the same group, so
    // the separators around it still have an item between them.
    Remove(menus.tools, 32779);
    return BuildMenu(menus);
}

std::optional<std::uint32_t> ModeLite::BackgroundTint() const {
    return 0xCDC5A3;
}

std::unique_ptr<wxMenuBar> ModeWrite::CreateMenu() {
    // The file and tools lists are this mode's own, so additions to the standard ones do not
    // appear here; only the help menu is shared. There is no read command 32773.
    return BuildMenu({{{2, 57601}, {4, 32772}, kSeparator, {5, 32798}, kSeparator, {6, 32771}},
                      {{9, 32774},
                       kSeparator,
                       {10, 32775},
                       {11, 32779},
                       kSeparator,
                       {116, 32789},
                       kSeparator,
                       {14, 32778}},
                      StandardHelp()});
}

wxAcceleratorTable ModeWrite::LoadAccelerators() {
    return AcceleratorTable(kWriteAccelerators);
}

std::optional<std::uint32_t> ModeWrite::BackgroundTint() const {
    return 0xDAE0E3;
}

std::vector<std::uint32_t> ModeWrite::HiddenButtons() const {
    // CreateToolBar deletes this button after loading the full set, and the next mode's call
    // brings it back.
    return {kReadCommand};
}

// ---- GUIModeFactory -------------------------------------------------------------------------

std::unique_ptr<GUIMode> GUIModeFactory::Create() {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentMode();
    // When the core cannot tell the mode, id 0 is passed on, so choosing the class stays in one
    // place.
    return CreateFor(mode ? mode->mode : 0);
}

// A new mode needs a case here and, for a title colour of its own, one in GetTitleColourOfMode as
// well.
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
        // An unknown id still gives a usable window: English menus, the full set of shortcuts,
        // every tool-bar button and no background tint.
        return std::make_unique<GUIMode>();
    }
}
