// The tint of the program view's background picture, on 24-bit pixels as wxImage holds them
// (red, green, blue bytes): white stays white, black becomes the tint, everything between is
// mixed towards the tint.
#pragma once

#include <cstddef>
#include <cstdint>

namespace background_tint {

// One channel c mixed with the tint's channel t.
std::uint8_t TintChannel(std::uint8_t c, std::uint8_t t);

// Tints count pixels of red, green, blue bytes in place. The tint is a colour reference as the
// GUI modes give it: red in the low byte, green in the second, blue in the third.
void TintRgbPixels(std::uint8_t* pixels, std::size_t count, std::uint32_t tint);

} // namespace background_tint
