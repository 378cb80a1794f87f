// C++ gives no order of initialisation across translation units, so every process-wide object of
// the library whose order matters is built and torn down here, in one place. It sits at the top
// of the core so that it may order the objects of every layer; each layer reaches its own
// objects through its own holder (KS_ServiceObjects, KS_CommsObjects, KM_ModelObjects).
#include "facade/KI_LibraryLifetime.h"

#include "comms/KS_CommsObjects.h"
#include "comms/thread/KS_CommsThread.h"
#include "model/KM_ModelObjects.h"
#include "services/CSingleton.tpp"
#include "services/KD_Resource.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/KS_ServiceObjects.h"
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
// it holds.
class LibraryGlobals {
public:
    // OpenSSL would otherwise clean itself up from an exit handler, which runs before this
    // library's teardown when it was first used after load; the logs encipher themselves in the
    // teardown and need it still working.
    LibraryGlobals() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
    ~LibraryGlobals() { TearDown(); }
    LibraryGlobals(const LibraryGlobals&) = delete;
    LibraryGlobals& operator=(const LibraryGlobals&) = delete;

    void TearDown() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tornDown) {
            return;
        }
        m_tornDown = true;
        // First the comms threads an owner left running (they start after the load), while the
        // logs they write and every other object they use are still there.
        KS_CommsThread::StopAll();
        // Step 11 in reverse: the singletons. The module database goes while the logs still
        // exist, the logs before the librarian.
        CSingleton<KS_Security>::Destroy();
        CSingleton<KS_ModuleDatabase>::Destroy();
        CSingleton<KS_GUILog>::Destroy();
        CSingleton<KS_VerifyLog>::Destroy();
        CSingleton<KS_Log>::Destroy();
        CSingleton<KS_Librarian>::Destroy();
        // Step 10: the rule language's tables.
        m_model.TearDown();
        // Step 9, then step 8: the emulator link closes, then the protocols' definition map
        // gives its definitions back (to no one now: the module database has gone).
        m_comms.TearDown();
        // Step 7: the text-library binding (its KVR_Destroy).
        CSingleton<KD_Resource>::Destroy();
        // Steps 6 to 2: the error-context store and the log streams close; the group-name,
        // text-line and display text caches are emptied. They stay in the registry (step 1)
        // until unload.
        m_services.TearDown();
    }

    bool TornDown() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_tornDown;
    }

private:
    // Steps 1 to 6: the registry of text caches; the display text, text-line and group-name
    // caches; the comms, port and cache log streams; the per-thread error-context store.
    KS_ServiceObjects m_services;
    // Step 7: creation mutex of the text-library binding (constant-initialised in CSingleton).
    // Step 8: the protocols' module-definition map.  Step 9: the emulator link.
    KS_CommsObjects m_comms;
    // Step 10: the rule language's token list and the evaluator with its variables, then the
    // registration of every token.
    KM_ModelObjects m_model;
    // Step 11: creation mutexes of the other singletons (constant-initialised in CSingleton).
    std::mutex m_lock;
    bool m_tornDown = false;
};

LibraryGlobals g_libraryGlobals;

} // namespace

namespace KI_LibraryLifetime {

void Shutdown() {
    g_libraryGlobals.TearDown();
}

bool IsShutDown() {
    return g_libraryGlobals.TornDown();
}

} // namespace KI_LibraryLifetime
