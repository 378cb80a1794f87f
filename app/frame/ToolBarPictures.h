// The pictures of the tool-bar buttons, drawn here: strips of 72 x 72 images on 0xFF00FF, the
// colour that stands for transparency.
#pragma once

#include <wx/image.h>

// Bitmap 170 (the buttons' normal images) and 199 (their disabled images), each five images
// side by side: open, save as, read, write, diagnose. An invalid image for any other id.
wxImage ToolBarPicture(int bitmapId);
