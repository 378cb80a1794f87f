// The QV remotes the configuration knows, in the order the dialog lists them: the two fields of
// the PKE's block 7 each one needs, the type code its display takes, the further block some
// models need, and the identification line its display answers the log-on with. The simulator
// plays the display of a model from this table too, so it needs neither the core nor wx.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv_remote {

struct RemoteModel {
    const char* name;
    std::uint8_t fieldA;     // bits 5-7 of block 7's byte 13
    std::uint8_t fieldB;     // bits 0-1 of block 7's byte 10
    const char* displayCode; // null: the model's display takes no type code
    const char* extraWords;  // null: no further block; else block 9's words as text
    const char* banner;      // null: the display answers no identification line
};

// Block 9's words, as groups of four hexadecimal digits each followed by a blank.
inline constexpr const char* kWordsW1 =
    "0011 0005 06FF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF ";
inline constexpr const char* kWordsW2 =
    "0011 0001 0207 0800 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 ";

// The displays' identification lines (at most 52 characters each).
inline constexpr const char* kBanner1 = "KVT QVR COMPACT DISPLAY SW 2.10";
inline constexpr const char* kBanner2 = "KVT QVR WIDE DISPLAY SW 1.04";
inline constexpr const char* kBanner3 = "KVT QVR COLOUR DISPLAY SW 3.00";

// What opens the display's link on the line: eight printable characters.
inline constexpr const char* kDisplayLogon = "]J4#6T&A";

inline constexpr std::size_t kModelCount = 16;

inline constexpr std::array<RemoteModel, kModelCount> kRemoteModels{{
    {"QVR-10 Compact LCD", 0x00, 0x02, "000400082082df71", nullptr, kBanner1},
    {"QVR-11 Compact LCD Tilt", 0x00, 0x02, "000401082082DE71", nullptr, kBanner1},
    {"QVR-12 Compact LCD Seat", 0x00, 0x02, "000402082082DD71", nullptr, kBanner1},
    {"QVR-20 Wide LCD", 0x00, 0x02, "0004000C30C3CF2C", nullptr, kBanner2},
    {"QVR-21 Compact LCD Lights", 0x00, 0x02, "0004010C4104BDEB", nullptr, kBanner1},
    {"QVR-30 Basic Joystick", 0x00, 0x02, nullptr, nullptr, nullptr},
    {"QVR-31 Basic Joystick Lights", 0x00, 0x02, nullptr, nullptr, nullptr},
    {"QVR-32 Basic Joystick Seat", 0x00, 0x02, nullptr, kWordsW1, nullptr},
    {"QVR-40 Attendant", 0x20, 0x01, nullptr, nullptr, nullptr},
    {"QVR-41 Attendant Dual", 0x20, 0x01, nullptr, nullptr, nullptr},
    {"QVR-50 Chin Control", 0x60, 0x01, nullptr, nullptr, nullptr},
    {"QVR-60 Head Array", 0xA0, 0x01, nullptr, nullptr, nullptr},
    {"QVR-42 Attendant Lights", 0x20, 0x01, nullptr, nullptr, nullptr},
    {"QVR-61 Head Array Switch", 0xA0, 0x01, nullptr, nullptr, nullptr},
    {"QVR-70 Colour Display", 0x00, 0x02, "000600ED8000070801027702", kWordsW2, kBanner3},
    {"QVR-71 Colour Display Seat", 0x00, 0x02, "000603ED8000070801027402", kWordsW2, kBanner3},
}};

// The model of a row number from 1, or null.
inline constexpr const RemoteModel* ModelOfRow(int row) {
    return row >= 1 && row <= static_cast<int>(kModelCount)
               ? &kRemoteModels[static_cast<std::size_t>(row - 1)]
               : nullptr;
}

} // namespace qv_remote
