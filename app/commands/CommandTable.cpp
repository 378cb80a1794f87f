/*
 * Decides which commands may run and runs them. A static table ties an id or a range of ids to an
 * enable rule, and a per-object map holds the handlers. A command is enabled only when its id has
 * a row, a non-empty handler is set and the rule holds for the state passed in. Running repeats
 * that check, so a handler must be set first.
 */
#include "commands/CommandTable.h"

#include "ui/CommandIds.h"

namespace ids = command_ids;

bool RuleHolds(EnableRule rule, const CommandState& state) {
    switch (rule) {
    case EnableRule::Always:
        return true;
    case EnableRule::Loaded:
        return state.loaded;
    case EnableRule::LoadedProgram:
        return state.loaded && state.kind == eDocProgram;
    case EnableRule::ProgramToWrite:
        return state.loaded && state.kind == eDocProgram && state.canRead;
    case EnableRule::CanRead:
        return state.canRead;
    case EnableRule::CanDiag:
        return state.canDiag;
    case EnableRule::NoUpdateCheck:
        return !state.updateCheckRunning;
    }
    // A rule value that matches no case leaves the command disabled.
    return false;
}

const std::vector<CommandRow>& CommandTable::Rows() {
    // Built once on the first call and constant afterwards, so the row pointers handed out by
    // RowOf stay valid.
    static const std::vector<CommandRow> rows{
        {ids::kNew, ids::kNew, EnableRule::Always},
        {ids::kOpen, ids::kOpen, EnableRule::Always},
        {ids::kSave, ids::kSave, EnableRule::Loaded},
        {ids::kSaveAs, ids::kSaveAs, EnableRule::Loaded},
        {ids::kClose, ids::kClose, EnableRule::Loaded},
        {ids::kPrint, ids::kPrint, EnableRule::Loaded},
        {ids::kExit, ids::kExit, EnableRule::Always},
        {ids::kRead, ids::kRead, EnableRule::CanRead},
        {ids::kWrite, ids::kWrite, EnableRule::ProgramToWrite},
        {ids::kDiagnose, ids::kDiagnose, EnableRule::CanDiag},
        {ids::kEraseHistory, ids::kEraseHistory, EnableRule::CanDiag},
        {ids::kFindParameter, ids::kFindParameter, EnableRule::Loaded},
        {ids::kProgramDescription, ids::kProgramDescription, EnableRule::LoadedProgram},
        {ids::kChangeModuleVersion, ids::kChangeModuleVersion, EnableRule::LoadedProgram},
        {ids::kChangeModuleType, ids::kChangeModuleType, EnableRule::LoadedProgram},
        {ids::kProgramUpgrade, ids::kProgramUpgrade, EnableRule::LoadedProgram},
        {ids::kAddRemoveZema, ids::kAddRemoveZema, EnableRule::LoadedProgram},
        {ids::kAddModule, ids::kAddModule, EnableRule::LoadedProgram},
        {ids::kRemoveModule, ids::kRemoveModule, EnableRule::LoadedProgram},
        {ids::kOptions, ids::kOptions, EnableRule::Always},
        {ids::kCheckWebUpdates, ids::kCheckWebUpdates, EnableRule::NoUpdateCheck},
        {ids::kAbout, ids::kAbout, EnableRule::Always},
        {ids::kContents, ids::kContents, EnableRule::Always},
        {ids::kFirstPlugInCommand, ids::kLastPlugInCommand, EnableRule::Always},
    };
    return rows;
}

const CommandRow* CommandTable::RowOf(std::uint32_t id) {
    for (const CommandRow& row : Rows()) {
        // Both ends are inclusive: a single command has first equal to last, while the plug-in row
        // covers its whole range. If rows overlapped, the earlier one would win.
        if (id >= row.first && id <= row.last) {
            return &row;
        }
    }
    return nullptr;
}

bool CommandTable::SetHandler(std::uint32_t id, Handler handler) {
    if (RowOf(id) == nullptr) {
        return false;
    }
    // Replaces an earlier handler of the same id. Within a range, each id needs its own handler.
    m_handlers[id] = std::move(handler);
    return true;
}

// No value means the id has no row; false means a known command that is disabled now.
std::optional<bool> CommandTable::IsEnabled(std::uint32_t id, const CommandState& state) const {
    const CommandRow* row = RowOf(id);
    if (row == nullptr) {
        return std::nullopt;
    }
    const auto handler = m_handlers.find(id);
    // An empty handler can be stored, so finding the entry is not enough.
    return handler != m_handlers.end() && handler->second && RuleHolds(row->rule, state);
}

bool CommandTable::Run(std::uint32_t id, const CommandState& state) const {
    // An empty optional also differs from true, so unknown ids stop here too.
    if (IsEnabled(id, state) != true) {
        return false;
    }
    // The check above found this entry, so at() does not throw.
    m_handlers.at(id)();
    return true;
}
