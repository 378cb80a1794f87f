/*
 * Finds the copy sets two programs share, keeps a check mark for each, and turns the marks into
 * item IDs per module. The constructor packs every mark with a module ID or a key position into
 * one word. The toggles change only the state bits, so Request can still follow the word back to
 * the module and the key.
 */
#include "commands/CopySetChoice.h"

#include <algorithm>
#include <utility>

std::vector<ModuleCopySets> CommonCopySets(const std::vector<ModuleCopySets>& source,
                                           const std::vector<ModuleCopySets>& loaded) {
    std::vector<ModuleCopySets> common;
    for (const ModuleCopySets& from : source) {
        for (const ModuleCopySets& into : loaded) {
            if (into.moduleId != from.moduleId) {
                continue;
            }
            ModuleCopySets shared;
            shared.moduleName = from.moduleName;
            shared.moduleId = from.moduleId;
            for (const auto& [key, entry] : from.copySets) {
                // With source keys A and B and loaded keys B and C, only B is kept, with the
                // source's entry.
                if (into.copySets.count(key) != 0) {
                    shared.copySets.emplace(key, entry);
                }
            }
            if (!shared.copySets.empty()) {
                common.push_back(std::move(shared));
            }
        }
    }
    return common;
}

CopySetChoice::Image CopySetChoice::ImageOf(CheckState state) {
    // The numbers of states and images differ (checked is state 1 but image 2), so a cast would
    // show the wrong box.
    switch (state) {
    case kUnchecked:
        return kImageUnchecked;
    case kChecked:
        return kImageChecked;
    case kPartlyChecked:
        break;
    }
    return kImagePartly;
}

CopySetChoice::CopySetChoice(std::vector<ModuleCopySets> copyable)
    : m_copyable(std::move(copyable)) {
    for (const ModuleCopySets& copyableModule : m_copyable) {
        Module module{copyableModule.moduleName, Pack(kChecked, copyableModule.moduleId), {}};
        for (const auto& [key, entry] : copyableModule.copySets) {
            // Positions run on across modules: if the first module has two sets, they get 0 and 1,
            // and the next module starts at 2. A checked set at position 5 holds 0x40000005. The
            // key list must keep its order, as Request looks keys up by position.
            const auto position = static_cast<std::uint32_t>(m_keys.size());
            m_keys.push_back(key);
            module.sets.push_back({entry.text, Pack(kChecked, position)});
        }
        m_modules.push_back(std::move(module));
    }
}

void CopySetChoice::SetState(std::uint32_t& data, CheckState state) {
    // Writes back the low 30 bits unchanged, so the entry keeps its module ID or key position.
    data = Pack(state, ValueOf(data));
}

void CopySetChoice::ToggleModule(std::size_t module) {
    Module& entry = m_modules.at(module);
    const CheckState next = StateOf(entry.data) == kChecked ? kUnchecked : kChecked;
    SetState(entry.data, next);
    for (Set& set : entry.sets) {
        SetState(set.data, next);
    }
}

void CopySetChoice::ToggleSet(std::size_t module, std::size_t set) {
    Module& entry = m_modules.at(module);
    // An index out of range throws here, also for a module without sets, so front() below always
    // has an element.
    std::uint32_t& data = entry.sets.at(set).data;
    SetState(data, StateOf(data) == kChecked ? kUnchecked : kChecked);
    const CheckState first = StateOf(entry.sets.front().data);
    const bool agree = std::all_of(entry.sets.begin(), entry.sets.end(), [first](const Set& each) {
        return StateOf(each.data) == first;
    });
    // With two checked sets, unchecking one makes the module partly checked; unchecking the other
    // makes it unchecked.
    SetState(entry.data, agree ? first : kPartlyChecked);
}

void CopySetChoice::SetAll(CheckState state) {
    for (Module& module : m_modules) {
        SetState(module.data, state);
        for (Set& set : module.sets) {
            SetState(set.data, state);
        }
    }
}

const ModuleCopySets* CopySetChoice::CopyableById(std::uint32_t moduleId) const {
    const auto found =
        std::find_if(m_copyable.begin(), m_copyable.end(),
                     [moduleId](const ModuleCopySets& each) { return each.moduleId == moduleId; });
    // Points into m_copyable, so the result is valid only as long as that vector is unchanged.
    return found != m_copyable.end() ? &*found : nullptr;
}

std::map<std::uint16_t, std::vector<std::uint16_t>> CopySetChoice::Request() const {
    std::map<std::uint16_t, std::vector<std::uint16_t>> request;
    for (const Module& module : m_modules) {
        const ModuleCopySets* copyable = CopyableById(ValueOf(module.data));
        if (copyable == nullptr) {
            continue;
        }
        std::vector<std::uint16_t> items;
        for (const Set& set : module.sets) {
            // Only the marks of the sets count; the module's own is not looked at, so a partly
            // checked module gives the items of its checked sets.
            if (StateOf(set.data) != kChecked) {
                continue;
            }
            const auto entry = copyable->copySets.find(m_keys.at(ValueOf(set.data)));
            if (entry != copyable->copySets.end()) {
                // Items are appended set by set without removing repeats: an ID held by two
                // checked sets appears twice.
                items.insert(items.end(), entry->second.itemIds.begin(),
                             entry->second.itemIds.end());
            }
        }
        if (!items.empty()) {
            request[copyable->moduleId] = std::move(items);
        }
    }
    return request;
}
