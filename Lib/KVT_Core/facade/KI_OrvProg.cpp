/*
 * Holds the current program and puts file, controller and table work on top of the comms manager.
 * Opening fills a separate program and swaps it in on success, while a controller read installs an
 * empty program first and lets the base class fill it. m_program and m_fileInfo change together,
 * because saving passes the remembered file information on to the file it writes. The table
 * methods walk module, root group, group and item, following public links on the way, and hand out
 * plain pointers into the current program, so callers must fetch them again after the program is
 * replaced.
 */
#include "facade/KI_OrvProg.h"

#include "facade/KI_CommsNotification.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "program/KP_FileTransfer.h"
#include "program/KP_Program.h"
#include "program/KP_ProgramIO.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileInfo.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kLogSource = "Lib/KVT_Core/KI_OrvProg";

// The item a group or row names by the child ID, a public link followed; null for none.
KM_ItemABC* ResolveChild(const KM_ItemABC& owner, std::uint16_t childId) {
    KM_ItemABC* item = owner.GetPointerToItem(childId);
    if (item != nullptr && item->GetItemType() == ITEM_TYPE_PUBLIC_LINK) {
        // The link is resolved through its own parent, not through the owner, so callers get the
        // item behind the link and can test its type directly.
        item = item->GetParent()->ResolvePublicLink(static_cast<const KM_PublicLink*>(item));
    }
    return item;
}

// A child ID that names no item leaves a null in the list, so positions match the owner's child
// indexes and callers must expect nulls.
std::vector<KM_ItemABC*> ResolvedChildren(const KM_ItemWithListABC& owner) {
    std::vector<KM_ItemABC*> children;
    for (int index = 0; index < owner.GetNumChildren(); ++index) {
        children.push_back(ResolveChild(owner, owner.GetChild(index)));
    }
    return children;
}

bool IsParamDisplay(const KM_ItemABC* item) {
    // This relies on the parameter display types being numbered without gaps between the two
    // bounds; a display type placed outside them would be left out of every table.
    return item->GetItemType() >= ITEM_TYPE_DISPLAY_FIRST &&
           item->GetItemType() <= ITEM_TYPE_DISPLAY_LAST;
}

bool GivesTableRow(const KM_ItemABC* item) {
    return item->GetItemType() == ITEM_TYPE_DISPLAY_ROW || IsParamDisplay(item);
}

// The label a display placed directly in a group keeps beside it, when that item exists.
KM_ItemABC* CompanionOf(const KM_ItemABC* display) {
    // The cast is unchecked, so call this only for an item that IsParamDisplay accepted. A
    // companion ID of 0 means the display has no label.
    const auto* paramDisplay = static_cast<const KM_ParamDisplayABC*>(display);
    const std::uint16_t companionId = paramDisplay->GetTextDisplayItemID();
    return companionId == 0 ? nullptr : display->GetPointerToItem(companionId);
}

// A display row's places, each display taking the row's description; false when a child of the
// row is no parameter display.
bool AppendRowDisplays(const KM_ItemWithListABC& row, std::vector<KM_ParamDisplayABC*>& places) {
    for (KM_ItemABC* child : ResolvedChildren(row)) {
        KM_ParamDisplayABC* display = nullptr;
        if (!KM_ParamDisplayABC::SafeCast(child, display)) {
            // The displays appended so far stay in the vector; the caller gives up the whole table
            // then.
            return false;
        }
        // This changes the display item in the program itself, although the table is laid out by a
        // const method.
        display->SetDescriptionId(row.GetDescriptionId());
        places.push_back(display);
    }
    return true;
}

void AppendSingleDisplay(KM_ItemABC* item, std::vector<KM_ParamDisplayABC*>& places) {
    if (KM_ItemABC* companion = CompanionOf(item)) {
        KM_ParamDisplayABC* companionDisplay = nullptr;
        KM_ParamDisplayABC::SafeCast(companion, companionDisplay);
        // The label goes in first, so it takes the column to the left of its display.
        places.push_back(companionDisplay);
    }
    places.push_back(static_cast<KM_ParamDisplayABC*>(item));
}

bool FolderOfPathExists(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path, so the current directory is tested instead.
    if (folder.empty()) {
        folder = ".";
    }
    // With an error code the test does not throw; a folder that cannot be examined counts as
    // missing.
    std::error_code error;
    const bool exists = std::filesystem::exists(folder, error);
    return exists && !error;
}

TRANSFER_CLASS ClassOf(bool diagnostics) {
    return diagnostics ? TRANSFER_CLASS_DIAG : TRANSFER_CLASS_PROG;
}

} // namespace

KI_OrvProg::KI_OrvProg() = default;

KI_OrvProg::KI_OrvProg(std::shared_ptr<KS_LogonSource> logonSource)
    : KP_CommsManager(std::move(logonSource)) {}

// The members go before the base, so the program is released before the comms thread stops.
KI_OrvProg::~KI_OrvProg() = default;

void KI_OrvProg::ResetProgram() {
    m_program = std::make_shared<KP_Program>();
    m_fileInfo = FILE_INFO_DATA{};
}

bool KI_OrvProg::HasProgLoaded() const {
    // A freshly reset program is not null but has no modules, so it does not count as loaded.
    return m_program != nullptr && m_program->NumModules() > 0;
}

bool KI_OrvProg::IsChanged() const {
    return m_program != nullptr && m_program->IsChanged();
}

bool KI_OrvProg::GetProgramName(std::string& name) const {
    if (m_program == nullptr) {
        return false;
    }
    m_program->GetName(name);
    return true;
}

bool KI_OrvProg::IsStandardProgram() const {
    return m_program != nullptr && m_program->IsStandard();
}

bool KI_OrvProg::IsTemplateProgram() const {
    return m_program != nullptr && m_program->IsTemplate();
}

int KI_OrvProg::NumProgramModules() const {
    return m_program == nullptr ? 0 : m_program->NumModules();
}

bool KI_OrvProg::GetModuleVersionAndType(std::uint16_t moduleId, std::uint16_t& version,
                                         std::uint16_t& type) const {
    KM_Module* module = nullptr;
    if (m_program == nullptr || !m_program->GetModulePtrByModID(moduleId, &module)) {
        return false;
    }
    version = module->GetVersion();
    type = module->GetType();
    return true;
}

void KI_OrvProg::OnCommsNotification(const KI_CommsNotification& notification) {
    // The raw parameter is passed on, not Number(): for the log-on Number() gives the count of
    // modules, while the comms manager needs the address of the map.
    OnCommsMessage(notification.Code(), static_cast<long>(notification.m_lParam));
}

bool KI_OrvProg::IsViewChange() {
    std::vector<KM_DisplayGroup*> groups;
    // The result is not needed: without a program the vector stays empty and no change is
    // reported. Only the program groups are looked at, not the diagnostic ones.
    GetDisplayGroups(groups, false);
    bool changed = false;
    for (const KM_DisplayGroup* group : groups) {
        for (KM_ItemABC* item : ResolvedChildren(*group)) {
            if (item == nullptr) {
                continue;
            }
            const bool visible = item->CanView();
            // The loop goes on after the first difference, so that every item's visibility is
            // remembered. Stopping early would make the next call report the remaining changes as
            // new ones.
            if (visible != item->GetLastVisibility()) {
                item->SetLastVisibility(visible);
                changed = true;
            }
        }
    }
    return changed;
}

// The program's own mark goes too: a conversion sets it, and a program whose marks were all
// forgotten must not ask to be saved.
void KI_OrvProg::ClearChangeIndicators() {
    if (m_program != nullptr) {
        m_program->ClearParamFlags(0, true);
        m_program->SetChanged(false);
    }
}

bool KI_OrvProg::Open(const char* path) {
    return OpenProgramOrDiag(path, false);
}

bool KI_OrvProg::OpenDiagnostic(const char* path) {
    return OpenProgramOrDiag(path, true);
}

// The file is read into a program of its own: the program the user has open, and the file it
// belongs to, stay current until the whole file has been read, so a failed open can never leave
// a half-read program to be saved over that file.
bool KI_OrvProg::OpenProgramOrDiag(const char* path, bool diagnostics) {
    // A null path becomes an empty one, since a std::string must not be built from null.
    const std::string pathText = path != nullptr ? path : "";
    ClearLastError();
    LogMsg(KS_LogType::U, "KI_OrvProg::LoadProgramFromFile(%s)\n", pathText.c_str());
    KP_ErrorInfoScope scope("KI_OrvProg::OpenProgramOrDiag");
    scope.AddText("File:", pathText);

    auto program = std::make_shared<KP_Program>();
    FILE_INFO_DATA header{};
    if (!ReadProgramFile(pathText, ClassOf(diagnostics), *program, header)) {
        return false;
    }

    // Program and header are replaced together, after the last step that can fail, so a later save
    // never pairs one file's header with another file's program.
    m_program = std::move(program);
    m_fileInfo = header;
    LogMsg(KS_LogType::U, "KI_OrvProg::LoadProgramFromFile - Succeeded\n");
    m_program->SetChanged(false);
    LogMsg(KS_LogType::U, "KI_OrvProg::LoadProgramFromFile - About to return TRUE;\n");
    // Called for its side effect: it records the visibilities of the new program, so that the next
    // real check compares against them and not against the items' initial state.
    IsViewChange();
    scope.SetSuccess();
    return true;
}

bool KI_OrvProg::ReadProgramFile(const std::string& path, TRANSFER_CLASS transferClass,
                                 KP_Program& program, FILE_INFO_DATA& header) {
    KS_FileInfo file;
    file.SetFile(path);
    if (!file.OpenForRead()) {
        return FALSEerror(eERROR_OPEN_FILE);
    }
    KP_FileTransfer target;
    target.SetInputFile(&file);
    target.StartTransfer(KS_TransferIF::eInput);
    const bool opened = KP_ProgramIO::OpenProgram(&target, &file, &program, transferClass);
    // The transfer is ended and the file closed whether or not the program could be read; the
    // result is kept in a variable for that reason.
    target.EndTransfer();
    if (opened) {
        // The header is taken while the file is still open, and only after a complete read, so a
        // failure leaves the caller's record alone.
        file.GetFileInfo(header);
    }
    file.CloseFile();
    return opened || FALSEerror(eERROR_OPEN_FILE);
}

bool KI_OrvProg::Save(const char* path) {
    return m_program != nullptr && SaveProgramOrDiag(path, false);
}

bool KI_OrvProg::SaveDiagnostic(const char* path) {
    return m_program != nullptr && SaveProgramOrDiag(path, true);
}

// The change marks say what the file on disk lacks: they are cleared only once the tree is
// written and the file saved into its path, so a failed save still shows the changes and still
// asks on exit.
bool KI_OrvProg::SaveProgramOrDiag(const char* path, bool diagnostics) {
    const std::string pathText = path != nullptr ? path : "";
    KP_ErrorInfoScope scope("KI_OrvProg::SaveProgramOrDiag");
    scope.AddText("File:", pathText);
    // A missing folder is refused here, before the output file is opened.
    if (!FolderOfPathExists(pathText)) {
        return FALSEerror(eERROR_SAVE_READ_ONLY);
    }
    LogMsg(KS_LogType::U, "KI_OrvProg::SaveProgramToFile(%s)\n", pathText.c_str());
    ClearLastError();

    KS_FileInfo file;
    file.SetFile(pathText);
    // Only a program that came from a file has a file type here; otherwise the new file keeps the
    // information KS_FileInfo starts with.
    if (m_fileInfo.FileType != KVT_FILE_NONE) {
        file.SetFileInfo(m_fileInfo);
    }
    KP_FileTransfer target;
    bool saved = file.OpenForWrite();
    if (saved) {
        target.SetOutputFile(&file);
        target.StartTransfer(KS_TransferIF::eOutput);
        saved =
            KP_ProgramIO::SaveProgram(&target, m_program.get(), ClassOf(diagnostics), true, false);
        if (!saved) {
            LogMsg(KS_LogType::E, "KI_OrvProg::SaveProgram - Save Program Failed\n");
        }
    }
    // Ending the transfer counts as part of writing: if it fails, the save fails even though the
    // program was written. It is not called after a failed save.
    const bool written = saved && target.EndTransfer();
    // Kept as a statement of its own so that the file is closed after a failure too; joined to the
    // line above with && it would be skipped.
    const bool closed = file.CloseFile();
    if (!written || !closed) {
        return FALSEerror(eERROR_SAVE_READ_ONLY);
    }
    m_program->ClearParamFlags(0, true);
    m_program->SetChanged(false);
    scope.SetSuccess();
    return true;
}

bool KI_OrvProg::Read(TRANSFER_CLASS transferClass) {
    m_program = std::make_shared<KP_Program>();
    // The old file information goes with the old program, because the one read from the controller
    // does not belong to that file.
    m_fileInfo = FILE_INFO_DATA{};
    return KP_CommsManager::Read(m_program, transferClass);
}

bool KI_OrvProg::Write(bool powerCycle) {
    return m_program != nullptr && KP_CommsManager::Write(m_program.get(), powerCycle);
}

bool KI_OrvProg::PostWrite(bool powerCycle) {
    return m_program != nullptr && KP_CommsManager::PostWrite(m_program.get(), powerCycle);
}

bool KI_OrvProg::GetDisplayGroups(std::vector<KM_DisplayGroup*>& groups, bool diagnostics) const {
    groups.clear();
    std::list<std::uint16_t> moduleIds;
    // This also covers the missing program, so m_program can be used below without another check.
    if (!GetSortedModIDList(moduleIds)) {
        return false;
    }
    const char* rootName = diagnostics ? kRootDiagDisplayGroup : kRootDisplayGroup;
    for (const std::uint16_t moduleId : moduleIds) {
        KM_Module* module = nullptr;
        if (!m_program->GetModulePtrByModID(moduleId, &module)) {
            return false;
        }
        KM_DisplayGroup* root = nullptr;
        // A module whose root group is missing or empty is passed over entirely, so its header
        // never stands in the list without a group item to look for. For two modules with groups
        // a, b and c the list reads header 1, a, b, header 2, c.
        if (!KM_DisplayGroup::SafeCast(module->FindPublicItem(rootName), root) ||
            root->GetNumChildren() == 0) {
            continue;
        }
        groups.push_back(module->GetModuleHeader());
        for (KM_ItemABC* child : ResolvedChildren(*root)) {
            KM_DisplayGroup* group = nullptr;
            // Children of the root that are not display groups are dropped without failing the
            // call.
            if (KM_DisplayGroup::SafeCast(child, group)) {
                groups.push_back(group);
            }
        }
    }
    return !groups.empty();
}

// Only a visible display row or parameter display gives a table row; anything else placed in a
// group (a nested group, say) adds no places, so it must not add a row either.
bool KI_OrvProg::GetDisplayParams(KM_DisplayGroup* group,
                                  std::vector<KM_ParamDisplayABC*>& displays, int& rows,
                                  int& columns) const {
    if (group == nullptr || m_program == nullptr) {
        return false;
    }
    // From here on the caller's vector is overwritten, even if the call then fails; rows and
    // columns are set only once all the places are laid out.
    displays.clear();
    int tableRows = 0;
    int tableColumns = 1;
    std::vector<KM_ItemABC*> visibleRows;
    // The first pass finds the width and the visible rows, and the second fills the places, since
    // no row can be padded before the widest one is known. With a row of three displays and a
    // single display with a label, the table has 2 rows and 3 columns: the second row holds label,
    // display, null, and the vector ends with 6 places.
    for (KM_ItemABC* child : ResolvedChildren(*group)) {
        if (child == nullptr) {
            continue;
        }
        const bool visible = child->CanView();
        if (child->GetItemType() == ITEM_TYPE_DISPLAY_ROW) {
            const auto* row = static_cast<const KM_ItemWithListABC*>(child);
            // Visibility is not asked here, so a hidden row still widens the table; the column
            // count does not jump when the row appears or disappears.
            tableColumns = std::max(tableColumns, row->GetNumChildren());
        } else if (IsParamDisplay(child) && visible && CompanionOf(child) != nullptr) {
            tableColumns = std::max(tableColumns, 2);
        }
        if (visible && GivesTableRow(child)) {
            ++tableRows;
            visibleRows.push_back(child);
        }
    }
    for (KM_ItemABC* child : visibleRows) {
        const std::size_t rowStart = displays.size();
        if (child->GetItemType() == ITEM_TYPE_DISPLAY_ROW) {
            if (!AppendRowDisplays(*static_cast<KM_ItemWithListABC*>(child), displays)) {
                return false;
            }
        } else {
            AppendSingleDisplay(child, displays);
        }
        // Pads the row with nulls up to the full width. It never cuts anything off, because the
        // first pass counted each row's children and each visible label.
        displays.resize(rowStart + static_cast<std::size_t>(tableColumns), nullptr);
    }
    rows = tableRows;
    columns = tableColumns;
    // Place r, c of the table is at r * columns + c, which holds only if the vector is exactly
    // rows times columns long.
    return rows != 0 && columns != 0 &&
           displays.size() == static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

std::unique_ptr<std::string> KI_OrvProg::GetDescription(const char* publicName) const {
    // A missing program gives null, just as a missing parameter does.
    return m_program != nullptr ? m_program->GetPublicString(publicName) : nullptr;
}

bool KI_OrvProg::SetDescription(const std::string& text, const char* publicName) {
    return m_program != nullptr && m_program->SetPublicString(text, publicName);
}

std::unique_ptr<std::string> KI_OrvProg::GetLiteProgDescription() const {
    // The named getters and setters differ only in the public name they pass on; the work is done
    // in GetDescription and SetDescription.
    return GetDescription(kLiteDescription);
}
std::unique_ptr<std::string> KI_OrvProg::GetStdProgDescription() const {
    return GetDescription(kStdDescription);
}
std::unique_ptr<std::string> KI_OrvProg::GetAdvProgDescription() const {
    return GetDescription(kAdvDescription);
}
std::unique_ptr<std::string> KI_OrvProg::GetDesignerProgDescription() const {
    return GetDescription(kDesignerDescription);
}
std::unique_ptr<std::string> KI_OrvProg::GetProgramID() const {
    return GetDescription(kProgramID);
}

bool KI_OrvProg::SetLiteProgDescription(const std::string& text) {
    return SetDescription(text, kLiteDescription);
}
bool KI_OrvProg::SetStdProgDescription(const std::string& text) {
    return SetDescription(text, kStdDescription);
}
bool KI_OrvProg::SetAdvProgDescription(const std::string& text) {
    return SetDescription(text, kAdvDescription);
}
bool KI_OrvProg::SetDesignerProgDescription(const std::string& text) {
    return SetDescription(text, kDesignerDescription);
}
bool KI_OrvProg::SetProgramID(const std::string& text) {
    return SetDescription(text, kProgramID);
}

void KI_OrvProg::GetDBList(std::vector<std::string>& lines) const {
    lines.clear();
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    // The singleton is gone after the library's shutdown; the caller then gets an empty list.
    if (database == nullptr) {
        return;
    }
    for (int index = 0; index < database->NumModules(); ++index) {
        std::uint16_t moduleId = 0;
        std::string version;
        database->GetModuleID(index, moduleId);
        database->GetDatabaseVersion(moduleId, version);
        lines.push_back(GetDBName(moduleId) + "  [" + version + "]");
    }
}

std::string KI_OrvProg::GetDBName(std::uint16_t moduleId) const {
    const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    std::string name;
    // An empty name is treated like an unknown module, so the caller always gets something to
    // show.
    if (database != nullptr && database->GetModuleName(moduleId, name, nullptr) && !name.empty()) {
        return name;
    }
    // Four digits and the zero byte fit easily, as a 16-bit ID never needs more; 0xA3 gives
    // "00A3".
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(moduleId));
    return hex;
}

bool KI_OrvProg::GetSortedModIDList(std::list<std::uint16_t>& moduleIds) const {
    if (m_program == nullptr) {
        return false;
    }
    // The list is cleared only when there is a program; without one the caller's list is left as
    // it was.
    moduleIds.clear();
    const KM_Module* master = m_program->GetMaster();
    const std::uint16_t masterId = master != nullptr ? master->GetModuleID() : 0;
    if (m_program->NumModules() == 0) {
        return false;
    }
    for (int index = 0; index < m_program->NumModules(); ++index) {
        std::uint16_t moduleId = 0;
        if (!m_program->GetModuleID(index, moduleId)) {
            return false;
        }
        // The master is held back here and put in front after sorting. With modules 0x0300, 0x0100
        // and 0x0200 and 0x0200 as master, the list becomes 0x0200, 0x0100, 0x0300. The null test
        // keeps every module when there is no master, where masterId is only a placeholder 0.
        if (master == nullptr || moduleId != masterId) {
            moduleIds.push_back(moduleId);
        }
    }
    moduleIds.sort();
    moduleIds.push_front(masterId);
    return true;
}

void KI_OrvProg::LogMsg(std::uint16_t typeBits, const char* format, ...) const {
    char text[KS_Log::kBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // A text longer than the buffer is cut off, still ending in a zero byte.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The finished text is passed as an argument, not as the format, so a percent sign in a file
    // path is not read as a conversion.
    KS_LOG_MSG(kLogSource, typeBits, "%s", text);
}
