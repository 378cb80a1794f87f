#include "comms/protocol/KS_AbortFlags.h"

// Atomic because the GUI thread raises the request while the comms thread reads it.
std::atomic<bool> AbortRequested{false};
std::atomic<bool> AbortInhibited{false};

void SetAbortRequest(bool request) {
    AbortRequested.store(request && !AbortInhibited.load());
}

AbortInhibitScope::AbortInhibitScope()
    : m_savedRequested(AbortRequested.load()), m_savedInhibited(AbortInhibited.load()) {
    AbortInhibited.store(true);
    AbortRequested.store(false);
}

AbortInhibitScope::~AbortInhibitScope() {
    AbortRequested.store(m_savedRequested);
    AbortInhibited.store(m_savedInhibited);
}
