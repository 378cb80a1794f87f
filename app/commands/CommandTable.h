// The main window's commands: the rule that enables each, and what each runs. The frame asks the
// table for every menu item and tool-bar button and hands it every command; a command that has no
// handler yet stays disabled.
#pragma once

#include "commands/DocumentInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// What the enable rules look at.
struct CommandState {
    // The facade holds a program with at least one module.
    bool loaded = false;
    eDOCKIND kind = eDocNone;
    bool canRead = false;
    bool canDiag = false;
    bool updateCheckRunning = false;
};

enum class EnableRule {
    Always,
    Loaded,
    // Loaded and a program (kind 0).
    LoadedProgram,
    // Loaded, a program, and a system that can be read.
    ProgramToWrite,
    CanRead,
    CanDiag,
    NoUpdateCheck,
};

// One command, or a range of commands under one rule (the plug-ins).
struct CommandRow {
    std::uint32_t first;
    std::uint32_t last;
    EnableRule rule;
};

bool RuleHolds(EnableRule rule, const CommandState& state);

class CommandTable {
public:
    using Handler = std::function<void()>;

    // Every command of the window, in menu order.
    static const std::vector<CommandRow>& Rows();

    // False for an id that is no command of the table.
    bool SetHandler(std::uint32_t id, Handler handler);
    // Nothing for an id the table does not have; else whether it has a handler and its rule
    // holds.
    std::optional<bool> IsEnabled(std::uint32_t id, const CommandState& state) const;
    // Runs the command when it is enabled (an accelerator reaches the window even while the menu
    // item is greyed); false when nothing ran.
    bool Run(std::uint32_t id, const CommandState& state) const;

private:
    static const CommandRow* RowOf(std::uint32_t id);

    std::map<std::uint32_t, Handler> m_handlers;
};
