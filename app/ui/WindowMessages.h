// Window messages on wx: a MessageTarget that queues each post as an event to its window (safe
// from any thread), and the broadcast to every top-level window. A window receives both as
// EVT_WINDOW_MESSAGE events carrying a WindowMessage.
#pragma once

#include "platform/MessageTarget.h"

#include <wx/event.h>

#include <string>

struct WindowMessage {
    MessageId message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // The file-open message's path, copied when it was posted; empty for every other message.
    std::string path;
};

wxDECLARE_EVENT(EVT_WINDOW_MESSAGE, wxThreadEvent);

// The message a window event carries.
WindowMessage MessageOf(const wxThreadEvent& event);

// Owned by the window it posts to, so it goes before the window's event handler does; posts
// reach it through its Handle() from its construction to its destruction.
class WxMessageTarget final : public MessageTarget {
public:
    explicit WxMessageTarget(wxEvtHandler& window);
    ~WxMessageTarget() override;
    WxMessageTarget(const WxMessageTarget&) = delete;
    WxMessageTarget& operator=(const WxMessageTarget&) = delete;

    // Queues the message to the window's event loop. The file-open message's wParam points at
    // the path only during this call: the event takes a copy and its wParam becomes 0.
    bool Post(MessageId message, WParam wParam, LParam lParam) override;

private:
    wxEvtHandler& m_window;
};

// Posts the file-open message with its own copy of the path; false when the window is gone.
bool PostFileOpen(WindowHandle window, const std::string& path);

// Queues the message to every top-level window that exists now. GUI thread only.
void BroadcastToTopLevelWindows(MessageId message, WParam wParam, LParam lParam);
