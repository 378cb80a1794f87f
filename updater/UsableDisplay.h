// Whether the toolkit would find a display it can open, found out without starting it: as it
// starts, GTK reads the settings of the environment's folders and loads the modules they name,
// and a display it then cannot open (no server, or no cookie for it, as after a plain su) ends
// the process by a signal before a word is said or logged.
#pragma once

// An X display (DISPLAY) that opens and closes again, or a Wayland compositor (WAYLAND_DISPLAY)
// whose socket takes a connection, either of them allowed by GDK_BACKEND when that is set.
bool UsableDisplay();
