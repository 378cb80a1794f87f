// A window that hears a protocol's progress notifications (eCommsProgress) and hands back their
// signed byte counts in the order posted.
#pragma once

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_ObserverList.h"
#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

class ProgressWindow {
public:
    explicit ProgressWindow(KS_CommsProtocolABC& protocol) {
        m_observers.SetObserverMessage(0xC100);
        m_observers.AddObserver(m_window.Handle());
        protocol.SetObserverList(&m_observers);
    }
    ~ProgressWindow() { m_observers.RemoveObserver(m_window.Handle()); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // The counts posted since the last call.
    std::vector<std::int64_t> Deltas() {
        std::vector<std::int64_t> deltas;
        while (const auto posted = m_window.Take(std::chrono::milliseconds(0))) {
            EXPECT_EQ(posted->wParam, static_cast<WParam>(eCommsProgress));
            deltas.push_back(static_cast<std::int64_t>(posted->lParam));
        }
        return deltas;
    }

private:
    QueueMessageTarget m_window;
    KS_ObserverList m_observers;
};
