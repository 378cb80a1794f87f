/*
 * Checks the queue behind a QueueMessageTarget: messages posted by several threads come out of
 * Take in the order each thread posted them, and Take blocks until a message arrives or its time
 * runs out. Posts go in through the handle in the first test and directly through Post in the
 * second.
 */
#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(QueueMessageTarget, KeepsTheOrderOfEachPostingThread) {
    QueueMessageTarget queue;
    const WindowHandle window = queue.Handle();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([window, t] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(PostToLiveTarget(window, 0xC123, static_cast<WParam>(t),
                                             static_cast<LParam>(i)));
            }
        });
    }
    // The next number expected from each thread. Messages of different threads may interleave
    // freely; wParam picks the sender's counter and lParam must match it.
    std::vector<LParam> next(kThreads, 0);
    for (int received = 0; received < kThreads * kEach; ++received) {
        const std::optional<PostedMessage> message = queue.Take(5s);
        ASSERT_TRUE(message) << "after " << received << " messages";
        ASSERT_EQ(message->message, 0xC123u);
        ASSERT_LT(message->wParam, static_cast<WParam>(kThreads));
        EXPECT_EQ(message->lParam, next[message->wParam]++);
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(QueueMessageTarget, TakeWaitsForAMessageOrTheTimeOut) {
    QueueMessageTarget queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Take(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    std::thread late([&queue] {
        std::this_thread::sleep_for(20ms);
        queue.Post(7, 8, -9);
    });
    const std::optional<PostedMessage> message = queue.Take(5s);
    // Joined before the assertion, because a failed ASSERT returns at once and destroying a thread
    // that is still joinable ends the program.
    late.join();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (PostedMessage{7, 8, -9}));
}

} // namespace
