// The one line the throwaway plug-in shows: the master it found.
#pragma once

#include <cstdint>
#include <string>

namespace throwaway {

inline constexpr const char* kDisplayName = "Throwaway Greeting";

std::string Greeting(std::uint16_t module, std::uint16_t version);

} // namespace throwaway
