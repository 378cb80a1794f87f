/*
 * Runs the tuning as a polled exchange: each status tick asks for the state, and PollState turns
 * the answer into text and buttons. Completion and Exit both send kGyroLeave and change to the
 * keep-alive timer. After Exit, m_exiting makes the next tick end the window.
 */
#include "Spinwell/GyroTuning.h"

namespace {

// The module's state answer is the index here, so the order must not change.
const char* const kStateTexts[] = {
    "To begin tuning press start",
    "Stop Driving First!\nTo start tuning press start",
    "Turn Faster Please",
    "Drive in Circles",
    "Good - Keep Turning",
    "Stop Driving",
    "Tunning Successfully Completed",
    "Tuning Failed",
    "Tuning Failed\nGyro/Motor Inverted",
    "Tuning Failed\nGyro faulty",
    "Communication Error...\nPlease exit & check connection",
};

constexpr int kDrivingState = 1;
constexpr int kLastOwnText = 8;

} // namespace

std::string GyroTuning::StateText(int state) {
    if (state < 0) {
        return kStateTexts[kCommunicationError];
    }
    // State 8 still shows its own text; 12, say, shows text 9.
    return kStateTexts[state > kLastOwnText ? kGyroFaulty : state];
}

void GyroTuning::Open() {
    m_view.ShowText(kTitleText);
    m_view.StartTimer(kStatusTimer, kSlowPollMs);
}

void GyroTuning::OnTimer(int id) {
    if (id == kStatusTimer) {
        PollState();
    } else {
        m_module.KeepAlive();
    }
    // The tick after Exit has sent its keep-alive by now, so the window ends after it.
    if (m_exiting) {
        m_view.StopTimer();
        m_view.End(true);
    }
}

void GyroTuning::PollState() {
    const int state = m_module.SendGyroCommand(kGyroState);
    m_view.ShowText(StateText(state));
    // The status timer runs on, so a later answer replaces this text.
    if (state < 0) {
        m_view.EnableStart(false);
        m_view.EnableStop(false);
    } else if (state == kDrivingState) {
        m_view.EnableStart(true);
    } else if (state == kCompleted) {
        const int result = m_module.SendGyroCommand(kGyroResult);
        m_view.ShowText(StateText(kCompleted) + "\ntuning result: " + std::to_string(result));
        m_view.EnableStart(true);
        m_view.EnableStop(false);
        m_view.StopTimer();
        m_module.SendGyroCommand(kGyroLeave);
        // Keep-alive ticks write no text, so the result stays on the screen.
        m_view.StartTimer(kKeepAliveTimer, kSlowPollMs);
    }
}

void GyroTuning::Start() {
    m_view.EnableStart(false);
    m_view.EnableStop(true);
    // Without a positive answer, the timer already running keeps its pace.
    if (m_module.SendGyroCommand(kGyroStart) > 0) {
        m_view.StartTimer(kStatusTimer, kFastPollMs);
    }
}

void GyroTuning::Stop() {
    m_view.EnableStart(true);
    m_view.EnableStop(false);
    m_view.StopTimer();
    m_module.SendGyroCommand(kGyroStop);
    m_view.StartTimer(kStatusTimer, kSlowPollMs);
}

void GyroTuning::Exit() {
    // Pressed again (Escape held down) it would put the end off by a tick each time.
    if (m_exiting) {
        return;
    }
    m_view.StopTimer();
    m_module.SendGyroCommand(kGyroLeave);
    m_view.StartTimer(kKeepAliveTimer, kSlowPollMs);
    m_exiting = true;
}

void GyroTuning::Close() {
    m_view.StopTimer();
    m_module.SendGyroCommand(kGyroLeave);
    m_view.End(false);
}
