// Lays out and paints a window's pending changes at once, instead of at the next frame of the
// toolkit's frame clock (up to a frame, 16.7 ms at 60 Hz, later).
#pragma once

class wxWindow;

// Gives the window's top-level window the sizes and places its children were last given, then
// paints every part of it that waits for a paint. Nothing happens while the window is not on the
// screen. Never call it from a size or paint handler: it runs both of them itself.
void PaintNow(wxWindow& window);
