#include "comms/thread/KS_ObserverList.h"

#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(KS_ObserverList, NothingIsPostedWhileTheIdIsZero) {
    KS_ObserverList observers;
    QueueMessageTarget window;
    observers.AddObserver(&window);
    observers.Notify(eCommsLoggedOnMaster, 0);
    EXPECT_EQ(window.Pending(), 0u);
    observers.SetObserverMessage(0xC010);
    observers.Notify(eCommsProgress, -40);
    const auto posted = window.Take(0ms);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(*posted, (PostedMessage{0xC010, eCommsProgress, -40}));
}

// Writes its own address into a list that several windows share, so the list shows the order
// in which they were posted to.
class OrderWindow : public MessageTarget {
public:
    explicit OrderWindow(std::vector<const MessageTarget*>& order) : m_order(order) {}
    ~OrderWindow() override { Withdraw(); }
    bool Post(MessageId, WParam, LParam) override {
        m_order.push_back(this);
        return true;
    }

private:
    std::vector<const MessageTarget*>& m_order;
};

TEST(KS_ObserverList, EachWindowOnceInAscendingHandleOrder) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    std::vector<const MessageTarget*> order;
    OrderWindow windows[3] = {OrderWindow(order), OrderWindow(order), OrderWindow(order)};
    observers.AddObserver(&windows[2]);
    observers.AddObserver(&windows[0]);
    observers.AddObserver(&windows[2]);
    observers.AddObserver(&windows[1]);
    observers.Notify(eCommsNoSystem, 0);
    std::vector<const MessageTarget*> ascending = {&windows[0], &windows[1], &windows[2]};
    std::sort(ascending.begin(), ascending.end(), std::less<const MessageTarget*>());
    EXPECT_EQ(order, ascending) << "registered twice, notified once; ascending handles";

    order.clear();
    observers.RemoveObserver(&windows[1]);
    observers.RemoveObserver(&windows[1]);
    observers.Notify(eCommsStopped, 0);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(std::count(order.begin(), order.end(), &windows[1]), 0);
}

TEST(KS_ObserverList, AWindowDestroyedWithoutBeingRemovedReceivesNothing) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    QueueMessageTarget staying;
    auto leaving = std::make_unique<QueueMessageTarget>();
    observers.AddObserver(&staying);
    observers.AddObserver(leaving.get());
    leaving.reset();
    observers.Notify(eCommsStopped, 0); // under the address sanitizer a call into it would fail
    EXPECT_EQ(staying.Pending(), 1u);
}

TEST(KS_ObserverList, WindowsComingAndGoingWhileTheCommsThreadNotifies) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    std::atomic<bool> done{false};
    std::thread comms([&] {
        while (!done) {
            observers.Notify(eCommsProgress, 1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto window = std::make_unique<QueueMessageTarget>();
        observers.AddObserver(window.get());
        if (round % 2 == 0) {
            observers.RemoveObserver(window.get());
        }
        // Every other window is destroyed while still registered.
    }
    done = true;
    comms.join();
}

TEST(KS_CommsContext, StatusTextsGoToTheStatusWindowOnly) {
    KS_CommsContext context;
    QueueMessageTarget status;
    QueueMessageTarget observer;
    context.m_observers.SetObserverMessage(0xC010);
    context.m_observers.AddObserver(&observer);

    context.PostStatus(KS_StatusText::kIdle, 0);
    context.m_observers.Notify(eCommsLoggedOnMaster, 0);
    EXPECT_EQ(status.Pending(), 0u);
    EXPECT_EQ(observer.Pending(), 1u) << "no status window drops the texts only";

    context.SetStatusWindow(&status, 0xC020);
    context.PostStatus(KS_StatusText::kFoundModule, 0x0800);
    const auto posted = status.Take(0ms);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->message, 0xC020u);
    EXPECT_EQ(posted->wParam, 0x0800u);
    EXPECT_STREQ(reinterpret_cast<const char*>(posted->lParam), "Found module 0x%04X");

    context.SetStatusWindow(nullptr, 0);
    context.PostStatus(KS_StatusText::kIdle, 0);
    EXPECT_EQ(status.Pending(), 0u);
}

TEST(KS_CommsContext, DelayTextsAreFixedOnePerDotCount) {
    const char* none = KS_StatusText::DelayText(false, 0);
    const char* two = KS_StatusText::DelayText(false, 2);
    const char* found = KS_StatusText::DelayText(true, 3);
    EXPECT_STREQ(none, "Please Wait.");
    EXPECT_STREQ(two, "Please Wait...");
    EXPECT_STREQ(found, "Found module 0x%04X....");
    EXPECT_EQ(KS_StatusText::DelayText(false, 2), two) << "the same text each time";
    std::set<const char*> texts;
    for (std::uint32_t dots = 0; dots <= KS_StatusText::kMaxDelayDots; ++dots) {
        texts.insert(KS_StatusText::DelayText(true, dots));
    }
    EXPECT_EQ(texts.size(), KS_StatusText::kMaxDelayDots + 1);
    EXPECT_EQ(KS_StatusText::DelayText(true, 1000),
              KS_StatusText::DelayText(true, KS_StatusText::kMaxDelayDots));
    EXPECT_STREQ(two, "Please Wait...") << "a longer text later leaves this one as it was";
}

TEST(KS_CommsContext, StatusTextsAsTheUserSeesThem) {
    EXPECT_STREQ(KS_StatusText::kPowerCycleIn, "Power Cycle in %d secends");
    EXPECT_STREQ(KS_StatusText::kPerformingPowerCycle, "Preforming Power Cycle");
    EXPECT_STREQ(KS_StatusText::kNoSystem, "No system connected.");
}

} // namespace
