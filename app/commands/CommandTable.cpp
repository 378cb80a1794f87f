#include "commands/CommandTable.h"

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
    return false;
}

const std::vector<CommandRow>& CommandTable::Rows() {
    static const std::vector<CommandRow> rows{
        {57600, 57600, EnableRule::Always},         // New
        {57601, 57601, EnableRule::Always},         // Open
        {57603, 57603, EnableRule::Loaded},         // Save
        {32772, 32772, EnableRule::Loaded},         // Save As
        {32801, 32801, EnableRule::Loaded},         // Close
        {32798, 32798, EnableRule::Loaded},         // Print
        {32771, 32771, EnableRule::Always},         // Exit
        {32773, 32773, EnableRule::CanRead},        // Read from Controller
        {32774, 32774, EnableRule::ProgramToWrite}, // Write to Controller
        {32775, 32775, EnableRule::CanDiag},        // Diagnose Controller
        {32779, 32779, EnableRule::CanDiag},        // Erase Controller History
        {32789, 32789, EnableRule::Loaded},         // Find Parameter
        {32787, 32787, EnableRule::LoadedProgram},  // View Program Description Comments
        {32780, 32780, EnableRule::LoadedProgram},  // Change Module Version
        {32781, 32781, EnableRule::LoadedProgram},  // Change Module Type
        {32803, 32803, EnableRule::LoadedProgram},  // Program upgrade tool
        {32807, 32807, EnableRule::LoadedProgram},  // Add / Remove ZEMA
        {32800, 32800, EnableRule::LoadedProgram},  // Add Module
        {32802, 32802, EnableRule::LoadedProgram},  // Remove Module
        {32778, 32778, EnableRule::Always},         // Options
        {32788, 32788, EnableRule::NoUpdateCheck},  // Check Web for Updates
        {32776, 32776, EnableRule::Always},         // About
        {32777, 32777, EnableRule::Always},         // Contents
        {0xB000, 0xBFFF, EnableRule::Always},       // the plug-ins' commands
    };
    return rows;
}

const CommandRow* CommandTable::RowOf(std::uint32_t id) {
    for (const CommandRow& row : Rows()) {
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
    m_handlers[id] = std::move(handler);
    return true;
}

std::optional<bool> CommandTable::IsEnabled(std::uint32_t id, const CommandState& state) const {
    const CommandRow* row = RowOf(id);
    if (row == nullptr) {
        return std::nullopt;
    }
    const auto handler = m_handlers.find(id);
    return handler != m_handlers.end() && handler->second && RuleHolds(row->rule, state);
}

bool CommandTable::Run(std::uint32_t id, const CommandState& state) const {
    if (IsEnabled(id, state) != true) {
        return false;
    }
    m_handlers.at(id)();
    return true;
}
