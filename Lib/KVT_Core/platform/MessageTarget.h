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

// What the core holds to address a window: a number the platform gives a target when it is
// published and never gives again while the process runs, so a handle kept after its window
// went can never reach a window built later (at the same address or not). 0 names no window.
using WindowHandle = std::uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

// A target is reachable through its handle only from its publication to its withdrawal. The
// most-derived class publishes it last in its constructor, once everything Post uses is built,
// and withdraws it first thing in its destructor, before any of that goes.
class KVT_CORE_API MessageTarget {
public:
    MessageTarget() = default;
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;
    virtual ~MessageTarget();
    // Queues the message for the target's own thread and returns at once, never waiting for it
    // to be handled. Whatever the parameters point at must outlive the handling.
    virtual bool Post(MessageId message, WParam wParam, LParam lParam) = 0;
    // The handle given at publication; kNoWindow before it. It stays the same after withdrawal,
    // so a window can still be removed from a list by it, but nothing posted to it arrives.
    WindowHandle Handle() const { return m_handle; }

protected:
    // Gives the target its handle and makes posts to it arrive; calling it again does nothing.
    void Publish();
    // Stops posts from reaching the target, waiting for one in progress; calling it again (or
    // on a target never published) does nothing.
    void Withdraw();

private:
    // Written once, by the constructing thread, before the handle can be known to any other.
    WindowHandle m_handle = kNoWindow;
};

// Posts to the target the handle names only while it is published: false, and nothing called,
// for kNoWindow or the handle of a withdrawn target. The target cannot be withdrawn while the
// post runs.
KVT_CORE_API bool PostToLiveTarget(WindowHandle window, MessageId message, WParam wParam,
                                   LParam lParam);

struct PostedMessage {
    MessageId message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    bool operator==(const PostedMessage&) const = default;
};

// Collects posted messages for one taking thread, in the order they were posted; any number of
// threads may post. Published from construction to destruction.
class KVT_CORE_API QueueMessageTarget final : public MessageTarget {
public:
    QueueMessageTarget() { Publish(); }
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
