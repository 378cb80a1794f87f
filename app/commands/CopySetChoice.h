// The choice of copy sets the programme copy offers: the sets a saved program and the loaded one
// share, module by module, each with the check state the user gave it, and the request of item
// IDs per module that the loaded program's facade copies.
#pragma once

#include "facade/KI_ConversionTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// For every module of the source whose ID the loaded program also holds, in the source's order:
// the sets of the source module whose keys the loaded module has too, with the source's texts
// and items. Modules left without a shared set are left out.
std::vector<ModuleCopySets> CommonCopySets(const std::vector<ModuleCopySets>& source,
                                           const std::vector<ModuleCopySets>& loaded);

// The check marks of a tree of modules and their sets. Each entry keeps its state in a 32-bit
// word as a tree item's data: the state in bits 31 and 30, and in bits 29 to 0 the module ID (a
// module) or the position of the set's key in the key list (a set).
class CopySetChoice {
public:
    enum CheckState : std::uint32_t { kUnchecked = 0, kChecked = 1, kPartlyChecked = 2 };
    // The tree's images: a grey box with a grey mark, an empty box, a box with a black mark.
    enum Image : int { kImagePartly = 0, kImageUnchecked = 1, kImageChecked = 2 };

    static constexpr std::uint32_t kValueMask = 0x3FFFFFFF;
    static std::uint32_t Pack(CheckState state, std::uint32_t value) {
        return (static_cast<std::uint32_t>(state) << 30) | (value & kValueMask);
    }
    static CheckState StateOf(std::uint32_t data) { return static_cast<CheckState>(data >> 30); }
    static std::uint32_t ValueOf(std::uint32_t data) { return data & kValueMask; }
    static Image ImageOf(CheckState state);

    struct Set {
        std::string text;
        std::uint32_t data = 0;
    };
    struct Module {
        std::string name;
        std::uint32_t data = 0;
        std::vector<Set> sets;
    };

    // Every module and set starts checked, the sets of a module in key order.
    explicit CopySetChoice(std::vector<ModuleCopySets> copyable);

    const std::vector<Module>& Modules() const { return m_modules; }
    const std::vector<std::string>& Keys() const { return m_keys; }

    // A click on a module's mark: checked becomes unchecked, anything else checked, and its sets
    // follow.
    void ToggleModule(std::size_t module);
    // A click on a set's mark; its module then shows whether its sets agree.
    void ToggleSet(std::size_t module, std::size_t set);
    void SetAll(CheckState state);

    // The items of the checked sets, per module ID; modules with nothing checked are left out.
    // A module is found by the ID its entry holds: two modules may share a name.
    std::map<std::uint16_t, std::vector<std::uint16_t>> Request() const;

private:
    static void SetState(std::uint32_t& data, CheckState state);
    const ModuleCopySets* CopyableById(std::uint32_t moduleId) const;

    std::vector<ModuleCopySets> m_copyable;
    std::vector<Module> m_modules;
    std::vector<std::string> m_keys;
};
