#include "support/GuiTest.h"

#include "shared/ScreenPixels.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <atomic>

namespace gui_test {

namespace {

// Runs the action and waits until the window painted after it; then lets GTK paint the children,
// which it paints after their parent.
void WaitForPaintAfter(wxWindow& window, const std::function<void()>& action) {
    std::atomic<bool> painted{false};
    const auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window.Bind(wxEVT_PAINT, onPaint);
    action();
    EXPECT_TRUE(WaitFor([&] { return window.IsShownOnScreen() && painted; }))
        << "the window was never shown and painted";
    window.Unbind(wxEVT_PAINT, onPaint);
    WaitFor([] { return false; }, std::chrono::milliseconds(50));
}

} // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        RunPendingEvents();
        wxMilliSleep(1);
    }
    return true;
}

void RunPendingEvents() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    }
    wxTheApp->ProcessPendingEvents();
}

void ShowAndWait(wxWindow& window) {
    WaitForPaintAfter(window, [&window] {
        window.Show();
        window.Raise();
        window.Refresh();
    });
}

void RepaintAndWait(wxWindow& window) {
    WaitForPaintAfter(window, [&window] { window.Refresh(); });
}

bool WaitForFocus(wxWindow& window) {
    if (wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(&window), wxTopLevelWindow)) {
        // Without a window manager GTK hands the X input focus over itself when presented.
        top->Raise();
    }
    window.SetFocus();
    return WaitFor([&] { return wxWindow::FindFocus() == &window; });
}

void SendButtonClick(wxWindow& button) {
    wxCommandEvent click(wxEVT_BUTTON, button.GetId());
    click.SetEventObject(&button);
    button.ProcessWindowEvent(click);
}

void SendMenuCommand(wxWindow& frame, int wxId) {
    wxCommandEvent command(wxEVT_MENU, wxId);
    command.SetEventObject(&frame);
    frame.ProcessWindowEvent(command);
}

void SendCharHook(wxWindow& window, int keyCode) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.SetEventObject(&window);
    window.ProcessWindowEvent(key);
}

void DeleteTestWindow(wxWindow* window) {
    if (window == nullptr) {
        return;
    }
    if (window->HasCapture()) {
        window->ReleaseMouse();
    }
    delete window;
}

// The window's place on the X screen, which counts device pixels: GTK places windows in logical
// ones, GDK_SCALE of them to a pixel each way.
wxRect ScreenPixelsOf(const wxWindow& window) {
    const wxRect logical = window.GetScreenRect();
    const double scale = window.GetContentScaleFactor();
    return {wxPoint(wxRound(logical.x * scale), wxRound(logical.y * scale)),
            wxSize(wxRound(logical.width * scale), wxRound(logical.height * scale))};
}

wxImage ShownPicture(wxWindow& window) {
    return ReadScreen(ScreenPixelsOf(window));
}

std::filesystem::path SaveScreenshot(wxWindow& window, const std::string& name) {
    const std::filesystem::path folder = KVT_TEST_SCREENS_DIR;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");

    // Read from the X server itself: cairo keeps the image it read from the root window and
    // hands it out again, so every later screenshot of a process repeated the first one; and a
    // frame's window DC covers only its client area, without menu bar and tool bar.
    const wxImage picture = ReadScreen(ScreenPixelsOf(window));
    EXPECT_TRUE(picture.IsOk()) << "the screen could not be read";
    EXPECT_TRUE(picture.SaveFile(file.string(), wxBITMAP_TYPE_PNG)) << file;
    return file;
}

// ---- Dialogs driven by other means ----------------------------------------------------------
namespace {
int g_dialogsLetThrough = 0;
} // namespace

LetDialogsThrough::LetDialogsThrough() {
    ++g_dialogsLetThrough;
}
LetDialogsThrough::~LetDialogsThrough() {
    --g_dialogsLetThrough;
}
bool DialogsLetThrough() {
    return g_dialogsLetThrough > 0;
}

int ExpectBox::OnInvoked(wxMessageDialog* box) const {
    EXPECT_EQ(box->GetMessage().utf8_string(), m_text.utf8_string()) << "the box's text";
    return m_answer;
}

wxString ExpectBox::GetDefaultDescription() const {
    return wxString::Format("a message box \"%s\"", m_text);
}

} // namespace gui_test
