#include "support/GuiTest.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <atomic>
#include <vector>

namespace gui_test {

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
    std::atomic<bool> painted{false};
    const auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window.Bind(wxEVT_PAINT, onPaint);
    window.Show();
    window.Raise();
    window.Refresh();
    EXPECT_TRUE(WaitFor([&] { return window.IsShownOnScreen() && painted; }))
        << "the window was never shown and painted";
    window.Unbind(wxEVT_PAINT, onPaint);
    // GTK paints the children after the parent: let it finish.
    WaitFor([] { return false; }, std::chrono::milliseconds(50));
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

namespace {

// Copies the part's client area, its child windows included, as the display holds it now to its
// place in the picture of the top window.
void CopyShown(wxWindow& part, wxMemoryDC& picture, wxPoint topLeft) {
    wxClientDC shown(&part);
    const wxPoint at = part.ClientToScreen(wxPoint(0, 0)) - topLeft;
    const wxSize size = part.GetClientSize();
    picture.Blit(at.x, at.y, size.x, size.y, &shown, 0, 0);
}

} // namespace

wxImage ShownPicture(wxWindow& window) {
    // Read window by window: GTK's screen DC gives every later capture of a process the pixels
    // of its first one.
    const wxRect area = window.GetScreenRect();
    wxBitmap picture(area.GetWidth(), area.GetHeight(), 24);
    {
        wxMemoryDC memory(picture);
        memory.SetBackground(*wxBLACK_BRUSH);
        memory.Clear();
        CopyShown(window, memory, area.GetPosition());
        // A frame's menu, tool and status bars lie beside its client area, each in a window of
        // its own; the menu bar is not among the frame's children.
        const wxRect client(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
        std::vector<wxWindow*> parts(window.GetChildren().begin(), window.GetChildren().end());
        if (auto* frame = dynamic_cast<wxFrame*>(&window);
            frame != nullptr && frame->GetMenuBar()) {
            parts.push_back(frame->GetMenuBar());
        }
        for (wxWindow* part : parts) {
            if (!part->IsTopLevel() && part->IsShown() && !client.Contains(part->GetScreenRect())) {
                CopyShown(*part, memory, area.GetPosition());
            }
        }
    }
    return picture.ConvertToImage();
}

std::filesystem::path SaveScreenshot(wxWindow& window, const std::string& name) {
    const std::filesystem::path folder = KVT_TEST_SCREENS_DIR;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");
    EXPECT_TRUE(ShownPicture(window).SaveFile(file.string(), wxBITMAP_TYPE_PNG)) << file;
    return file;
}

int ExpectBox::OnInvoked(wxMessageDialog* box) const {
    EXPECT_EQ(box->GetMessage().utf8_string(), m_text.utf8_string()) << "the box's text";
    return m_answer;
}

wxString ExpectBox::GetDefaultDescription() const {
    return wxString::Format("a message box \"%s\"", m_text);
}

} // namespace gui_test
