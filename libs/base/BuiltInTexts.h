// The English texts the program is built with, one per interface text id from 0 to 200, shown
// when the text library has none. Each begins with "_", so a text missing from the text files
// shows on screen as an underscored text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace BuiltInTexts {

// Ids from this on have no built-in text.
inline constexpr std::uint32_t kEnd = 201;

// The built-in text of an id below kEnd. An id the table skips (18, 30 to 33, ...) gives "_",
// the text of id 0: it shows as missing like any other. Nothing for an id from kEnd on.
std::optional<std::string_view> Find(std::uint32_t id);

} // namespace BuiltInTexts
