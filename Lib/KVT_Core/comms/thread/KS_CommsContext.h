// What the comms thread's actions work on. So far: the observers and the status window.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_ObserverList.h"
#include "platform/MessageTarget.h"

#include <atomic>

class KVT_CORE_API KS_CommsContext {
public:
    KS_CommsContext() = default;
    KS_CommsContext(const KS_CommsContext&) = delete;
    KS_CommsContext& operator=(const KS_CommsContext&) = delete;

    // There is at most one status window; another replaces it, null with 0 removes it.
    void SetStatusWindow(WindowHandle window, MessageId message);
    // Posts the text's address with the number to the status window; dropped while none is set.
    // The text must outlive the handling: one of the library's status texts.
    void PostStatus(const char* text, WParam number);

    KS_ObserverList m_observers;

private:
    std::atomic<WindowHandle> m_statusWindow{nullptr};
    std::atomic<MessageId> m_statusMessage{0};
};
