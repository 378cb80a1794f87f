#include "comms/KS_CommsObjects.h"

namespace {

// Set by the lifetime's object while it exists.
KS_CommsObjects* g_process = nullptr;

} // namespace

KS_CommsObjects::KS_CommsObjects() {
    g_process = this;
}

KS_CommsObjects::~KS_CommsObjects() {
    if (g_process == this) {
        g_process = nullptr;
    }
}

KS_CommsObjects& KS_CommsObjects::Process() {
    return *g_process;
}

void KS_CommsObjects::TearDown() {
    m_emulatorLink.Close();
    m_definitions.Clear();
}
