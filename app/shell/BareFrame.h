// The program's main window until the real one exists: an empty frame that opens and closes.
#pragma once

#include <wx/frame.h>

class BareFrame : public wxFrame {
public:
    BareFrame();
};
