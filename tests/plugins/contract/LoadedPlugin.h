// A built plug-in loaded as the program loads it (by path, bound at once, its symbols kept to
// itself), with its four functions; and the expectations of a plug-in by its name.
#pragma once

#include "PluginRows.h"

#include "common/plugin_api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>

class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path)
        : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        if (m_handle != nullptr) {
            validate = reinterpret_cast<O6P_ValidateFn>(dlsym(m_handle, "Validate"));
            getName = reinterpret_cast<O6P_GetNameFn>(dlsym(m_handle, "GetName"));
            preExecute = reinterpret_cast<O6P_PreExecuteFn>(dlsym(m_handle, "PreExecute"));
            execute = reinterpret_cast<O6P_ExecuteFn>(dlsym(m_handle, "Execute"));
        }
    }
    ~LoadedPlugin() {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Complete() const {
        return validate != nullptr && getName != nullptr && preExecute != nullptr &&
               execute != nullptr;
    }

    O6P_ValidateFn validate = nullptr;
    O6P_GetNameFn getName = nullptr;
    O6P_PreExecuteFn preExecute = nullptr;
    O6P_ExecuteFn execute = nullptr;

private:
    void* m_handle;
};

inline const ExpectedPlugin* ExpectationOf(const std::string& name) {
    const auto found = std::find_if(kExpectedPlugins.begin(), kExpectedPlugins.end(),
                                    [&](const ExpectedPlugin& e) { return e.name == name; });
    return found == kExpectedPlugins.end() ? nullptr : &*found;
}
