/*
 * Checks the tint arithmetic, first on single channels and then on packed RGB bytes. A channel c
 * mixed with a tint t is expected to be c · (255 - t) / 255 + t, with the division cut to an
 * integer before t is added. The pixel tests apply this to rows of three bytes and fix the byte
 * order of the colour and the meaning of the count.
 */
#include "views/BackgroundTint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using background_tint::TintChannel;
using background_tint::TintRgbPixels;

TEST(BackgroundTint, MixesEachChannelTowardsTheTintWithIntegerDivision) {
    struct Case {
        int c;
        int t;
        int mixed;
    } const cases[] = {
        {255, 0x00, 255}, {255, 0xD1, 255}, {255, 0xFF, 255}, // white stays white
        {0, 0x00, 0},     {0, 0xD1, 0xD1},  {0, 0x67, 0x67},  // black becomes the tint
        {128, 0x80, 191},                                     // 128·127/255 = 63.75 → 63
        {100, 0x00, 100}, {1, 0xFE, 0xFE},
    };
    // Traced for 1 with 0xFE: 1 · 1 / 255 is 0, plus 254 gives 254. A tint of 0 leaves 100 as it
    // is, since 100 · 255 / 255 = 100.
    for (const Case& c : cases) {
        EXPECT_EQ(TintChannel(std::uint8_t(c.c), std::uint8_t(c.t)), c.mixed)
            << c.c << " with " << c.t;
    }
}

TEST(BackgroundTint, TakesRedFromTheLowByteOfTheColourReference) {
    // White, black and a grey, as red, green, blue bytes.
    std::array<std::uint8_t, 9> pixels{255, 255, 255, 0, 0, 0, 128, 128, 128};
    // The grey's red channel shows the rounding: 128 · (255 - 103) / 255 = 76.3, cut to 76, plus
    // 103 gives 179.
    TintRgbPixels(pixels.data(), 3, 0xE8B967); // red 0x67, green 0xB9, blue 0xE8
    const std::array<std::uint8_t, 9> tinted{255,
                                             255,
                                             255,
                                             0x67,
                                             0xB9,
                                             0xE8,
                                             128 * (255 - 0x67) / 255 + 0x67,
                                             128 * (255 - 0xB9) / 255 + 0xB9,
                                             128 * (255 - 0xE8) / 255 + 0xE8};
    EXPECT_EQ(pixels, tinted);
}

TEST(BackgroundTint, LeavesPixelsPastTheCountAlone) {
    std::array<std::uint8_t, 6> pixels{0, 0, 0, 0, 0, 0};
    // The count is in pixels, not bytes: 1 covers three bytes. The second pixel is black too and
    // would turn into the tint if it were touched.
    TintRgbPixels(pixels.data(), 1, 0x123456);
    EXPECT_EQ(pixels, (std::array<std::uint8_t, 6>{0x56, 0x34, 0x12, 0, 0, 0}));
}

} // namespace
