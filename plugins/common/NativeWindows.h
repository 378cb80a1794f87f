// What the toolkit (GTK 3) does to the windows of the program and of the plug-ins that wx gives
// no say in: a message box as wide as its caption, a window laid out before it is painted at
// once, a key press told from a click, a read-only text box without a caret.
#pragma once

class wxMessageDialog;
class wxString;
class wxTextCtrl;
class wxWindow;

// The width a box needs for its caption in the window manager's title bar: the caption in the
// desktop's bold face, and room for the frame's icon and buttons beside it.
int CaptionRoom(const wxString& caption);

// Shows the box modally, at least CaptionRoom wide, so that the window manager shows its whole
// caption however short its text; the answer as ShowModal gives it.
int ShowBoxWideAsCaption(wxMessageDialog& box);

// Lays the window's top-level window out, then paints what waits for a paint, at once. A
// window's own Update paints before the toolkit's layout: a bar whose value changed would be
// drawn with its old length, and nothing draws it again when the layout then changes it.
void LayOutAndPaintNow(wxWindow& window);

// Whether the toolkit is handling a key press now, rather than a click or a timer: a list
// reports Enter as a double click, which a handler may have to tell from the mouse's.
bool HandlingAKeyPress();

// A box that only shows text: the toolkit draws a caret in a read-only box that has the focus.
void HideCaret(wxTextCtrl& box);
