// The program view's tables: their font and colours. Colours are COLORREF values, 0x00BBGGRR.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>

struct TableTheme {
    // The backgrounds of the value column, the title bar and the name column.
    std::uint32_t value = 0xFFFFFF;
    std::uint32_t title = 0x808000;
    std::uint32_t name = 0xF5F5F5;
    std::uint32_t titleText = 0xFFFFFF;
    // The backgrounds of a changed, a read-only and an out-of-limits cell.
    std::uint32_t changed = 0xF0CAA6;
    std::uint32_t readOnly = 0xEBEBEB;
    std::uint32_t outOfLimits = 0x5050FF;
    std::uint32_t grid = 0xB2B2B2;

    // The theme of a mode (eUIMODE value): only the title bar shows the mode.
    static TableTheme OfMode(std::int32_t modeId);
    // The theme of the mode the core has now, asked at each call; the default title bar when
    // the core has none.
    static TableTheme OfCurrentMode();
    // The title bar's background in a mode (any id but a known mode's has the default).
    static std::uint32_t TitleColourOfMode(std::int32_t modeId);

    // "Verdana" at 10 points when the system has that face, else the desktop's sans face at 8.
    static wxFont Font();
    // The rule of Font with the question whether a face exists given; fontconfig would silently
    // substitute any face it lacks, so the font's own face cannot tell.
    static wxFont ChooseFont(const std::function<bool(const wxString&)>& faceExists);
};

// A COLORREF (0x00BBGGRR: red is the low byte) as a wx colour.
wxColour ColourFromColorRef(std::uint32_t colorRef);
