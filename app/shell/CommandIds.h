// The program's command and window ids (menu commands 32771-32807, the frame's standard commands
// 57600-57607, plug-in commands 0xB000-0xBFFF, windows 0xE801, 0xE900 and 0xFFFF) are all above
// the ids wx accepts (below 32767). This one table maps each to a wx id and back; logs and tests
// speak the program's ids, only wx calls see the mapped ones.
#pragma once

#include <cstdint>
#include <optional>

namespace command_ids {

// The wx id of a command or window id; nothing for an id the program does not have.
std::optional<int> WxIdOf(std::uint32_t commandId);

// The command or window id of a wx id from the table; nothing for any other wx id.
std::optional<std::uint32_t> CommandIdOf(int wxId);

} // namespace command_ids
