/*
 * Renders the SVG text separately at each size, so the bundle's small icons are not shrunk from a
 * larger bitmap.
 */
#include "icon/ProgramIcon.h"

#include <wx/bmpbndl.h>
#include <wx/icon.h>

wxBitmap ProgramIconBitmap(int size) {
    const wxSize square(size, size);
    return wxBitmapBundle::FromSVG(ProgramIconSvg(), square).GetBitmap(square);
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (int size : {16, 32, 48, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramIconBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}
