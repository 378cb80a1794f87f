// Definitions of CSingleton; included only where the core library instantiates its singletons.
#pragma once

#include "services/CSingleton.h"

template <class T> typename CSingleton<T>::InstPtr CSingleton<T>::sm_ptr;

template <class T> T* CSingleton<T>::Instance() {
    T* existing = sm_ptr.instance.load(std::memory_order_acquire);
    if (existing != nullptr) {
        return existing;
    }
    std::lock_guard<std::mutex> guard(sm_ptr.lock);
    existing = sm_ptr.instance.load(std::memory_order_relaxed);
    if (existing == nullptr && !sm_ptr.closed) {
        existing = new T();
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
