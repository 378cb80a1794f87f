/*
 * Posts messages to real windows and checks their order, their refusal once the window is gone,
 * who owns a path, and how far a broadcast reaches. A MessageWindow turns the events that arrive
 * back into WindowMessage records and appends them to a shared vector that outlives it. The tests
 * post through a handle, from this thread or a worker, then let events run before they look at the
 * vector. The handlers run on the GUI thread, so the vectors need no lock, whereas counters shared
 * with a worker are atomic.
 */
#include "ui/WindowMessages.h"

#include "support/GuiTest.h"
#include "ui/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A real window with its message target, keeping what reaches it where the test can see it
// after the window is gone.
class MessageWindow : public wxFrame {
public:
    // The caller keeps a second reference to the vector, so what was received can still be read
    // after the window and its own reference are destroyed.
    explicit MessageWindow(std::shared_ptr<std::vector<WindowMessage>> received)
        : wxFrame(nullptr, wxID_ANY, "messages"), m_target(*this), m_received(std::move(received)) {
        Bind(EVT_WINDOW_MESSAGE,
             [this](wxThreadEvent& event) { m_received->push_back(MessageOf(event)); });
    }
    WindowHandle Handle() const { return m_target.Handle(); }

private:
    WxMessageTarget m_target;
    std::shared_ptr<std::vector<WindowMessage>> m_received;
};

using Received = std::shared_ptr<std::vector<WindowMessage>>;

Received NewReceived() {
    return std::make_shared<std::vector<WindowMessage>>();
}

// Computed during static initialisation, before any test body runs.
const MessageId kStatus = registered_messages::Register().commsStatus;

} // namespace

TEST(WindowMessages, AThousandPostsFromAWorkerArriveInTheirOrder) {
    constexpr int kPosts = 1000;
    const Received received = NewReceived();
    auto* window = new MessageWindow(received);
    std::atomic<int> refused{0};
    // The worker gets a copy of the handle and never touches the window object, which belongs to
    // the GUI thread.
    std::thread worker([handle = window->Handle(), &refused] {
        for (int i = 0; i < kPosts; ++i) {
            // The index travels in both parameters, as i and as -i, so post 5 must arrive as 5 and
            // -5. That shows the order and also that a negative lParam keeps its sign.
            if (!PostToLiveTarget(handle, kStatus, static_cast<WParam>(i), -i)) {
                ++refused;
            }
        }
    });
    EXPECT_TRUE(gui_test::WaitFor([&] { return received->size() >= kPosts; }));
    // Joining comes before the checks, so the count of refusals is final, and before the window is
    // deleted, so no post can still be under way.
    worker.join();
    EXPECT_EQ(refused, 0);
    // This has to stop the test on a mismatch, because the loop below indexes up to kPosts - 1.
    ASSERT_EQ(received->size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) {
        const WindowMessage& message = (*received)[static_cast<std::size_t>(i)];
        ASSERT_EQ(message.message, kStatus);
        ASSERT_EQ(message.wParam, static_cast<WParam>(i)) << "out of order";
        ASSERT_EQ(message.lParam, -i);
    }
    gui_test::DeleteTestWindow(window);
}

TEST(WindowMessages, AWindowDestroyedWithMessagesPendingGetsNoneOfThem) {
    const Received received = NewReceived();
    auto* window = new MessageWindow(received);
    const WindowHandle handle = window->Handle();
    for (int i = 0; i < 10; ++i) {
        // No events are run between these posts and the deletion, so all ten are still waiting
        // when the window goes.
        ASSERT_TRUE(PostToLiveTarget(handle, kStatus, 1, 2));
    }
    gui_test::DeleteTestWindow(window);
    // Events run once more after the deletion: a message that had survived its window would be
    // delivered here and show in the vector.
    gui_test::RunPendingEvents();
    EXPECT_TRUE(received->empty());
    EXPECT_FALSE(PostToLiveTarget(handle, kStatus, 1, 2)) << "a post after the window went";

    // Nor does a window built afterwards, wherever it lands, get what was meant for the old one.
    const Received laterReceived = NewReceived();
    auto* later = new MessageWindow(laterReceived);
    // The new window may be given the old one's memory, so a handle made from the address alone
    // could come out equal. The old handle has to stay dead even then.
    EXPECT_NE(later->Handle(), handle);
    EXPECT_FALSE(PostToLiveTarget(handle, kStatus, 1, 2));
    gui_test::RunPendingEvents();
    EXPECT_TRUE(laterReceived->empty());
    gui_test::DeleteTestWindow(later);
}

TEST(WindowMessages, AWorkerPostingWhileItsWindowIsDestroyedIsRefusedAndNothingBreaks) {
    constexpr int kMostPosts = 200000;
    const Received received = NewReceived();
    auto* window = new MessageWindow(received);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> refusedAfterwards{0};
    // The lambda holds references to locals of this test, so the thread must be joined before they
    // go out of scope.
    std::thread worker([handle = window->Handle(), &stop, &accepted, &refusedAfterwards] {
        // Bounded and paced: a worker flooding the queue faster than the GUI thread drains it
        // keeps that thread inside its pending events for good.
        for (int round = 0; !stop && round < kMostPosts; ++round) {
            if (PostToLiveTarget(handle, kStatus, 0, 0)) {
                ++accepted;
            } else {
                ++refusedAfterwards;
            }
            // With this pause the loop's upper bound of 200000 rounds lasts at least 200000 · 50
            // µs = 10 s, which leaves time for both waits below in an ordinary run.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Waiting for more than 100 accepted posts makes sure the worker is in full swing when the
    // window is deleted; otherwise the deletion might come before its first post.
    EXPECT_TRUE(gui_test::WaitFor([&] { return accepted > 100; }));
    gui_test::DeleteTestWindow(window);
    EXPECT_TRUE(gui_test::WaitFor([&] { return refusedAfterwards > 100; }));
    stop = true;
    worker.join();
    // Not an equality: posts accepted shortly before the deletion may still have been pending and
    // were dropped with the window.
    EXPECT_LE(received->size(), static_cast<std::size_t>(accepted.load()));
}

TEST(WindowMessages, TheFileOpenMessageCarriesItsOwnCopyOfThePath) {
    const Received received = NewReceived();
    auto* window = new MessageWindow(received);
    {
        std::string path = "/home/tech/Programs/chair 12.opr";
        ASSERT_TRUE(PostFileOpen(window->Handle(), path));
        path.assign(path.size(), 'x'); // the poster's string changes and goes before the handling
    }
    // Stops the test if nothing came, since front() on an empty vector is undefined.
    ASSERT_TRUE(gui_test::WaitFor([&] { return !received->empty(); }));
    const WindowMessage& message = received->front();
    EXPECT_EQ(message.message, registered_messages::Register().fileOpen);
    EXPECT_EQ(message.path, "/home/tech/Programs/chair 12.opr");
    EXPECT_EQ(message.wParam, 0u) << "no address of the poster's string reaches the window";
    gui_test::DeleteTestWindow(window);
}

TEST(WindowMessages, ABroadcastReachesEveryTopLevelWindowOnce) {
    std::vector<Received> received;
    std::vector<wxTopLevelWindow*> windows;
    for (int i = 0; i < 3; ++i) {
        received.push_back(NewReceived());
        windows.push_back(new MessageWindow(received.back()));
    }
    windows[1]->Show(); // shown or hidden alike
    // A dialog is a top-level window too.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "dialog");
    const Received dialogReceived = NewReceived();
    // The lambda holds its own reference to the vector. A plain wxDialog has no MessageWindow
    // handler, so one is bound here that records in the same way.
    dialog->Bind(EVT_WINDOW_MESSAGE, [dialogReceived](wxThreadEvent& event) {
        dialogReceived->push_back(MessageOf(event));
    });
    received.push_back(dialogReceived);
    windows.push_back(dialog);

    const MessageId changed = registered_messages::Register().programElementChanged;
    BroadcastToTopLevelWindows(changed, 7, 8);
    EXPECT_TRUE(gui_test::WaitFor([&] {
        return std::all_of(received.begin(), received.end(),
                           [](const Received& r) { return !r->empty(); });
    }));
    // The wait ends as soon as each window has one message. Running what is still queued gives a
    // second copy the chance to arrive before the sizes are compared with 1.
    gui_test::RunPendingEvents();
    for (const Received& r : received) {
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ(r->front().message, changed);
        EXPECT_EQ(r->front().wParam, 7u);
        EXPECT_EQ(r->front().lParam, 8);
    }
    for (wxTopLevelWindow* window : windows) {
        gui_test::DeleteTestWindow(window);
    }
}
