/*
 * Checks the table that gives message names their numeric ids: ids are handed out upward from
 * 0xC000, a known name gets its old id back, and 0 means refusal. The first three tests each build
 * their own registry, so they can count on exact ids. The last goes through the shared Process()
 * table, where other names may already be registered, and so checks only a lower bound and
 * agreement with RegisterWindowMessage.
 */
#include "platform/MessageRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageRegistry, NamesGetStableIdsFromC000Up) {
    MessageRegistry registry;
    EXPECT_EQ(registry.Register("COMMS_THREAD_MSG_ID-5789547986523463"), 0xC000u);
    EXPECT_EQ(registry.Register("PROGRAM_ELEMENT_CHANGED"), 0xC001u);
    // A repeated name must not use up an id: the next new name still gets 0xC002.
    EXPECT_EQ(registry.Register("COMMS_THREAD_MSG_ID-5789547986523463"), 0xC000u);
    // Names differ by their exact text.
    EXPECT_EQ(registry.Register("program_element_changed"), 0xC002u);
    EXPECT_EQ(registry.Register(""), 0u);
}

TEST(MessageRegistry, RunningOutOfIdsRefusesOnlyNewNames) {
    MessageRegistry registry;
    MessageId last = 0;
    // The counter has to pass 0xFFFF to end the loop, so MessageId must be wider than 16 bits.
    for (MessageId i = MessageRegistry::kFirstId; i <= MessageRegistry::kLastId; ++i) {
        last = registry.Register("message " + std::to_string(i));
    }
    EXPECT_EQ(last, 0xFFFFu);
    EXPECT_EQ(registry.Register("one too many"), 0u);
    EXPECT_EQ(registry.Register("message " + std::to_string(0xC000)), 0xC000u);
    EXPECT_EQ(registry.Register("message " + std::to_string(0xFFFF)), 0xFFFFu);
}

TEST(MessageRegistry, ThreadsRegisteringTogetherAgree) {
    MessageRegistry registry;
    constexpr int kThreads = 8;
    constexpr int kNames = 64;
    std::vector<std::vector<MessageId>> seen(kThreads, std::vector<MessageId>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&registry, &seen, t] {
            // Each thread walks the names from another starting point.
            for (int i = 0; i < kNames; ++i) {
                // Thread 1 starts at name 7 and wraps from 63 to 0, so it still registers each
                // name once. A thread writes only its own row of seen, which therefore needs no
                // lock.
                const int name = (i + t * 7) % kNames;
                seen[t][name] = registry.Register("name " + std::to_string(name));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::set<MessageId> distinct(seen[0].begin(), seen[0].end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(*distinct.begin(), MessageRegistry::kFirstId);
    // Timing decides which name gets which id, but 64 distinct ids must end at 0xC03F: a race that
    // wasted an id would leave a gap.
    EXPECT_EQ(*distinct.rbegin(), MessageRegistry::kFirstId + kNames - 1);
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]) << t;
    }
}

TEST(MessageRegistry, TheProcessTableIsShared) {
    const MessageId id = RegisterWindowMessage("MessageRegistry test message");
    EXPECT_GE(id, MessageRegistry::kFirstId);
    EXPECT_EQ(MessageRegistry::Process().Register("MessageRegistry test message"), id);
    EXPECT_EQ(&MessageRegistry::Process(), &MessageRegistry::Process());
}

} // namespace
