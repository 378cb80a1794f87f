// C++ gives no order of initialisation across translation units, so every process-wide object of
// the library whose order matters is built and torn down here, in one place.
#include "services/KS_LibraryLifetime.h"

#include "model/params/KM_RuleEvaluator.h"
#include "model/params/StringCache.h"
#include "services/CSingleton.tpp"
#include "services/KD_Resource.h"
#include "services/KP_CommsLogStream.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <openssl/crypto.h>

#include <mutex>

// The one instantiation of each singleton, exported for every deliverable.
template class CSingleton<KS_Security>;
template class CSingleton<KS_Log>;
template class CSingleton<KS_VerifyLog>;
template class CSingleton<KS_GUILog>;
template class CSingleton<KD_Resource>;
template class CSingleton<KS_ModuleDatabase>;
template class CSingleton<KS_Librarian>;

namespace {

// Members are constructed in load order and torn down in reverse. Each step names the objects
// it holds; the ones whose classes are not built yet keep their place as a comment.
class LibraryGlobals {
public:
    // OpenSSL would otherwise clean itself up from an exit handler, which runs before this
    // library's teardown when it was first used after load; the logs encipher themselves in the
    // teardown and need it still working.
    LibraryGlobals() {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        // Step 10 ends with the registration of every token into the list.
        KM_RuleToken::RegisterLanguageTokens();
    }
    ~LibraryGlobals() { TearDown(); }
    LibraryGlobals(const LibraryGlobals&) = delete;
    LibraryGlobals& operator=(const LibraryGlobals&) = delete;

    void TearDown() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tornDown) {
            return;
        }
        m_tornDown = true;
        // Step 11 in reverse: the singletons. The module database goes while the logs still
        // exist, the logs before the librarian.
        CSingleton<KS_Security>::Destroy();
        CSingleton<KS_ModuleDatabase>::Destroy();
        CSingleton<KS_GUILog>::Destroy();
        CSingleton<KS_VerifyLog>::Destroy();
        CSingleton<KS_Log>::Destroy();
        CSingleton<KS_Librarian>::Destroy();
        // Step 10: the rule language's tables.
        m_ruleTokens.clear();
        m_ruleEvaluator.ClearVariables();
        // Step 9: the emulator transport.
        // Step 8: the protocols' module-definition map.
        // Step 7: the text-library binding (its KVR_Destroy).
        CSingleton<KD_Resource>::Destroy();
        // Step 6: the per-thread error-context store.
        m_errorContext.Close();
        // Step 5: the cache, port and comms log streams.
        m_commsLogs.CloseAll();
        // Steps 4 to 2: the group-name, text-line and display text caches are emptied. They stay
        // in the registry (step 1) until unload, and the registry stays until then too, so that
        // the caches of the program and plug-ins can still leave it when they go.
        m_groupNameCache.Clear();
        m_textLineCache.Clear();
        m_textCache.Clear();
    }

    StringCache::Registry& TextCacheRegistry() { return m_textCacheRegistry; }
    StringCache& TextCache() { return m_textCache; }
    StringCache& TextLineCache() { return m_textLineCache; }
    StringCache& GroupNameCache() { return m_groupNameCache; }
    KP_ErrorContextStore& ErrorContext() { return m_errorContext; }
    KP_CommsLogStreams& CommsLogs() { return m_commsLogs; }
    KM_RuleTokenList& RuleTokens() { return m_ruleTokens; }
    KM_RuleEvaluator& RuleEvaluator() { return m_ruleEvaluator; }

    bool TornDown() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_tornDown;
    }

private:
    // Step 1: registry of text caches, which the caches of steps 2 to 4 join as they are built.
    StringCache::Registry m_textCacheRegistry;
    // Step 2: display text cache, loading from the text library.
    StringCache m_textCache{true};
    // Step 3: text-line cache.  Step 4: group-name cache.
    StringCache m_textLineCache;
    StringCache m_groupNameCache;
    // Step 5: comms, port and cache log streams.
    KP_CommsLogStreams m_commsLogs;
    // Step 6: per-thread error-context store.
    KP_ErrorContextStore m_errorContext;
    // Step 7: creation mutex of the text-library binding (constant-initialised in CSingleton).
    // Step 8: protocols' module-definition map.  Step 9: emulator transport.
    // Step 10: the rule language's token list and the evaluator with its variables; the
    // constructor then registers the tokens.
    KM_RuleTokenList m_ruleTokens;
    KM_RuleEvaluator m_ruleEvaluator;
    // Step 11: creation mutexes of the other singletons (constant-initialised in CSingleton).
    std::mutex m_lock;
    bool m_tornDown = false;
};

LibraryGlobals g_libraryGlobals;

} // namespace

namespace KS_LibraryLifetime {

void Shutdown() { g_libraryGlobals.TearDown(); }

bool IsShutDown() { return g_libraryGlobals.TornDown(); }

KP_ErrorContextStore& ErrorContextStore() { return g_libraryGlobals.ErrorContext(); }

KP_CommsLogStreams& CommsLogStreams() { return g_libraryGlobals.CommsLogs(); }

std::set<StringCache*>& TextCacheRegistry() { return g_libraryGlobals.TextCacheRegistry(); }

StringCache& TextCache() { return g_libraryGlobals.TextCache(); }

StringCache& TextLineCache() { return g_libraryGlobals.TextLineCache(); }

StringCache& GroupNameCache() { return g_libraryGlobals.GroupNameCache(); }

std::vector<KM_RuleToken>& RuleTokens() { return g_libraryGlobals.RuleTokens(); }

KM_RuleEvaluator& RuleEvaluator() { return g_libraryGlobals.RuleEvaluator(); }

} // namespace KS_LibraryLifetime
