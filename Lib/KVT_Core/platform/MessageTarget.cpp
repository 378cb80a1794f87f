#include "platform/MessageTarget.h"

MessageTarget::~MessageTarget() = default;

bool QueueMessageTarget::Post(MessageId message, WParam wParam, LParam lParam) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.push_back({message, wParam, lParam});
    }
    m_arrived.notify_one();
    return true;
}

std::optional<PostedMessage> QueueMessageTarget::Take(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_arrived.wait_for(guard, timeout, [this] { return !m_messages.empty(); })) {
        return std::nullopt;
    }
    const PostedMessage oldest = m_messages.front();
    m_messages.pop_front();
    return oldest;
}

std::size_t QueueMessageTarget::Pending() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages.size();
}
