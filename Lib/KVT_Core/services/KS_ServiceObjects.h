// The services layer's process-wide objects (text caches, comms log streams, error-context
// store). The library's lifetime builds them in its load order and tears them down in its unload
// order; the services reach them here without knowing when that is.
#pragma once

#include "services/KP_CommsLogStream.h"
#include "services/KP_Errors.h"
#include "services/StringCache.h"

class KS_ServiceObjects {
public:
    // Becomes the process's objects (Process answers it) before the first of them is built.
    KS_ServiceObjects();
    ~KS_ServiceObjects();
    KS_ServiceObjects(const KS_ServiceObjects&) = delete;
    KS_ServiceObjects& operator=(const KS_ServiceObjects&) = delete;

    // The objects the library's lifetime built; they stay until the library unloads.
    static KS_ServiceObjects& Process();

    // Closes the error-context store and the log streams, then empties the caches, in the
    // unload order. The caches and their registry stay, so that the caches of the program and
    // plug-ins can still leave it when they go.
    void TearDown();

    StringCache::Registry& TextCacheRegistry() { return m_textCacheRegistry; }
    StringCache& TextCache() { return m_textCache; }
    StringCache& TextLineCache() { return m_textLineCache; }
    StringCache& GroupNameCache() { return m_groupNameCache; }
    KP_CommsLogStreams& CommsLogs() { return m_commsLogs; }
    KP_ErrorContextStore& ErrorContext() { return m_errorContext; }

private:
    // The caches join the registry while they are built, so Process must answer before them.
    struct Current {
        explicit Current(KS_ServiceObjects& objects);
        ~Current();
        KS_ServiceObjects& objects;
    };

    Current m_current{*this};
    // Registry of text caches, which the caches below join as they are built.
    StringCache::Registry m_textCacheRegistry;
    // Display text cache, loading from the text library.
    StringCache m_textCache{true};
    StringCache m_textLineCache;
    StringCache m_groupNameCache;
    KP_CommsLogStreams m_commsLogs;
    KP_ErrorContextStore m_errorContext;
};
