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
// Gives up the toolkit's resources of a hidden window (made hidden), so that the windows then made
// in it are not realized before it is first shown: the toolkit realizes a new child of a realized
// window at once, shown or not, and takes its background from its style as it does. Nothing
// happens to a shown window.
void PutOffRealizing(wxWindow& window);
