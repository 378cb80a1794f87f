/*
 * Keeps the pointer behind Process(), which may be called only while a KM_ModelObjects exists.
 */
#include "model/KM_ModelObjects.h"

namespace {

// Set by the lifetime's object while it exists.
KM_ModelObjects* g_process = nullptr;

} // namespace

KM_ModelObjects::KM_ModelObjects() {
    g_process = this;
    KM_RuleToken::RegisterLanguageTokens();
}

KM_ModelObjects::~KM_ModelObjects() {
    // If a later object has taken over, its pointer is left alone.
    if (g_process == this) {
        g_process = nullptr;
    }
}

KM_ModelObjects& KM_ModelObjects::Process() {
    return *g_process;
}

void KM_ModelObjects::TearDown() {
    m_ruleTokens.clear();
    m_ruleEvaluator.ClearVariables();
}
