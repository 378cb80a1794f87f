// The two process-wide flags with which the comms thread stops a running protocol operation,
// except inside the critical sequences that must not be cut short.
#pragma once

#include "KVT_Export.h"

#include <atomic>
#include <cstdint>

// A running protocol operation is asked to stop: reads and block transfers fail at once.
extern KVT_CORE_API std::atomic<bool> AbortRequested;
// A critical sequence runs: a request to stop is dropped.
extern KVT_CORE_API std::atomic<bool> AbortInhibited;

// False clears the request; true raises it unless a critical sequence runs, in which case the
// request is dropped rather than deferred.
KVT_CORE_API void SetAbortRequest(bool request);

// Marks a critical sequence for its lifetime: clears any request and inhibits new ones, then
// puts both flags back as they were, also when the scope is left early; a request cleared
// through SetAbortRequest(false) meanwhile is not brought back.
class KVT_CORE_API AbortInhibitScope {
public:
    AbortInhibitScope();
    ~AbortInhibitScope();
    AbortInhibitScope(const AbortInhibitScope&) = delete;
    AbortInhibitScope& operator=(const AbortInhibitScope&) = delete;

private:
    bool m_savedRequested;
    bool m_savedInhibited;
    std::uint32_t m_clearsAtEntry;
};
