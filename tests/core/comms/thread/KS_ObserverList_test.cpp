/*
 * Checks how comms codes and status texts travel from the posting side to windows, with in-process
 * message targets standing in for the windows. A test registers a target's handle with an observer
 * list or a context, posts, and then looks at what the target received. The list sends a code and
 * its value to each registered window, while the context sends texts to a single status window
 * under an id of its own. Delivery is complete when the posting call returns, so the
 * single-threaded tests read the queue with a zero wait. Two tests post from a second thread while
 * the windows change.
 */
#include "comms/thread/KS_ObserverList.h"

#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_CommsNotifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(KS_ObserverList, NothingIsPostedWhileTheIdIsZero) {
    KS_ObserverList observers;
    QueueMessageTarget window;
    observers.AddObserver(window.Handle());
    observers.Notify(eCommsLoggedOnMaster, 0);
    EXPECT_EQ(window.Pending(), 0u);
    observers.SetObserverMessage(0xC010);
    // The first message taken below is this one, which shows that the earlier code was dropped and
    // not kept until an id was set. The negative value checks that the sign survives the trip
    // through lParam.
    observers.Notify(eCommsProgress, -40);
    const auto posted = window.Take(0ms);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(*posted, (PostedMessage{0xC010, eCommsProgress, -40}));
}

// The thread posts the log-on once and then only polls until someone reads the system: a window
// that starts watching after it must still hear of it, but only while nothing else happened.
TEST(KS_ObserverList, AWindowAddedAfterTheLogOnIsHandedItWhileNothingFollowedIt) {
    constexpr MessageId kId = 0xC010;
    constexpr LParam kMap = 0x5A5A0;
    struct Case {
        const char* name;
        // With 0 here the codes are posted to nobody, yet the log-on must still be remembered; the
        // id then arrives only with the late AddObserver.
        MessageId idAtLogOn;
        std::vector<std::uint32_t> codesAfterLogOn;
        bool handed;
    };
    const Case cases[] = {
        {"no window yet, the id set", kId, {}, true},
        {"no window and no id yet", 0, {}, true},
        {"the information read started since", kId, {eCommsInfoReadStarted}, false},
        {"the system went since", kId, {eCommsNoSystem}, false},
        {"the thread stopped since", 0, {eCommsStopped}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KS_ObserverList observers;
        observers.SetObserverMessage(c.idAtLogOn);
        observers.Notify(eCommsLoggedOnMaster, 0);
        // The value is nonzero so that the late window's message proves both the code and its
        // lParam were kept from this call, and not those of the eCommsLoggedOnMaster before it.
        observers.Notify(eCommsLogonComplete, kMap);
        for (std::uint32_t code : c.codesAfterLogOn) {
            observers.Notify(code, 0);
        }
        QueueMessageTarget late;
        observers.AddObserver(late.Handle(), kId);
        if (c.handed) {
            const auto posted = late.Take(0ms);
            ASSERT_TRUE(posted.has_value());
            EXPECT_EQ(*posted, (PostedMessage{kId, eCommsLogonComplete, kMap}));
        }
        // Take has already removed the handed message, so zero means exactly one message in the
        // handed cases and none in the others.
        EXPECT_EQ(late.Pending(), 0u);
        observers.AddObserver(late.Handle(), kId);
        EXPECT_EQ(late.Pending(), 0u) << "a window already watching is not told again";
    }
}

TEST(KS_ObserverList, AWindowWatchingBeforeTheLogOnHearsItOnce) {
    KS_ObserverList observers;
    QueueMessageTarget early;
    observers.AddObserver(early.Handle(), 0xC010);
    observers.Notify(eCommsLogonComplete, 7);
    // The log-on is already remembered here, so a list that treated this as a new window would
    // raise the count to 2.
    observers.AddObserver(early.Handle(), 0xC010);
    QueueMessageTarget other;
    observers.AddObserver(other.Handle());
    EXPECT_EQ(early.Pending(), 1u);
    EXPECT_EQ(other.Pending(), 1u) << "an id of 0 keeps the one set, and the late window hears";
}

// Writes its own handle into a list that several windows share, so the list shows the order
// in which they were posted to.
class OrderWindow final : public MessageTarget {
public:
    // The handle is published in the constructor body, once m_order is bound, because a post may
    // arrive from then on.
    explicit OrderWindow(std::vector<WindowHandle>& order) : m_order(order) { Publish(); }
    // Withdrawing here, not in a base destructor, ends the posts while m_order and this Post
    // override still exist.
    ~OrderWindow() override { Withdraw(); }
    bool Post(MessageId, WParam, LParam) override {
        m_order.push_back(Handle());
        return true;
    }

private:
    std::vector<WindowHandle>& m_order;
};

TEST(KS_ObserverList, EachWindowOnceInAscendingHandleOrder) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    std::vector<WindowHandle> order;
    // The elements are built in place, so the handles published by the constructors belong to the
    // array's own objects and stay valid until the test ends.
    OrderWindow windows[3] = {OrderWindow(order), OrderWindow(order), OrderWindow(order)};
    observers.AddObserver(windows[2].Handle());
    observers.AddObserver(windows[0].Handle());
    observers.AddObserver(windows[2].Handle());
    observers.AddObserver(windows[1].Handle());
    observers.Notify(eCommsNoSystem, 0);
    std::vector<WindowHandle> ascending = {windows[0].Handle(), windows[1].Handle(),
                                           windows[2].Handle()};
    // Handle values need not follow the order of construction, so the expected order is sorted
    // instead of assumed.
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(order, ascending) << "registered twice, notified once; ascending handles";

    order.clear();
    observers.RemoveObserver(windows[1].Handle());
    // Removing a window that is no longer registered must do nothing: windows 0 and 2 still hear
    // the next code, once each.
    observers.RemoveObserver(windows[1].Handle());
    observers.Notify(eCommsStopped, 0);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(std::count(order.begin(), order.end(), windows[1].Handle()), 0);
}

TEST(KS_ObserverList, AWindowDestroyedWithoutBeingRemovedReceivesNothing) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    QueueMessageTarget staying;
    auto leaving = std::make_unique<QueueMessageTarget>();
    observers.AddObserver(staying.Handle());
    observers.AddObserver(leaving->Handle());
    // Destroyed without RemoveObserver, so the list still holds a handle that leads nowhere; the
    // Notify below must pass over it and still reach the window that stays.
    leaving.reset();
    // Often at the address the one that left had: the left one's handle must not reach it.
    const auto newcomer = std::make_unique<QueueMessageTarget>();
    observers.Notify(eCommsStopped, 0);
    EXPECT_EQ(staying.Pending(), 1u);
    EXPECT_EQ(newcomer->Pending(), 0u) << "never registered, so told nothing";
}

TEST(KS_ObserverList, WindowsComingAndGoingWhileTheCommsThreadNotifies) {
    KS_ObserverList observers;
    observers.SetObserverMessage(0xC010);
    std::atomic<bool> done{false};
    // There are no expectations here: the test fails by a crash, a hang or a report from a thread
    // sanitizer.
    std::thread comms([&] {
        while (!done) {
            observers.Notify(eCommsProgress, 1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto window = std::make_unique<QueueMessageTarget>();
        observers.AddObserver(window->Handle());
        if (round % 2 == 0) {
            observers.RemoveObserver(window->Handle());
        }
        // Every other window is destroyed while still registered.
    }
    // Must come before the join, since the loop in the thread ends only on this flag.
    done = true;
    comms.join();
}

TEST(KS_CommsContext, StatusTextsGoToTheStatusWindowOnly) {
    KS_CommsContext context;
    QueueMessageTarget status;
    QueueMessageTarget observer;
    context.m_observers.SetObserverMessage(0xC010);
    context.m_observers.AddObserver(observer.Handle());

    context.PostStatus(KS_StatusText::kIdle, 0);
    context.m_observers.Notify(eCommsLoggedOnMaster, 0);
    EXPECT_EQ(status.Pending(), 0u);
    EXPECT_EQ(observer.Pending(), 1u) << "no status window drops the texts only";

    context.SetStatusWindow(status.Handle(), 0xC020);
    // The Take below returns this text first, so the kIdle posted without a status window was not
    // saved for later.
    context.PostStatus(KS_StatusText::kFoundModule, 0x0800);
    const auto posted = status.Take(0ms);
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->message, 0xC020u);
    EXPECT_EQ(posted->wParam, 0x0800u);
    // What is posted is the address of the unformatted text, with its argument 0x0800 in wParam.
    // The window reads the text later, so the text must outlive the post.
    EXPECT_STREQ(reinterpret_cast<const char*>(posted->lParam), "Found module 0x%04X");

    context.SetStatusWindow(kNoWindow, 0);
    context.PostStatus(KS_StatusText::kIdle, 0);
    EXPECT_EQ(status.Pending(), 0u);
}

TEST(KS_CommsContext, AStatusWindowDestroyedWhileSetReceivesNothingNorDoesItsSuccessor) {
    KS_CommsContext context;
    auto first = std::make_unique<QueueMessageTarget>();
    context.SetStatusWindow(first->Handle(), 0xC020);
    // The context still holds this window's handle and id, and the next window may be allocated at
    // the same address.
    first.reset();
    const auto next = std::make_unique<QueueMessageTarget>();
    context.PostStatus(KS_StatusText::kIdle, 0);
    EXPECT_EQ(next->Pending(), 0u) << "the next status window is told only once it is set";
    context.SetStatusWindow(next->Handle(), 0xC020);
    context.PostStatus(KS_StatusText::kIdle, 0);
    EXPECT_EQ(next->Pending(), 1u);
}

// A window that counts the posts it receives and those carrying another window's id.
class IdCountingWindow final : public MessageTarget {
public:
    explicit IdCountingWindow(MessageId own) : m_own(own) { Publish(); }
    ~IdCountingWindow() override { Withdraw(); }
    // An id other than the window's own means that the handle and the id came from different
    // SetStatusWindow calls, for example 0xC021 arriving at the window made with 0xC020.
    bool Post(MessageId message, WParam, LParam) override {
        ++received;
        if (message != m_own) {
            ++foreign;
        }
        return true;
    }

    // Post counts on the thread that calls PostStatus while the test reads from its own, hence the
    // atomics.
    std::atomic<int> received{0};
    std::atomic<int> foreign{0};

private:
    const MessageId m_own;
};

// The window and its message id are set and read as a pair: a post that meets a change of
// status window gives the old window its id or the new one its id, never one the other's.
TEST(KS_CommsContext, AStatusWindowChangedWhileTextsArePostedGetsOnlyItsOwnId) {
    KS_CommsContext context;
    IdCountingWindow first(0xC020);
    IdCountingWindow second(0xC021);
    // Set before the posts start: a loaded machine may run every post before the loop below.
    context.SetStatusWindow(first.Handle(), 0xC020);
    std::atomic<bool> posting{true};
    std::thread comms([&] {
        for (int post = 0; post < 200000; ++post) {
            context.PostStatus(KS_StatusText::kIdle, 0);
        }
        posting = false;
    });
    // Keeps swapping the pair for as long as texts are posted, so that many posts meet a change
    // halfway.
    while (posting) {
        context.SetStatusWindow(first.Handle(), 0xC020);
        context.SetStatusWindow(second.Handle(), 0xC021);
    }
    comms.join();
    // Without this, a run in which no text arrived would pass the two checks below.
    EXPECT_GT(first.received + second.received, 0);
    EXPECT_EQ(first.foreign, 0);
    EXPECT_EQ(second.foreign, 0);
}

TEST(KS_CommsContext, DelayTextsAreFixedOnePerDotCount) {
    // The count is of dots added to the one already in the text: 0 gives one dot, 2 gives three.
    const char* none = KS_StatusText::DelayText(false, 0);
    const char* two = KS_StatusText::DelayText(false, 2);
    const char* found = KS_StatusText::DelayText(true, 3);
    EXPECT_STREQ(none, "Please Wait.");
    EXPECT_STREQ(two, "Please Wait...");
    EXPECT_STREQ(found, "Found module 0x%04X....");
    EXPECT_EQ(KS_StatusText::DelayText(false, 2), two) << "the same text each time";
    // Holds addresses, not contents: each dot count from 0 to kMaxDelayDots must have a text of
    // its own, because a window may still be reading an earlier one when the next is posted.
    std::set<const char*> texts;
    for (std::uint32_t dots = 0; dots <= KS_StatusText::kMaxDelayDots; ++dots) {
        texts.insert(KS_StatusText::DelayText(true, dots));
    }
    EXPECT_EQ(texts.size(), KS_StatusText::kMaxDelayDots + 1);
    // A count past the maximum yields the longest text, the very same pointer.
    EXPECT_EQ(KS_StatusText::DelayText(true, 1000),
              KS_StatusText::DelayText(true, KS_StatusText::kMaxDelayDots));
    EXPECT_STREQ(two, "Please Wait...") << "a longer text later leaves this one as it was";
}

// Compared letter by letter, spelling included, so a change to the wording must be made here as
// well.
TEST(KS_CommsContext, StatusTextsAsTheUserSeesThem) {
    EXPECT_STREQ(KS_StatusText::kPowerCycleIn, "Power Cycle in %d secends");
    EXPECT_STREQ(KS_StatusText::kPerformingPowerCycle, "Preforming Power Cycle");
    EXPECT_STREQ(KS_StatusText::kNoSystem, "No system connected.");
}

} // namespace
