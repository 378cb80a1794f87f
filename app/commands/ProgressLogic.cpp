#include "commands/ProgressLogic.h"

#include "ui/InterfaceTextIds.h"

#include <algorithm>
#include <climits>
#include <utility>

ProgressLogic::ProgressLogic(bool write, StartTimer startTimer)
    : m_write(write), m_startTimer(std::move(startTimer)) {}

void ProgressLogic::Opened(bool started) {
    if (!started) {
        End(false);
        return;
    }
    m_caption = m_write ? text_ids::kWriting : text_ids::kReading;
}

ProgressEffects ProgressLogic::End(bool beep) {
    m_ended = true;
    m_timer = 0;
    return {beep, false};
}

void ProgressLogic::Started(unsigned long announced) {
    if (announced != 0) {
        m_range = announced > INT_MAX ? INT_MAX : static_cast<int>(announced);
        return;
    }
    // Nothing to move: a short timed progress, so that the user sees the transfer happen.
    m_timer = m_startTimer(kEmptyTransferTimer) ? kEmptyTransferTimer : 0;
    m_ticks = 0;
    m_range = kEmptyTransferTicks;
}

ProgressEffects ProgressLogic::PowerCycleStarted() {
    // A cycle that cannot be timed is not followed: the command stays power-cycling, which the
    // frame shows as a cycle that failed.
    if (!m_startTimer(kPowerCycleTimer)) {
        return End(true);
    }
    m_timer = kPowerCycleTimer;
    m_ticks = 0;
    m_range = kPowerCycleTicks;
    m_position = 0;
    m_caption = text_ids::kPowerCycling;
    return {};
}

ProgressEffects ProgressLogic::OnEvent(const KI_OperationEvent& event) {
    if (m_ended) {
        return {};
    }
    const bool emptyTransfer = m_timer == kEmptyTransferTimer;
    switch (event.step) {
    case KI_OperationStep::Started:
        Started(event.bytes);
        return {};
    case KI_OperationStep::Progress:
        m_position = m_position + static_cast<long>(event.bytes) > m_range
                         ? m_range
                         : m_position + static_cast<int>(event.bytes);
        return {};
    case KI_OperationStep::Done:
        // An empty transfer's done code comes within its timed second, which ends it.
        if (emptyTransfer || m_timer == kPowerCycleTimer) {
            return {};
        }
        return End(true);
    case KI_OperationStep::ShortTransfer:
        return End(true);
    case KI_OperationStep::Failed:
        return End(true);
    case KI_OperationStep::PowerCycleStarted:
        return PowerCycleStarted();
    case KI_OperationStep::PowerCycleDone:
        return End(false);
    case KI_OperationStep::PowerCycleFailed:
        return End(true);
    case KI_OperationStep::Ignored:
        break;
    }
    return {};
}

ProgressEffects ProgressLogic::OnTick(int timerId) {
    if (m_ended || timerId != m_timer) {
        return {};
    }
    ++m_ticks;
    if (timerId == kEmptyTransferTimer && m_ticks >= kEmptyTransferTicks) {
        return End(true);
    }
    // After the power cycle's eighteen seconds the bar stays full and the dialog waits for
    // the cycle's own code, or the user's cancel.
    m_position = std::min(m_ticks, m_range);
    return {};
}

ProgressEffects ProgressLogic::Cancel() {
    if (m_ended) {
        return {};
    }
    ProgressEffects effects = End(false);
    effects.abort = true;
    return effects;
}
