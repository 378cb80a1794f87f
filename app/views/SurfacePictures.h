// The pictures the program view paints, drawn by our own code, by their bitmap ids.
#pragma once

#include <wx/image.h>

namespace surface_pictures {

// The picture of the id as 24-bit pixels, untinted; an empty image for an id we do not draw.
wxImage Draw(int bitmapId);

} // namespace surface_pictures
