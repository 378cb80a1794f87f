// Definitions of CSingleton; included only where the core library instantiates its singletons.
#pragma once

#include "services/CSingleton.h"

#include <new>
#include <type_traits>

// Built before any code of the library runs, and never destroyed by the run-time library: the
// lifetime object tears the singletons down itself, so no order between static destructors
// matters.
template <class T> constinit typename CSingleton<T>::InstPtr CSingleton<T>::sm_ptr;

template <class T> T* CSingleton<T>::Instance() {
    static_assert(std::is_trivially_destructible_v<InstPtr>,
                  "the holder must outlive every static destructor that may still ask for it");
    T* existing = sm_ptr.instance.load(std::memory_order_acquire);
    if (existing != nullptr) {
        return existing;
    }
    std::lock_guard<std::mutex> guard(sm_ptr.lock);
    existing = sm_ptr.instance.load(std::memory_order_relaxed);
    if (existing == nullptr && !sm_ptr.closed) {
        // A constructor that fails leaves no object; the next call tries again. No exception
        // leaves the library.
        try {
            existing = new T();
        } catch (...) {
            return nullptr;
        }
        sm_ptr.instance.store(existing, std::memory_order_release);
    }
    return existing;
}

template <class T> void CSingleton<T>::Destroy() {
    T* doomed = nullptr;
    {
        std::lock_guard<std::mutex> guard(sm_ptr.lock);
        sm_ptr.closed = true;
        doomed = sm_ptr.instance.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Deleted outside the lock: a destructor may itself ask for another singleton.
    delete doomed;
}
