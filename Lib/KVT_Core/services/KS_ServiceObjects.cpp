/*
 * Publishes the process's service objects through one pointer, which Process dereferences
 * unchecked, so the objects must exist before any call.
 */
#include "services/KS_ServiceObjects.h"

namespace {

// Set by the lifetime's object while it exists.
KS_ServiceObjects* g_process = nullptr;

} // namespace

KS_ServiceObjects::Current::Current(KS_ServiceObjects& owner) : objects(owner) {
    g_process = &owner;
}

// Members are destroyed in reverse order, so the caches can still reach their registry through
// Process.
KS_ServiceObjects::Current::~Current() {
    if (g_process == &objects) {
        g_process = nullptr;
    }
}

KS_ServiceObjects::KS_ServiceObjects() = default;

KS_ServiceObjects::~KS_ServiceObjects() = default;

KS_ServiceObjects& KS_ServiceObjects::Process() {
    return *g_process;
}

void KS_ServiceObjects::TearDown() {
    m_errorContext.Close();
    m_commsLogs.CloseAll();
    m_groupNameCache.Clear();
    m_textLineCache.Clear();
    m_textCache.Clear();
}
