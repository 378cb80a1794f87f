// Lays out and paints a window's pending changes at once, instead of at the next frame of the
// toolkit's frame clock (up to a frame, 16.7 ms at 60 Hz, later).
#pragma once

class wxWindow;

// Gives the window's top-level window the sizes and places its children were last given (their
// size events run). Nothing happens while the window is not on the screen. Never call it from a
// size or paint handler: it runs them itself.
void LayOutNow(wxWindow& window);
// Lays out as LayOutNow, then paints every part of the window that waits for a paint.
void PaintNow(wxWindow& window);
