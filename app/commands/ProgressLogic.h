// What the progress dialog shows and when it ends, without a window: fed the steps of the
// controller operation it runs, the ticks of its two timers and the user's cancel, it gives the
// bar's range and position, the caption, when to sound the tone and when to close. How the
// command ended is the operation's outcome.
#pragma once

#include "facade/operations/KI_ControllerOperation.h"

#include <cstdint>
#include <functional>
#include <optional>

// What the window must do besides showing the new state.
struct ProgressEffects {
    bool beep = false;
    bool abort = false;
};

class ProgressLogic {
public:
    static constexpr int kEmptyTransferTimer = 4096;
    static constexpr int kPowerCycleTimer = 4097;
    static constexpr int kTimerMs = 50;
    // An empty transfer shows one second of progress; a power cycle eighteen.
    static constexpr int kEmptyTransferTicks = 20;
    static constexpr int kPowerCycleTicks = 360;

    // Starts the timer of the id, ticking every kTimerMs; false when it cannot be started.
    using StartTimer = std::function<bool(int timerId)>;

    ProgressLogic(bool write, StartTimer startTimer);

    // The operation's Start answered; a transfer that did not start ends the dialog.
    void Opened(bool started);
    ProgressEffects OnEvent(const KI_OperationEvent& event);
    ProgressEffects OnTick(int timerId);
    ProgressEffects Cancel();

    int Range() const { return m_range; }
    int Position() const { return m_position; }
    // The caption's interface text; none before the transfer started.
    std::optional<std::uint32_t> CaptionText() const { return m_caption; }
    // Set once; nothing changes after it.
    bool Ended() const { return m_ended; }
    // The timer that runs now, 0 for none.
    int RunningTimer() const { return m_timer; }

private:
    ProgressEffects End(bool beep);
    void Started(unsigned long announced);
    ProgressEffects PowerCycleStarted();

    const bool m_write;
    StartTimer m_startTimer;
    int m_range = 10;
    int m_position = 0;
    std::optional<std::uint32_t> m_caption;
    bool m_ended = false;
    int m_timer = 0;
    int m_ticks = 0;
};
