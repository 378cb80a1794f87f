// What a window test needs around a real wxApp: waiting on the event loop instead of sleeping,
// input sent to the real windows, answers to message boxes, and screenshots for the developer.
#pragma once

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace gui_test {

// Long enough for a loaded machine (the whole program under the sanitizers takes over 20 s to
// show its first window on two busy cores); only a failing test waits it out.
inline constexpr std::chrono::milliseconds kWait{60000};

// Runs the event loop (thread events included) until the condition holds; false when it never
// did within the limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWait);

// Hands every event queued so far (thread events included) to its window, without waiting for
// more.
void RunPendingEvents();

// Shows the top-level window and waits until GTK has mapped it and painted it once.
void ShowAndWait(wxWindow& window);
// Has the shown window painted again, and waits until it did.
void RepaintAndWait(wxWindow& window);

// Gives the window the keyboard focus and waits until it has it. Plain Xvfb has no window
// manager, so this is the one way to make keys typed through wxUIActionSimulator reach it.
bool WaitForFocus(wxWindow& window);

// Input sent straight to the window, as a click or a key would arrive; no focus needed.
void SendButtonClick(wxWindow& button);
void SendMenuCommand(wxWindow& frame, int wxId);
// A key as the window's key hook sees it first (Esc on a dialog cancels it this way).
void SendCharHook(wxWindow& window, int keyCode);

// Destroys a window a test made, releasing a mouse capture first so the next test is not hurt.
void DeleteTestWindow(wxWindow* window);

// What the top-level window shows on the screen now, its bars included.
wxImage ShownPicture(wxWindow& window);

// Saves what the window shows on the screen as <build>/screens/<name>.png; the path.
std::filesystem::path SaveScreenshot(wxWindow& window, const std::string& name);

// ---- Dialogs driven by other means ----------------------------------------------------------
// While one lives, a dialog no wxTEST_DIALOG expects is shown modally instead of failing the test:
// the test drives it some other way (the plug-in driver answers boxes and steps through windows).
class LetDialogsThrough {
public:
    LetDialogsThrough();
    ~LetDialogsThrough();
    LetDialogsThrough(const LetDialogsThrough&) = delete;
    LetDialogsThrough& operator=(const LetDialogsThrough&) = delete;
};
bool DialogsLetThrough();

// Expects one message box with exactly this text and answers it; used inside wxTEST_DIALOG.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(const wxString& text, int answer) : m_text(text), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override;
    wxString GetDefaultDescription() const override;

private:
    wxString m_text;
    int m_answer;
};

} // namespace gui_test
