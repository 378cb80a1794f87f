// The model layer's process-wide objects: the rule language's token list and the evaluator whose
// variables every display rule shares. The library's lifetime builds them in its load order and
// empties them in its unload order; the rule evaluator reaches them here.
#pragma once

#include "model/params/KM_RuleEvaluator.h"
#include "model/params/KM_RuleToken.h"

class KM_ModelObjects {
public:
    // Becomes the process's objects (Process answers it), then registers every token.
    KM_ModelObjects();
    ~KM_ModelObjects();
    KM_ModelObjects(const KM_ModelObjects&) = delete;
    KM_ModelObjects& operator=(const KM_ModelObjects&) = delete;

    // The objects the library's lifetime built; they stay until the library unloads.
    static KM_ModelObjects& Process();

    // Empties the token list and the evaluator's variables.
    void TearDown();

    KM_RuleTokenList& RuleTokens() { return m_ruleTokens; }
    KM_RuleEvaluator& RuleEvaluator() { return m_ruleEvaluator; }

private:
    KM_RuleTokenList m_ruleTokens;
    KM_RuleEvaluator m_ruleEvaluator;
};
