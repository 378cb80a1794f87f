/*
 * Opens the file as a second program, compares its copy sets with the target's and has the target
 * copy the items of the shared ones. The target is asked to copy only after both lists have been
 * read.
 */
#include "views/SettingsImport.h"

#include "facade/KI_OrvProg.h"

#include <map>
#include <vector>

namespace settings_import {

namespace {

const ModuleCopySets* ModuleOf(const std::vector<ModuleCopySets>& sets, std::uint16_t moduleId) {
    for (const ModuleCopySets& module : sets) {
        if (module.moduleId == moduleId) {
            return &module;
        }
    }
    return nullptr;
}

} // namespace

bool CopyEverySharedSet(KI_OrvProg& target, const std::string& sourcePath) {
    KI_OrvProg source;
    std::vector<ModuleCopySets> sourceSets;
    std::vector<ModuleCopySets> targetSets;
    if (!source.Open(sourcePath.c_str()) || !source.GetCopySets(sourceSets) ||
        !target.GetCopySets(targetSets)) {
        return false;
    }
    std::map<std::uint16_t, std::vector<std::uint16_t>> request;
    for (const ModuleCopySets& module : sourceSets) {
        const ModuleCopySets* loaded = ModuleOf(targetSets, module.moduleId);
        if (loaded == nullptr) {
            continue;
        }
        for (const auto& [key, set] : module.copySets) {
            // Only the keys are compared; the item ids are those of the source's set.
            if (loaded->copySets.count(key) != 0) {
                // The entry is made only once a shared set is found, so an empty request means
                // none was. Shared sets {5, 6} and {7} of one module become a single list of three
                // ids.
                std::vector<std::uint16_t>& items = request[module.moduleId];
                items.insert(items.end(), set.itemIds.begin(), set.itemIds.end());
            }
        }
    }
    return !request.empty() && target.DoCopyItems(sourcePath.c_str(), request);
}

} // namespace settings_import
