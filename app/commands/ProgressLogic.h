// What the progress dialog shows and how it ends, without a window: fed the steps of the
// controller operation it runs, the ticks of its two timers and the user's cancel, it gives the
// bar's range and position, the caption, when to sound the tone and the result.
#pragma once

#include "facade/operations/KI_ControllerOperation.h"

#include <cstdint>
#include <functional>
#include <optional>

// The dialog's end code; the frame turns it into a message.
enum class ProgressResult : int {
    Ended = 0,
    ShortWrite = 1,
    NotStarted = 2,
    Cancelled = 3,
    Failed = 4,
    PowerCycled = 5,
    PowerCycleFailed = 6
};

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
    // The interface texts of the captions and the Cancel button.
    static constexpr std::uint32_t kReadingText = 47;
    static constexpr std::uint32_t kWritingText = 48;
    static constexpr std::uint32_t kCancelText = 55;
    static constexpr std::uint32_t kPowerCyclingText = 198;

    // Starts the timer of the id, ticking every kTimerMs; false when it cannot be started.
    using StartTimer = std::function<bool(int timerId)>;

    ProgressLogic(bool write, StartTimer startTimer);

    // The operation's Start answered; a transfer that did not start ends with NotStarted.
    void Opened(bool started);
    ProgressEffects OnEvent(const KI_OperationEvent& event);
    ProgressEffects OnTick(int timerId);
    ProgressEffects Cancel();

    int Range() const { return m_range; }
    int Position() const { return m_position; }
    // The caption's interface text; none before the transfer started.
    std::optional<std::uint32_t> CaptionText() const { return m_caption; }
    // Set once; nothing changes after it.
    std::optional<ProgressResult> Result() const { return m_result; }
    // The timer that runs now, 0 for none.
    int RunningTimer() const { return m_timer; }

private:
    ProgressEffects End(ProgressResult result, bool beep);
    void Started(unsigned long announced);
    ProgressEffects PowerCycleStarted();

    const bool m_write;
    StartTimer m_startTimer;
    int m_range = 10;
    int m_position = 0;
    std::optional<std::uint32_t> m_caption;
    std::optional<ProgressResult> m_result;
    int m_timer = 0;
    int m_ticks = 0;
};
