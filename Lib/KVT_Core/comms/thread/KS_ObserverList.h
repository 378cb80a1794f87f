// The windows that hear the comms thread's notifications, all under one message id.
#pragma once

#include "KVT_Export.h"
#include "platform/MessageTarget.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

class KVT_CORE_API KS_ObserverList {
public:
    KS_ObserverList() = default;
    KS_ObserverList(const KS_ObserverList&) = delete;
    KS_ObserverList& operator=(const KS_ObserverList&) = delete;

    // Posts the message id with the code and argument to every window, in ascending handle
    // order, never waiting for a receiver. Nothing while the id is 0; a window destroyed without
    // being removed receives nothing.
    void Notify(std::uint32_t code, LParam argument);
    // A window already in the set is not added twice. A message id other than 0 becomes the one
    // posted to every window. A window added after the system logged on, while nothing else has
    // been notified since, is handed that log-on at once: it was posted only to the windows
    // there were (perhaps none), and the thread then merely polls until someone reads what the
    // system consists of.
    void AddObserver(WindowHandle window, MessageId message = 0);
    void RemoveObserver(WindowHandle window);
    void SetObserverMessage(MessageId message) { m_message = message; }

private:
    std::atomic<MessageId> m_message{0};
    std::set<WindowHandle> m_observers;
    // The argument of eCommsLogonComplete while it is the latest notification.
    std::optional<LParam> m_unansweredLogon;
    // Guards the set while it changes and while a notification walks it.
    std::mutex m_lock;
};
