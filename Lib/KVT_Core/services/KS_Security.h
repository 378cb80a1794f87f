// The GUI-mode access model: the current mode's access bit, tested against the view and edit
// masks of the data model's items.
#pragma once

#include "KVT_Export.h"
#include "services/CSingleton.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum eUIMODE : std::int32_t {
    UIMODE_ENGINEERING = 1,
    UIMODE_ADVANCED = 2,
    UIMODE_STANDARD = 3,
    UIMODE_LITE = 4,
    UIMODE_WRITE = 5,
};

// One offered mode: its name and its value.
struct KVT_CORE_API sUIMODE_STRUCTURE {
    sUIMODE_STRUCTURE(eUIMODE mode, std::string name) : name(std::move(name)), mode(mode) {}
    std::string name;
    eUIMODE mode;
};

// The letters of the view and edit masks of the module database.
namespace KS_AccessBits {
inline constexpr std::uint16_t D = 0x001;
inline constexpr std::uint16_t M = 0x002;
inline constexpr std::uint16_t N = 0x004;
inline constexpr std::uint16_t S = 0x008;
inline constexpr std::uint16_t O = 0x010;
inline constexpr std::uint16_t P = 0x020;
inline constexpr std::uint16_t E = 0x040;
inline constexpr std::uint16_t L = 0x080;
inline constexpr std::uint16_t F = 0x100;
inline constexpr std::uint16_t G = 0x200;
} // namespace KS_AccessBits

class KVT_CORE_API KS_Security {
public:
    enum PRIVILEGE : std::int32_t {
        PRIVILEGE_ENGINEERING = 9,
        PRIVILEGE_ADVANCED = 40,
        PRIVILEGE_STANDARD = 41,
        PRIVILEGE_LITE = 60,
        PRIVILEGE_WRITE = 70,
        PRIVILEGE_NONE = 80,
    };

    // Switches the access test off for its lifetime; scopes may nest.
    class KVT_CORE_API DisableScope {
    public:
        DisableScope();
        ~DisableScope();
        DisableScope(const DisableScope&) = delete;
        DisableScope& operator=(const DisableScope&) = delete;

    private:
        bool m_engaged = false;
    };

    // Fills the list with the five offered modes and tells the current mode's index in it.
    bool GetUiModes(std::vector<sUIMODE_STRUCTURE>* modes, int& position) const;
    // Makes the mode current; a mode that is not offered gives the first offered mode.
    bool SetUiMode(eUIMODE mode);
    // Passes when the test is off or the current mode's bit is in the mask.
    bool HasPermission(std::uint16_t moduleId, std::uint16_t mask) const;
    // true switches the test off, false on again. Counted: the test is on again only when every
    // switch-off has been matched, so nested internal operations cannot re-enable it early.
    void DisableSecurity(bool disable);
    void GetPrivilege(PRIVILEGE& userClass, PRIVILEGE& modeClass) const;

private:
    static PRIVILEGE ConvertModeToPrivilege(eUIMODE mode);
    static std::uint16_t ConvertPrivilegeToFlag(PRIVILEGE privilege);

    // The standard mode, the GUI program's default, until the program sets its own. Always an
    // offered mode; its privilege and access bit follow from it.
    eUIMODE m_mode = UIMODE_STANDARD;
    std::atomic<int> m_disableCount{0};
};
