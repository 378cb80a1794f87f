#include "comms/thread/KS_CommsContext.h"

void KS_CommsContext::SetStatusWindow(WindowHandle window, MessageId message) {
    m_statusWindow = window;
    m_statusMessage = message;
}

void KS_CommsContext::PostStatus(const char* text, WParam number) {
    PostToLiveTarget(m_statusWindow, m_statusMessage, number, reinterpret_cast<LParam>(text));
}
