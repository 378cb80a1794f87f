// Where the core posts its window messages: a GUI target hands them to its event loop, the queue
// target collects them for tests.
#pragma once

#include "KVT_Export.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
// Wide enough for an address or a signed count.
using LParam = std::intptr_t;

// Every target is known to the platform from its construction until it is withdrawn, so that a
// poster holding only its address can tell whether it still exists (PostToLiveTarget).
class KVT_CORE_API MessageTarget {
public:
    MessageTarget();
    MessageTarget(const MessageTarget&);
    MessageTarget& operator=(const MessageTarget&) { return *this; }
    virtual ~MessageTarget();
    // Queues the message for the target's own thread and returns at once, never waiting for it
    // to be handled. Whatever the parameters point at must outlive the handling.
    virtual bool Post(MessageId message, WParam wParam, LParam lParam) = 0;

protected:
    // Stops posts from reaching the target, waiting for one in progress. A derived target calls
    // it first thing in its destructor, before its own members go; calling it again does nothing.
    void Withdraw();
};

// What the core holds to address a window: the target that its messages are posted to.
using WindowHandle = MessageTarget*;

// Posts to the target only while it exists: false, and nothing called, for a null target or one
// already destroyed or withdrawn. The target cannot be destroyed while the post runs.
KVT_CORE_API bool PostToLiveTarget(WindowHandle target, MessageId message, WParam wParam,
                                   LParam lParam);

struct PostedMessage {
    MessageId message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    bool operator==(const PostedMessage&) const = default;
};

// Collects posted messages for one taking thread, in the order they were posted; any number of
// threads may post.
class KVT_CORE_API QueueMessageTarget : public MessageTarget {
public:
    QueueMessageTarget() = default;
    ~QueueMessageTarget() override;
    bool Post(MessageId message, WParam wParam, LParam lParam) override;
    // The oldest message, waiting up to the time-out for one; nothing when none came.
    std::optional<PostedMessage> Take(std::chrono::milliseconds timeout);
    std::size_t Pending() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<PostedMessage> m_messages;
};
