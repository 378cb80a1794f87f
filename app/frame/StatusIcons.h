// The status bar's pictures of the link's state, drawn here rather than loaded: 60 × 20 pixels
// on the bar's own background colour.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace status_icons {

inline constexpr int kWidth = 60;
inline constexpr int kHeight = 20;

// The picture of the id (163 no system, 164 connecting, 165 connected); an empty picture of the
// size for any other id.
wxBitmap Draw(int iconId, const wxColour& background);

} // namespace status_icons
