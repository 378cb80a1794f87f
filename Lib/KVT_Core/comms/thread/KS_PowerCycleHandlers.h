// The actions of the power-cycle sequence after a write: the system is put to sleep, a sleep
// period is counted down, the power-cycle command is sent, and after the log-in delay the
// thread logs on again and waits for the system to answer, twice for a full cycle and once for
// a fast one. A failing step posts 23 and restarts the thread.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_CommsHandlers.h"

#include <cstdint>

// The base of the power-cycle actions, with the failure they share.
class KVT_CORE_API PowerCyclePerentSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;

protected:
    // "Power Cycle Failure.", eCommsPowerCycleFailed, and a Restart queued.
    void PowerCycleFailure();
};

// Addresses the master and puts the system to sleep.
class KVT_CORE_API PowerCycleSleepSTH : public PowerCyclePerentSTH {
public:
    using PowerCyclePerentSTH::PowerCyclePerentSTH;
    void Execute() override;
};

// One step per Tick: counts the sleep period down while the system sleeps, then queues
// PowerDown. Counts on the monotonic tick, so a step of the calendar clock changes nothing.
class KVT_CORE_API MaintainPowerCycleSTH : public PowerCyclePerentSTH {
public:
    MaintainPowerCycleSTH(std::int32_t from, std::int32_t event, std::int32_t to,
                          KS_CommsContext* context, std::int32_t seconds)
        : PowerCyclePerentSTH(from, event, to, context), m_seconds(seconds) {}
    void Execute() override;
    // A countdown an abort or a restart cut short is not continued: the next one is whole.
    void Enter() override { m_running = false; }

private:
    std::int32_t m_seconds;
    // Where the countdown began; only meaningful while it runs.
    std::uint32_t m_startTick = 0;
    bool m_running = false;
};

// Sends the power-cycle command to the sleeping system.
class KVT_CORE_API PowerDownSTH : public PowerCyclePerentSTH {
public:
    using PowerCyclePerentSTH::PowerCyclePerentSTH;
    void Execute() override;
};

// Logs on to the master again (three attempts) and goes back to the high speed.
class KVT_CORE_API PowerCycleRelogonSTH : public PowerCyclePerentSTH {
public:
    using PowerCyclePerentSTH::PowerCyclePerentSTH;
    void Execute() override;

private:
    static constexpr int kAttempts = 3;
};

// One test per Tick whether the system answers again: countdown + 1 tests in all.
class KVT_CORE_API WaitForPowerUpSTH : public PowerCyclePerentSTH {
public:
    WaitForPowerUpSTH(std::int32_t from, std::int32_t event, std::int32_t to,
                      KS_CommsContext* context, std::int32_t countdown)
        : PowerCyclePerentSTH(from, event, to, context), m_initialCountdown(countdown),
          m_countdown(countdown) {}
    void Execute() override;
    // Every wait for power-up gives the system all its tests, however the last one ended.
    void Enter() override { m_countdown = m_initialCountdown; }

private:
    std::int32_t m_initialCountdown;
    std::int32_t m_countdown;
};

class KVT_CORE_API PowerCycleCompletedSTH : public PowerCyclePerentSTH {
public:
    using PowerCyclePerentSTH::PowerCyclePerentSTH;
    void Execute() override;
};
