/*
 * Answers whether the current mode may use an item: the mode gives a privilege, the privilege one
 * access bit, and that bit is tested against the item's mask. One table supplies the offered
 * modes, their names and their privileges. A count of switch-offs overrides the test while it is
 * above zero, and DisableScope raises and lowers that count in pairs.
 */
#include "services/KS_Security.h"

namespace {

struct OfferedMode {
    eUIMODE mode;
    const char* name;
    KS_Security::PRIVILEGE privilege;
};

// The order matters: a mode's place here is the position GetUiModes reports, and the first row is
// SetUiMode's fallback.
constexpr OfferedMode kOfferedModes[] = {
    {UIMODE_ENGINEERING, "KVT Only", KS_Security::PRIVILEGE_ENGINEERING},
    {UIMODE_ADVANCED, "OEM (Advanced)", KS_Security::PRIVILEGE_ADVANCED},
    {UIMODE_STANDARD, "Enhanced Dealer (Std)", KS_Security::PRIVILEGE_STANDARD},
    {UIMODE_LITE, "Dealer (Lite)", KS_Security::PRIVILEGE_LITE},
    {UIMODE_WRITE, "Factory", KS_Security::PRIVILEGE_WRITE},
};

const OfferedMode* FindOffered(eUIMODE mode) {
    for (const OfferedMode& offered : kOfferedModes) {
        if (offered.mode == mode) {
            return &offered;
        }
    }
    return nullptr;
}

} // namespace

// Both ends ask for the object again and do nothing once the library has shut down; the end
// only gives back a switch-off that the start took.
KS_Security::DisableScope::DisableScope() {
    if (KS_Security* security = CSingleton<KS_Security>::Instance()) {
        security->DisableSecurity(true);
        m_engaged = true;
    }
}

KS_Security::DisableScope::~DisableScope() {
    if (!m_engaged) {
        return;
    }
    if (KS_Security* security = CSingleton<KS_Security>::Instance()) {
        security->DisableSecurity(false);
    }
}

bool KS_Security::GetUiModes(std::vector<sUIMODE_STRUCTURE>* modes, int& position) const {
    // Set before the null check, so a caller without a list gets -1 rather than an old value.
    position = -1;
    if (modes == nullptr) {
        return false;
    }
    modes->clear();
    for (const OfferedMode& offered : kOfferedModes) {
        if (offered.mode == m_mode) {
            // The size before the append is the index this mode is about to take: 2 for
            // UIMODE_STANDARD.
            position = static_cast<int>(modes->size());
        }
        modes->emplace_back(offered.mode, offered.name);
    }
    return position >= 0;
}

bool KS_Security::SetUiMode(eUIMODE mode) {
    m_mode = FindOffered(mode) != nullptr ? mode : kOfferedModes[0].mode;
    return true;
}

// The module id plays no part. In UIMODE_STANDARD the bit is P (0x020), so a mask of 0x0A0 passes
// and 0x001 does not.
bool KS_Security::HasPermission(std::uint16_t /*moduleId*/, std::uint16_t mask) const {
    return m_disableCount.load() > 0 ||
           (ConvertPrivilegeToFlag(ConvertModeToPrivilege(m_mode)) & mask) != 0;
}

void KS_Security::DisableSecurity(bool disable) {
    if (disable) {
        ++m_disableCount;
        return;
    }
    int count = m_disableCount.load();
    // A failed exchange reloads count, so the test against zero is repeated with the fresh value.
    // The count thus stays at zero or above, and a surplus call with false changes nothing.
    while (count > 0 && !m_disableCount.compare_exchange_weak(count, count - 1)) {
    }
}

void KS_Security::GetPrivilege(PRIVILEGE& userClass, PRIVILEGE& modeClass) const {
    // The user class is fixed; only the mode class follows SetUiMode.
    userClass = PRIVILEGE_ENGINEERING;
    modeClass = ConvertModeToPrivilege(m_mode);
}

KS_Security::PRIVILEGE KS_Security::ConvertModeToPrivilege(eUIMODE mode) {
    const OfferedMode* offered = FindOffered(mode);
    return offered != nullptr ? offered->privilege : PRIVILEGE_NONE;
}

std::uint16_t KS_Security::ConvertPrivilegeToFlag(PRIVILEGE privilege) {
    switch (privilege) {
    case PRIVILEGE_ENGINEERING:
        return KS_AccessBits::D;
    case PRIVILEGE_ADVANCED:
        return KS_AccessBits::O;
    case PRIVILEGE_STANDARD:
        return KS_AccessBits::P;
    case PRIVILEGE_LITE:
        return KS_AccessBits::L;
    case PRIVILEGE_WRITE:
        return KS_AccessBits::F;
    case PRIVILEGE_NONE:
        break;
    }
    return KS_AccessBits::G;
}
