// The comms thread's states and events, and the table-driven machine's transitions: each names
// a from-state, an event and a to-state and carries an action.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <cstdio>

enum KS_CommsState : std::int32_t {
    eStateStart = 0,
    eStateLoggedOff = 1,
    eStateLogOnDelay = 2,
    eStateLoggedOn = 3,
    eStateSuspended = 4,
    eStateExitThread = 5,
    eStatePowerCycle1 = 6,
    eStatePowerCycleDelay1 = 7,
    eStatePowerCycleDelay2 = 8,
    eStatePowerCycleUp1 = 9,
    eStatePowerCycle2 = 10,
    eStatePowerCycleDelay3 = 11,
    eStatePowerCycleUp2 = 12,
};

enum KS_CommsEvent : std::int32_t {
    eEventNone = 0,
    eEventStart = 1,
    eEventGetModules = 2,
    eEventTransfer = 3,
    eEventAbort = 4,
    eEventTick = 5,
    eEventRestart = 6,
    eEventSuspend = 7,
    eEventEnable = 8,
    eEventExit = 9,
    eEventPing = 10,
    eEventPowerCycle = 11,
    eEventFastPowerCycle = 12,
    eEventPowerDown = 13,
    eEventMsgACK = 14,
    eEventErase = 15,
    eEventMsgOK = 16,
    eEventMsgFail = 17,
};

// The names the log lines show; "?" for a value outside the lists.
KVT_CORE_API const char* CommsStateName(std::int32_t state);
KVT_CORE_API const char* CommsEventName(std::int32_t event);

template <class Context> class StateTransitionHandler {
public:
    StateTransitionHandler(std::int32_t from, std::int32_t event, std::int32_t to, Context* context)
        : m_from(from), m_to(to), m_event(event), m_context(context) {
        std::snprintf(m_text, sizeof(m_text), "SM: %s -> %s (%s)\n", CommsStateName(from),
                      CommsStateName(to), CommsEventName(event));
    }
    virtual ~StateTransitionHandler() = default;
    StateTransitionHandler(const StateTransitionHandler&) = delete;
    StateTransitionHandler& operator=(const StateTransitionHandler&) = delete;

    virtual bool MatchesEvent(std::int32_t event) { return event == m_event; }
    // The action; the base does nothing.
    virtual void Execute() {}
    // Called when the machine comes into this row's from-state from another state. A row that
    // counts over the Ticks of its state starts its count afresh here, so that a count cut short
    // by an abort or a restart is never carried into the next visit.
    virtual void Enter() {}
    virtual bool Matches(std::int32_t state, std::int32_t event) {
        return state == m_from && MatchesEvent(event);
    }

    std::int32_t From() const { return m_from; }
    std::int32_t To() const { return m_to; }
    std::int32_t Event() const { return m_event; }
    const char* Text() const { return m_text; }

protected:
    Context& Ctx() { return *m_context; }

private:
    std::int32_t m_from;
    std::int32_t m_to;
    std::int32_t m_event;
    Context* m_context;
    char m_text[100];
};

// Takes its event in every state.
template <class Context> class StateIndependantHandler : public StateTransitionHandler<Context> {
public:
    using StateTransitionHandler<Context>::StateTransitionHandler;
    bool Matches(std::int32_t, std::int32_t event) override { return this->MatchesEvent(event); }
};

template <class Context> class KS_StateMachine {
public:
    KS_StateMachine() = default;
    virtual ~KS_StateMachine() = default;
    KS_StateMachine(const KS_StateMachine&) = delete;
    KS_StateMachine& operator=(const KS_StateMachine&) = delete;
};
