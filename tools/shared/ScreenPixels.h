// What the X server shows on the screen, read from the server itself: wx's screen DC on GTK 3
// keeps answering with what it read the first time, so a second screenshot in a process would
// repeat the first.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace gui_test {

// The pixels of the screen rectangle; an invalid image when the display cannot be read.
wxImage ReadScreen(const wxRect& area);

} // namespace gui_test
