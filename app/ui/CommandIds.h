// The program's command and window ids (menu commands 32771-32807, the frame's standard commands
// 57600-57607, plug-in commands 0xB000-0xBFFF, windows 0xE801, 0xE900 and 0xFFFF) are all above
// the ids wx accepts (below 32767). This one table maps each to a wx id and back; logs and tests
// speak the program's ids, only wx calls see the mapped ones.
#pragma once

#include <cstdint>
#include <optional>

namespace command_ids {

// The menu and tool-bar commands.
inline constexpr std::uint32_t kExit = 32771;
inline constexpr std::uint32_t kSaveAs = 32772;
inline constexpr std::uint32_t kRead = 32773;
inline constexpr std::uint32_t kWrite = 32774;
inline constexpr std::uint32_t kDiagnose = 32775;
inline constexpr std::uint32_t kAbout = 32776;
inline constexpr std::uint32_t kContents = 32777;
inline constexpr std::uint32_t kOptions = 32778;
inline constexpr std::uint32_t kEraseHistory = 32779;
inline constexpr std::uint32_t kChangeModuleVersion = 32780;
inline constexpr std::uint32_t kChangeModuleType = 32781;
inline constexpr std::uint32_t kProgramDescription = 32787;
inline constexpr std::uint32_t kCheckWebUpdates = 32788;
inline constexpr std::uint32_t kFindParameter = 32789;
inline constexpr std::uint32_t kPrint = 32798;
inline constexpr std::uint32_t kAddModule = 32800;
inline constexpr std::uint32_t kClose = 32801;
inline constexpr std::uint32_t kRemoveModule = 32802;
inline constexpr std::uint32_t kProgramUpgrade = 32803;
inline constexpr std::uint32_t kAddRemoveZema = 32807;
inline constexpr std::uint32_t kFirstMenuCommand = kExit;
inline constexpr std::uint32_t kLastMenuCommand = kAddRemoveZema;

// The frame's standard commands; the print preview has an accelerator but no command.
inline constexpr std::uint32_t kNew = 57600;
inline constexpr std::uint32_t kOpen = 57601;
inline constexpr std::uint32_t kSave = 57603;
inline constexpr std::uint32_t kPrintPreview = 57607;

// The commands the plug-ins' menu items are given, first to last.
inline constexpr std::uint32_t kFirstPlugInCommand = 0xB000;
inline constexpr std::uint32_t kLastPlugInCommand = 0xBFFF;

// The frame's windows.
inline constexpr std::uint32_t kStatusBar = 0xE801;
inline constexpr std::uint32_t kFirstPane = 0xE900;
inline constexpr std::uint32_t kUnaddressed = 0xFFFF;

// The wx id of a command or window id; nothing for an id the program does not have.
std::optional<int> WxIdOf(std::uint32_t commandId);

// The command or window id of a wx id from the table; nothing for any other wx id.
std::optional<std::uint32_t> CommandIdOf(int wxId);

} // namespace command_ids
