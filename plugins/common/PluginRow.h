// What makes one plug-in different from the others: its name, whether it runs in the first GUI
// mode only, which connected modules it accepts, and its procedure. The four exported functions
// are the same for every plug-in and are made from the row by ORVANE_PLUGIN_EXPORTS.
#pragma once

#include "common/plugin_api.h"

#include <cstdint>
#include <vector>

struct PluginContext;

struct PluginRow {
    const char* displayName;                     // GetName's text, captions of boxes
    bool checksMode;                             // PreExecute answers 2 for mode index != 0
    std::vector<std::uint16_t> acceptedIds;      // empty: any module
    std::vector<std::uint16_t> acceptedVersions; // empty: any version
    void (*procedure)(PluginContext& context);   // runs after ConnectController succeeded
};

// GetName of the row into the host's buffer of O6P_NAME_BUFFER_SIZE bytes: at most 39
// characters, byte 39 zero, the bytes after it untouched; the length copied.
int PluginGetName(const PluginRow& row, char* buffer);

// The row the exports were made from, under a name the library's symbol table keeps though the
// version script exports it not: the contract tests read the row out of the loaded library to
// hold the exports to it.
extern "C" const PluginRow* const orvane_plugin_row;

// In exactly one .cpp of the plug-in, at namespace scope: defines Validate, GetName, PreExecute
// and Execute from the row (an object of type const PluginRow).
#define ORVANE_PLUGIN_EXPORTS(row)                                                                 \
    extern "C" const PluginRow* const orvane_plugin_row = &(row);                                  \
    extern "C" O6P_EXPORT int Validate(void) {                                                     \
        return O6P_INTERFACE_VERSION;                                                              \
    }                                                                                              \
    extern "C" O6P_EXPORT int GetName(char* buffer) {                                              \
        return PluginGetName((row), buffer);                                                       \
    }                                                                                              \
    extern "C" O6P_EXPORT int PreExecute(int32_t reserved, int32_t modeIndex, int32_t major,       \
                                         int32_t minor, int64_t seconds, const char* port) {       \
        (void)reserved;                                                                            \
        (void)seconds;                                                                             \
        return PluginState::Instance().PreExecute((row), modeIndex, major, minor, port);           \
    }                                                                                              \
    extern "C" O6P_EXPORT void Execute(void) {                                                     \
        PluginState::Instance().Execute(row);                                                      \
    }                                                                                              \
    static_assert(true, "ends the macro with a semicolon")
