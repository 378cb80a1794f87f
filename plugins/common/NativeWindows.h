// What the toolkit (GTK 3) does to the windows of the program and of the plug-ins that wx gives
// no say in: a message box as wide as its caption, a window laid out before it is painted at
// once, a key press told from a click, keys and clicks made while a window was busy dropped, a
// read-only text box without a caret, a hidden window not realized before it is shown.
#pragma once

class wxMessageDialog;
class wxString;
class wxTextCtrl;
class wxWindow;

// The width a box needs for its caption in the window manager's title bar: the caption in the
// desktop's bold face, and room for the frame's buttons on both sides of it (the caption is
// centred over the frame).
int CaptionRoom(const wxString& caption);

// Shows the box modally, at least CaptionRoom wide, so that the window manager shows its whole
// caption however short its text; the answer as ShowModal gives it.
int ShowBoxWideAsCaption(wxMessageDialog& box);

// Gives the window's top-level window the sizes and places its children were last given (their
// size events run) at once, instead of at the next frame of the toolkit's frame clock. Nothing
// happens while the window is not on the screen. Never call it from a size or paint handler: it
// runs them itself.
void LayOutNow(wxWindow& window);

// Lays out as LayOutNow, then paints what waits for a paint, at once. A window's own Update
// paints before the toolkit's layout: a bar whose value changed would be drawn with its old
// length, and nothing draws it again when the layout then changes it.
void LayOutAndPaintNow(wxWindow& window);

// Gives up the toolkit's resources of a hidden window (made hidden), so that the windows then made
// in it are not realized before it is first shown: the toolkit realizes a new child of a realized
// window at once, shown or not, and takes its background from its style as it does. Nothing
// happens to a shown window.
void PutOffRealizing(wxWindow& window);

// Whether the toolkit is handling a key press now, rather than a click or a timer: a list
// reports Enter as a double click, which a handler may have to tell from the mouse's.
bool HandlingAKeyPress();

// Drops the keys typed and the clicks made (presses, releases, double clicks) on the window's
// top-level window until now that the toolkit has not yet handed to it. While an action runs on
// the GUI thread the window takes no event: the keys and clicks made meanwhile wait, and once the
// action returns they would reach the window as if made then (an Enter or a click pressing the
// button that the action had disabled, the action run once more). Called as the action ends,
// before its controls are enabled again. Only on X11, whose server stamps every key and click
// with the time it was made; elsewhere they are handed over as before.
void DropKeysAndClicksUntilNow(wxWindow& window);

// A box that only shows text: the toolkit draws a caret in a read-only box that has the focus.
void HideCaret(wxTextCtrl& box);
