// Copies module settings from a saved program into the facade's program without a window: every
// copy set that a module of both programs knows. The builder's tests import with it.
#pragma once

#include "facade/KI_OrvProg.h"

#include <map>
#include <string>
#include <vector>

namespace settings_import {

namespace detail {

inline const ModuleCopySets* ModuleOf(const std::vector<ModuleCopySets>& sets,
                                      std::uint16_t moduleId) {
    for (const ModuleCopySets& module : sets) {
        if (module.moduleId == moduleId) {
            return &module;
        }
    }
    return nullptr;
}

} // namespace detail

inline bool CopyEverySharedSet(KI_OrvProg& target, const std::string& sourcePath) {
    KI_OrvProg source;
    std::vector<ModuleCopySets> sourceSets;
    std::vector<ModuleCopySets> targetSets;
    if (!source.Open(sourcePath.c_str()) || !source.GetCopySets(sourceSets) ||
        !target.GetCopySets(targetSets)) {
        return false;
    }
    std::map<std::uint16_t, std::vector<std::uint16_t>> request;
    for (const ModuleCopySets& module : sourceSets) {
        const ModuleCopySets* loaded = detail::ModuleOf(targetSets, module.moduleId);
        if (loaded == nullptr) {
            continue;
        }
        for (const auto& [key, set] : module.copySets) {
            if (loaded->copySets.count(key) != 0) {
                std::vector<std::uint16_t>& items = request[module.moduleId];
                items.insert(items.end(), set.itemIds.begin(), set.itemIds.end());
            }
        }
    }
    return !request.empty() && target.DoCopyItems(sourcePath.c_str(), request);
}

} // namespace settings_import
