// One object per process for each of the core library's process-wide services, created on first
// use and shared by every deliverable that links the core library.
#pragma once

#include "KVT_Export.h"

#include <atomic>
#include <mutex>

// Instance() is defined in CSingleton.tpp and instantiated only inside the core library, once
// for each service, so every deliverable reaches the same object through the exported symbol.
template <class T> class KVT_CORE_API CSingleton {
public:
    // The one object, created on the first call. Answers null once the library has shut down
    // (KI_LibraryLifetime::Shutdown), so a late caller never sees a deleted object, and null when
    // the object could not be created.
    static T* Instance();

    // Deletes the object (when one was created) and refuses to make another. Called by the
    // library's lifetime object in the fixed unload order; nobody else deletes the object.
    static void Destroy();

    // Holds the object and the mutex that serialises its creation. Constant-initialised, so it
    // exists before any code of the library runs.
    struct InstPtr {
        std::atomic<T*> instance{nullptr};
        std::mutex lock;
        bool closed = false;
    };

private:
    static InstPtr sm_ptr;
};
