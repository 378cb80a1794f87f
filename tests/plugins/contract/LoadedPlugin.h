// A built plug-in loaded as the program loads it (by path, bound at once, its symbols kept to
// itself), with its four functions and the row they were made from.
#pragma once

#include "common/PluginRow.h"
#include "common/plugin_api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The lines a command prints on its standard output.
inline std::vector<std::string> OutputLines(const std::string& command) {
    std::vector<std::string> lines;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "could not run " << command;
        return lines;
    }
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        lines.push_back(text);
    }
    return lines;
}

inline std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path)
        : m_path(path), m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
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

    // The row ORVANE_PLUGIN_EXPORTS made the exports from, as the loaded library holds it: the
    // library's own symbol table gives where its pointer lies. Null for a plug-in whose exports
    // were not made from a row.
    const PluginRow* Row() const {
        link_map* map = nullptr;
        if (m_handle == nullptr || dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0) {
            return nullptr;
        }
        for (const std::string& line :
             OutputLines(std::string(KVT_TEST_NM) + " --defined-only " + Quoted(m_path))) {
            std::istringstream words(line);
            std::uintptr_t offset = 0;
            std::string kind;
            std::string name;
            if (words >> std::hex >> offset >> kind >> name && name == "orvane_plugin_row") {
                return *reinterpret_cast<const PluginRow* const*>(map->l_addr + offset);
            }
        }
        return nullptr;
    }

    O6P_ValidateFn validate = nullptr;
    O6P_GetNameFn getName = nullptr;
    O6P_PreExecuteFn preExecute = nullptr;
    O6P_ExecuteFn execute = nullptr;

private:
    std::string m_path;
    void* m_handle;
};
