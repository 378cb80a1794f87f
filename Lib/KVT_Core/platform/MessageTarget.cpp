#include "platform/MessageTarget.h"

#include <unordered_map>

namespace {

// The published targets by handle, and the next handle to give. Never destroyed, so a target
// destroyed during static destruction still finds it.
struct LiveTargets {
    std::mutex lock;
    std::unordered_map<WindowHandle, MessageTarget*> targets;
    WindowHandle lastGiven = kNoWindow;
};

LiveTargets& Live() {
    static LiveTargets* const live = new LiveTargets;
    return *live;
}

} // namespace

MessageTarget::~MessageTarget() {
    Withdraw();
}

void MessageTarget::Publish() {
    if (m_handle != kNoWindow) {
        return;
    }
    LiveTargets& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    // 64 bits do not wrap while a process runs, so no handle is ever given twice.
    m_handle = ++live.lastGiven;
    live.targets.emplace(m_handle, this);
}

void MessageTarget::Withdraw() {
    if (m_handle == kNoWindow) {
        return;
    }
    LiveTargets& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.targets.erase(m_handle);
}

bool PostToLiveTarget(WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    if (window == kNoWindow) {
        return false;
    }
    LiveTargets& live = Live();
    // Held during the post, so the target's withdrawal waits for it to end.
    std::lock_guard<std::mutex> guard(live.lock);
    const auto found = live.targets.find(window);
    if (found == live.targets.end()) {
        return false;
    }
    return found->second->Post(message, wParam, lParam);
}

QueueMessageTarget::~QueueMessageTarget() {
    Withdraw();
}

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
