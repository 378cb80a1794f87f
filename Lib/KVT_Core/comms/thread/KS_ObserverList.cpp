#include "comms/thread/KS_ObserverList.h"

void KS_ObserverList::Notify(std::uint32_t code, LParam argument) {
    const MessageId message = m_message;
    if (message == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    for (WindowHandle window : m_observers) {
        PostToLiveTarget(window, message, code, argument);
    }
}

void KS_ObserverList::AddObserver(WindowHandle window) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_observers.insert(window);
}

void KS_ObserverList::RemoveObserver(WindowHandle window) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_observers.erase(window);
}
