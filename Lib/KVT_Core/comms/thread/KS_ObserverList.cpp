#include "comms/thread/KS_ObserverList.h"

#include "comms/thread/KS_CommsNotifications.h"

void KS_ObserverList::Notify(std::uint32_t code, LParam argument) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_unansweredLogon =
        code == eCommsLogonComplete ? std::optional<LParam>(argument) : std::nullopt;
    const MessageId message = m_message;
    if (message == 0) {
        return;
    }
    for (WindowHandle window : m_observers) {
        PostToLiveTarget(window, message, code, argument);
    }
}

// Under the lock a notification takes as well: the window hears the log-on exactly once, from
// the thread or from here.
void KS_ObserverList::AddObserver(WindowHandle window, MessageId message) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (message != 0) {
        m_message = message;
    }
    const bool added = m_observers.insert(window).second;
    if (added && m_unansweredLogon && m_message != 0) {
        PostToLiveTarget(window, m_message, eCommsLogonComplete, *m_unansweredLogon);
    }
}

void KS_ObserverList::RemoveObserver(WindowHandle window) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_observers.erase(window);
}
