// The program's icon (picture 128), drawn by the program itself in the sizes window managers ask
// for: a wheel on a blue tile.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The picture at one size, square.
wxBitmap ProgramIconBitmap(int size);
// The picture at 16, 32, 48 and 128 pixels.
wxIconBundle ProgramIcons();
