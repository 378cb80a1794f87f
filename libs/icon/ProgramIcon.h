// The program's icon (picture 128): a wheel on a blue tile, drawn from the same SVG picture the
// desktop menu shows (packaging/orvane6.svg), in the sizes window managers ask for.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The SVG text of the picture.
const char* ProgramIconSvg();
// The picture at one size, square.
wxBitmap ProgramIconBitmap(int size);
// The picture at 16, 32, 48 and 128 pixels.
wxIconBundle ProgramIcons();
