/*
 * Checks that a post by handle reaches a target only while that target is published, even when its
 * storage is reused or another thread posts during its construction and withdrawal. Handles come
 * from the targets and go through PostToLiveTarget, which answers false when no live target has
 * the handle. ProbeTarget counts posts that arrive outside its published time in a counter owned
 * by the test, while QueueMessageTarget shows through Pending() what was delivered.
 */
#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr MessageId kProbe = 0xC001;

// Counts what reaches it and notes any post that comes while it is not published: the state
// Post reads is complete before Publish, and marked gone only after Withdraw.
class ProbeTarget final : public MessageTarget {
public:
    explicit ProbeTarget(std::atomic<int>& outside) : m_outside(outside) {
        m_published = true;
        Publish();
    }
    // Withdraws while the object is still a whole ProbeTarget. In the base destructor it would be
    // too late: m_received and the Post override are gone by then.
    ~ProbeTarget() override { Leave(); }

    bool Post(MessageId, WParam, LParam) override {
        if (!m_published) {
            ++m_outside;
        }
        ++m_received;
        return true;
    }
    // The order matters: with the flag cleared first, a post arriving before Withdraw would be
    // counted as outside. It may run more than once, since the destructor calls it again after an
    // explicit Leave.
    void Leave() {
        Withdraw();
        m_published = false;
    }
    int Received() const { return m_received; }

private:
    // Belongs to the test, so the count survives the probes and can be summed over many of them.
    std::atomic<int>& m_outside;
    // Plain on purpose: a post that overlaps construction or withdrawal is a data race the
    // thread sanitizer reports.
    bool m_published = false;
    // Atomic because the posting thread increments it while the test thread polls Received().
    std::atomic<int> m_received{0};
};

// Never published: a target still being built, as far as posters can tell.
class UnpublishedTarget final : public MessageTarget {
public:
    bool Post(MessageId, WParam, LParam) override {
        ++m_received;
        return true;
    }
    int m_received = 0;
};

enum class Successor { InTheSameStorage, NextOnTheHeap, WhileTheOldOneLives };

struct SuccessorCase {
    const char* name;
    Successor how;
};

TEST(MessageTarget, AHandleOfADestroyedTargetNeverReachesOneBuiltLater) {
    const SuccessorCase cases[] = {
        {"built in the very storage of the destroyed one", Successor::InTheSameStorage},
        {"built on the heap right after (the allocator hands the block back)",
         Successor::NextOnTheHeap},
        {"built while the old one still lived", Successor::WhileTheOldOneLives},
    };
    for (const SuccessorCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 100; ++round) {
            // Raw storage with the target's alignment, so that two targets can be built one after
            // the other at the same address.
            alignas(QueueMessageTarget) unsigned char storage[sizeof(QueueMessageTarget)];
            std::unique_ptr<QueueMessageTarget> heapLater;
            QueueMessageTarget* later = nullptr;
            WindowHandle stale = kNoWindow;
            if (c.how == Successor::InTheSameStorage) {
                auto* old = new (storage) QueueMessageTarget;
                stale = old->Handle();
                // Ends the old target's life without giving up its storage. A handle made from the
                // address alone would now match the successor's.
                old->~QueueMessageTarget();
                later = new (storage) QueueMessageTarget;
            } else if (c.how == Successor::NextOnTheHeap) {
                auto old = std::make_unique<QueueMessageTarget>();
                stale = old->Handle();
                old.reset();
                heapLater = std::make_unique<QueueMessageTarget>();
                later = heapLater.get();
            } else {
                // This pointer is local to the branch, so the old target is destroyed at the
                // closing brace, after its successor was built and before the checks below.
                auto old = std::make_unique<QueueMessageTarget>();
                stale = old->Handle();
                heapLater = std::make_unique<QueueMessageTarget>();
                later = heapLater.get();
            }
            ASSERT_NE(stale, kNoWindow);
            EXPECT_NE(later->Handle(), stale);
            // Both sides are checked: the post is refused, and the successor's queue stays empty.
            // The post to its own handle then shows that the successor does receive.
            EXPECT_FALSE(PostToLiveTarget(stale, kProbe, 1, 2)) << "round " << round;
            EXPECT_EQ(later->Pending(), 0u) << "round " << round;
            EXPECT_TRUE(PostToLiveTarget(later->Handle(), kProbe, 3, 4));
            EXPECT_EQ(later->Pending(), 1u);
            // Nothing owns the target built in raw storage, so it must be destroyed by hand before
            // the next round reuses the bytes. The heap ones are released by heapLater.
            if (c.how == Successor::InTheSameStorage) {
                later->~QueueMessageTarget();
            }
        }
    }
}

TEST(MessageTarget, AWithdrawnOrUnpublishedTargetReceivesNothing) {
    std::atomic<int> outside{0};
    ProbeTarget probe(outside);
    const WindowHandle handle = probe.Handle();
    EXPECT_TRUE(PostToLiveTarget(handle, kProbe, 1, 2));
    probe.Leave();
    EXPECT_FALSE(PostToLiveTarget(handle, kProbe, 1, 2)) << "withdrawn, though it still exists";
    probe.Leave();
    EXPECT_EQ(probe.Handle(), handle) << "kept, so a list can still remove it";
    EXPECT_EQ(probe.Received(), 1);
    EXPECT_EQ(outside, 0);

    UnpublishedTarget building;
    EXPECT_EQ(building.Handle(), kNoWindow);
    EXPECT_FALSE(PostToLiveTarget(kNoWindow, kProbe, 1, 2));
    EXPECT_EQ(building.m_received, 0);
}

TEST(MessageTarget, NoTwoTargetsEverShareAHandle) {
    // Keeps the handles of destroyed targets too, so insert fails on a reused handle as well as on
    // a clash between living targets.
    std::set<WindowHandle> given;
    std::vector<std::unique_ptr<QueueMessageTarget>> live;
    for (int round = 0; round < 300; ++round) {
        live.push_back(std::make_unique<QueueMessageTarget>());
        EXPECT_TRUE(given.insert(live.back()->Handle()).second) << "round " << round;
        // Drops the oldest target every third round, so destruction mixes with construction. Of
        // 300 targets 100 go this way and 200 are left for the posts below.
        if (round % 3 == 0) {
            live.erase(live.begin());
        }
    }
    EXPECT_EQ(given.count(kNoWindow), 0u);
    for (const auto& target : live) {
        ASSERT_TRUE(PostToLiveTarget(target->Handle(), kProbe, 0, 0));
        EXPECT_EQ(target->Pending(), 1u) << "each post reaches its own target only";
    }
}

// A poster posts to the handles around the newest one (older ones withdrawn or destroyed, and
// the next ones before they exist) while targets are built, published, withdrawn and destroyed.
TEST(MessageTarget, PostsFromAnotherThreadArriveOnlyBetweenPublicationAndWithdrawal) {
    std::atomic<int> outside{0};
    std::atomic<WindowHandle> newest{kNoWindow};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        while (!done) {
            // Read once, so both loop bounds belong to the same handle even if newest changes
            // meanwhile. With 10 the loop posts to 8 through 12; with 2 it starts at 1 and ends at
            // 4.
            const WindowHandle around = newest;
            for (WindowHandle h = around > 2 ? around - 2 : 1; h <= around + 2; ++h) {
                PostToLiveTarget(h, kProbe, 0, 0);
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto target = std::make_unique<ProbeTarget>(outside);
        newest = target->Handle();
        // Waits for a first post, which proves that the handle works and that the poster is busy
        // around it when the withdrawal comes.
        while (target->Received() == 0) {
            std::this_thread::yield();
        }
        // Even rounds withdraw first and destroy afterwards; odd rounds leave the withdrawal to
        // the destructor.
        if (round % 2 == 0) {
            target->Leave();
        }
    }
    // Must come before the join, since the poster loops until it sees the flag.
    done = true;
    poster.join();
    EXPECT_EQ(outside, 0);
}

} // namespace
