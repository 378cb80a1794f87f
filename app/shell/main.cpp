// The entry point of Orvane6: wx builds the application object and runs it.
#include "shell/App.h"

wxIMPLEMENT_APP(App);
