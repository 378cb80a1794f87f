#include "ui/WindowMessages.h"

#include "ui/RegisteredMessages.h"

#include <wx/toplevel.h>

wxDEFINE_EVENT(EVT_WINDOW_MESSAGE, wxThreadEvent);

namespace {

void Queue(wxEvtHandler& window, WindowMessage message) {
    auto* event = new wxThreadEvent(EVT_WINDOW_MESSAGE);
    event->SetPayload(std::move(message));
    // Thread-safe, and keeps the order of posts from one thread.
    wxQueueEvent(&window, event);
}

} // namespace

WindowMessage MessageOf(const wxThreadEvent& event) {
    return event.GetPayload<WindowMessage>();
}

WxMessageTarget::WxMessageTarget(wxEvtHandler& window) : m_window(window) {
    // Everything Post uses is built. A post that comes before the window has bound its handler
    // waits in the window's queue, which only the GUI thread empties, after the window is built.
    Publish();
}

WxMessageTarget::~WxMessageTarget() {
    // Before anything else: no post may start on a target whose window is going.
    Withdraw();
}

bool WxMessageTarget::Post(MessageId message, WParam wParam, LParam lParam) {
    WindowMessage queued{message, wParam, lParam, {}};
    if (message == registered_messages::Register().fileOpen && wParam != 0) {
        queued.path = *reinterpret_cast<const std::string*>(wParam);
        queued.wParam = 0;
    }
    Queue(m_window, std::move(queued));
    return true;
}

bool PostFileOpen(WindowHandle window, const std::string& path) {
    return PostToLiveTarget(window, registered_messages::Register().fileOpen,
                            reinterpret_cast<WParam>(&path), 0);
}

void BroadcastToTopLevelWindows(MessageId message, WParam wParam, LParam lParam) {
    for (wxWindow* window : wxTopLevelWindows) {
        Queue(*window, WindowMessage{message, wParam, lParam, {}});
    }
}
