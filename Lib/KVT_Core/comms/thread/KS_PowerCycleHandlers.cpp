/*
 * Runs the steps of a power cycle as actions of state-machine rows, reaching the system through
 * the protocol in the shared context. The steps do not call each other but post events: the end of
 * the sleep period posts PowerDown, an answer after power-up posts Start, and a failure posts
 * Restart. The two steps that wait over several Ticks keep their count in the handler and reset it
 * when they finish. Progress and results go out as status texts and observer notifications.
 */
#include "comms/thread/KS_PowerCycleHandlers.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "platform/TickClock.h"

namespace {

constexpr std::uint32_t kMsPerSecond = 1000;

} // namespace

// Only queues the Restart and then returns, so a caller that must not go on has to return by
// itself.
void PowerCyclePerentSTH::PowerCycleFailure() {
    KS_CommsContext& context = Ctx();
    context.PostStatus(KS_StatusText::kPowerCycleFailure, 0);
    context.m_observers.Notify(eCommsPowerCycleFailed, 0);
    context.PostEvent(eEventRestart);
}

void PowerCycleSleepSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    protocol.SetTalkingModule(0, kAddressingTries);
    // The steps after a failure still run; the Restart queued ends the cycle after them.
    if (!protocol.TestLoggedOn()) {
        PowerCycleFailure();
    }
    context.PostStatus(KS_StatusText::kPowerCycle, 0);
    protocol.PowerSleep();
}

void MaintainPowerCycleSTH::Execute() {
    KS_CommsContext& context = Ctx();
    if (!context.Protocol()->TestSleep()) {
        PowerCycleFailure();
        m_running = false;
        return;
    }
    const std::uint32_t now = GetTickCount();
    // The period starts at the first Tick that finds the system asleep, so time spent falling
    // asleep is not counted.
    if (!m_running) {
        m_startTick = now;
        m_running = true;
    }
    const std::uint32_t period = static_cast<std::uint32_t>(m_seconds) * kMsPerSecond;
    const std::uint32_t elapsed = TickClock::Elapsed(m_startTick, now);
    // With a period of 10 s and 2500 ms elapsed, 7500 ms remain and (7500 + 999) / 1000 shows 8.
    if (elapsed < period) {
        // Whole seconds left, rounded up: the full period first, 1 in the last second.
        const std::uint32_t left = (period - elapsed + kMsPerSecond - 1) / kMsPerSecond;
        context.PostStatus(KS_StatusText::kPowerCycleIn, left);
        return;
    }
    context.PostStatus(KS_StatusText::kPowerDown, 0);
    context.PostEvent(eEventPowerDown);
    m_running = false;
}

void PowerDownSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    if (!protocol.TestSleep()) {
        PowerCycleFailure();
    }
    context.PostStatus(KS_StatusText::kPerformingPowerCycle, 0);
    if (!protocol.PowerCycle()) {
        PowerCycleFailure();
    }
}

void PowerCycleRelogonSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC& protocol = *context.Protocol();
    // The module type's own settings: the link is back at its log-on speed after the cycle.
    protocol.LoadProtocol(protocol.GetMasterModule());
    // The transport has to take over the reloaded settings before the first log-on attempt.
    if (context.Transport() != nullptr) {
        context.Transport()->Configure(protocol.GetProtocolData());
    }
    bool loggedOn = false;
    for (int attempt = 0; attempt < kAttempts && !loggedOn; ++attempt) {
        // An attempt that does not find the system logged off sends no log-on but still uses up
        // one of the tries.
        if (protocol.TestLoggedOff()) {
            protocol.Logon();
            loggedOn = protocol.TestLoggedOn();
        }
    }
    if (loggedOn) {
        if (protocol.GetTalkingModule() == 0) {
            protocol.SetTalkingModule(protocol.GetMasterModule(), kAddressingTries);
        }
    } else {
        PowerCycleFailure();
    }
    protocol.SwitchToHighSpeedComm();
}

void WaitForPowerUpSTH::Execute() {
    KS_CommsContext& context = Ctx();
    KS_CommsProtocolABC* protocol = context.Protocol();
    // Only a QV system can be asked whether it is back.
    if (dynamic_cast<KS_QVProtocol*>(protocol) == nullptr) {
        // The cast also gives null when there is no protocol at all, so the pointer can be used
        // below this branch.
        PowerCycleFailure();
        m_countdown = m_initialCountdown;
        return;
    }
    if (protocol->TestLoggedOn()) {
        context.PostEvent(eEventStart);
        m_countdown = m_initialCountdown;
        return;
    }
    // With a countdown of 2, the first two unanswered Ticks bring it to 0 and the third reports
    // the failure.
    if (m_countdown > 0) {
        --m_countdown;
        return;
    }
    PowerCycleFailure();
    m_countdown = m_initialCountdown;
}

void PowerCycleCompletedSTH::Execute() {
    KS_CommsContext& context = Ctx();
    context.PostStatus(KS_StatusText::kPowerCycleCompleted, 0);
    context.m_observers.Notify(eCommsProgramWriteDone, 0);
    context.m_observers.Notify(eCommsPowerCycleDone, 0);
}
