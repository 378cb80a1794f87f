// Writes the controller link's traffic to the comms log (one line per event) and the port log
// (the raw stream with direction marks).
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <string_view>

namespace KS_CommsTrace {

// A comms-log line: the tick, a blank, the tag, a blank, the value in apostrophes, a line feed.
// Both texts are written as they are, never read as a format.
KVT_CORE_API void Line(std::string_view tag, std::string_view value);
// One byte that went over the serial line, in both logs.
KVT_CORE_API void Byte(bool transmitted, std::uint8_t byte);
// The port log starts again as if the last byte had been received (as it does at load).
KVT_CORE_API void RestartPortLog();

} // namespace KS_CommsTrace
