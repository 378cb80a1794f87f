// The entry point of Orvane6: wx builds the application object and runs it.
#include "frame/App.h"

wxIMPLEMENT_APP(App);
