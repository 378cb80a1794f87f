/*
 * Mixes a tint into packed RGB pixels in place, channel by channel, in integer arithmetic.
 */
#include "views/BackgroundTint.h"

namespace background_tint {

std::uint8_t TintChannel(std::uint8_t c, std::uint8_t t) {
    // Cannot pass 255, as the first term is at most 255 - t: c = 128, t = 100 gives 19840 / 255 =
    // 77, plus 100 is 177.
    return static_cast<std::uint8_t>(c * (255 - t) / 255 + t);
}

void TintRgbPixels(std::uint8_t* pixels, std::size_t count, std::uint32_t tint) {
    const std::uint8_t red = tint & 0xFF;
    const std::uint8_t green = (tint >> 8) & 0xFF;
    const std::uint8_t blue = (tint >> 16) & 0xFF;
    for (std::uint8_t* pixel = pixels; pixel != pixels + 3 * count; pixel += 3) {
        pixel[0] = TintChannel(pixel[0], red);
        pixel[1] = TintChannel(pixel[1], green);
        pixel[2] = TintChannel(pixel[2], blue);
    }
}

} // namespace background_tint
