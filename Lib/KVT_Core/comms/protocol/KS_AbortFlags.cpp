#include "comms/protocol/KS_AbortFlags.h"

// Atomic because the GUI thread raises the request while the comms thread reads it.
std::atomic<bool> AbortRequested{false};
std::atomic<bool> AbortInhibited{false};

namespace {
// Counts the clears, so a scope can tell that a request it saved was withdrawn meanwhile.
std::atomic<std::uint32_t> g_requestClears{0};
} // namespace

void SetAbortRequest(bool request) {
    if (!request) {
        g_requestClears.fetch_add(1);
    }
    AbortRequested.store(request && !AbortInhibited.load());
}

AbortInhibitScope::AbortInhibitScope()
    : m_savedRequested(AbortRequested.load()), m_savedInhibited(AbortInhibited.load()),
      m_clearsAtEntry(g_requestClears.load()) {
    AbortInhibited.store(true);
    AbortRequested.store(false);
}

AbortInhibitScope::~AbortInhibitScope() {
    // A request withdrawn while the scope was open stays withdrawn.
    if (g_requestClears.load() == m_clearsAtEntry) {
        AbortRequested.store(m_savedRequested);
    }
    AbortInhibited.store(m_savedInhibited);
}
