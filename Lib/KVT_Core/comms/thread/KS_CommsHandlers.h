// The actions of the comms thread's transitions: log-on, the log-on delay, keep-alive and
// background scan, block transfers, abort, erasure, suspension, restart and exit.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_CommsContext.h"
#include "comms/thread/KS_StateMachine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

using CommsTransition = StateTransitionHandler<KS_CommsContext>;

// The log source of the comms thread and its actions.
inline constexpr char kCommsThreadSource[] = "Lib\\KVT_Core\\KS_CommsThread";
// The tries the thread's actions give the addressing of a module.
inline constexpr int kAddressingTries = 3;

// Where the log-on attempts find the module types to try, their settings and the protocol
// object of a family: the module database and the library's protocols unless a test sets
// another.
class KVT_CORE_API KS_LogonSource {
public:
    virtual ~KS_LogonSource();
    virtual int NumModules();
    virtual bool GetModuleID(int index, std::uint16_t& moduleId);
    // A plain protocol object holding the module type's settings; null when they do not load.
    virtual std::unique_ptr<KS_CommsProtocolABC> LoadSettings(std::uint16_t moduleId);
    // The protocol object of a family: QV for 0-3 and 5-14, TQ for 4, else the plain base.
    virtual std::unique_ptr<KS_CommsProtocolABC> MakeProtocol(std::uint16_t family);
};

// Whether the transfer action has posted the status text of the running transfer.
KVT_CORE_API extern std::atomic<bool> g_transferStatusPosted;

class KVT_CORE_API RestartSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API ExitThreadSTH : public StateIndependantHandler<KS_CommsContext> {
public:
    using StateIndependantHandler<KS_CommsContext>::StateIndependantHandler;
    void Execute() override;
};

class KVT_CORE_API AttemptLogonSTH : public CommsTransition {
public:
    AttemptLogonSTH(std::int32_t from, std::int32_t event, std::int32_t to,
                    KS_CommsContext* context, KS_LogonSource& source);
    void Execute() override;

private:
    KS_LogonSource& m_source;
    std::uint16_t m_moduleIndex = 0;
    std::uint16_t m_moduleCount = 0;
};

class KVT_CORE_API DelayStartSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API DelaySTH : public CommsTransition {
public:
    DelaySTH(std::int32_t from, std::int32_t event, std::int32_t to, KS_CommsContext* context,
             std::int32_t nextEvent)
        : CommsTransition(from, event, to, context), m_nextEvent(nextEvent) {}
    void Execute() override;
    // A delay an abort, a restart or a stop cut short is not continued: the next one is whole.
    void Enter() override { m_tickCount = 0; }

private:
    std::int32_t m_tickCount = 0;
    // The text posted last: a fixed text of the library, so it stays valid and unchanged
    // until the window handles it.
    const char* m_progressText = "";
    std::int32_t m_nextEvent;
};

class KVT_CORE_API GetModulesSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API MaintainLogonSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API TransferSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;

private:
    void PostStartText();
    void Complete();
    void Failed(bool critical, const KS_BlockKey& block);
};

class KVT_CORE_API AbortTransfersSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API EraseEventsSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
    void Execute() override;
};

class KVT_CORE_API MessageSTH : public CommsTransition {
public:
    MessageSTH(std::int32_t from, std::int32_t event, std::int32_t to, KS_CommsContext* context,
               std::int32_t replyCode)
        : CommsTransition(from, event, to, context), m_replyCode(replyCode) {}
    void Execute() override;

private:
    std::int32_t m_replyCode;
};

class KVT_CORE_API DoNothingSTH : public CommsTransition {
public:
    using CommsTransition::CommsTransition;
};

// The comms thread's transitions in their fixed order; the first that matches wins.
KVT_CORE_API std::vector<std::unique_ptr<CommsTransition>>
BuildCommsTransitions(KS_CommsContext& context, KS_LogonSource& source);
