#include "platform/MessageTarget.h"

#include <set>

namespace {

// The targets that exist. Never destroyed, so a target destroyed during static destruction
// still finds it.
struct LiveTargets {
    std::mutex lock;
    std::set<const MessageTarget*> targets;
};

LiveTargets& Live() {
    static LiveTargets* const live = new LiveTargets;
    return *live;
}

} // namespace

MessageTarget::MessageTarget() {
    LiveTargets& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.targets.insert(this);
}

MessageTarget::MessageTarget(const MessageTarget&) : MessageTarget() {}

MessageTarget::~MessageTarget() { Withdraw(); }

void MessageTarget::Withdraw() {
    LiveTargets& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.targets.erase(this);
}

bool PostToLiveTarget(WindowHandle target, MessageId message, WParam wParam, LParam lParam) {
    if (target == nullptr) {
        return false;
    }
    LiveTargets& live = Live();
    // Held during the post, so the target's withdrawal waits for it to end.
    std::lock_guard<std::mutex> guard(live.lock);
    if (live.targets.count(target) == 0) {
        return false;
    }
    return target->Post(message, wParam, lParam);
}

QueueMessageTarget::~QueueMessageTarget() { Withdraw(); }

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
