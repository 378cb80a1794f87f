/*
 * Wraps the two raw values of a posted comms notification. The code decides how the second one is
 * read: as the address of the module map for the log-on, as a plain number for the other codes.
 */
#include "facade/KI_CommsNotification.h"

#include "comms/protocol/KS_ModuleInfo.h"

namespace {

// The log-on's map, the one parameter that is an address; null for every other code.
const MOD_TABLE* LogonModules(KS_CommsCode code, LParam lParam) {
    return code == eCommsLogonComplete ? reinterpret_cast<const MOD_TABLE*>(lParam) : nullptr;
}

} // namespace

// Nothing is copied: for the log-on m_lParam stays an address, so the map must still exist when an
// accessor is called.
KI_CommsNotification::KI_CommsNotification(WParam wParam, LParam lParam)
    : m_code(static_cast<KS_CommsCode>(wParam)), m_lParam(lParam) {}

KI_CommsNotification::KI_CommsNotification(const PostedMessage& message)
    : KI_CommsNotification(message.wParam, message.lParam) {}

long KI_CommsNotification::Number() const {
    if (m_code == eCommsLogonComplete) {
        const MOD_TABLE* modules = LogonModules(m_code, m_lParam);
        // A log-on posted with a null map counts 0 modules.
        return modules == nullptr ? 0 : static_cast<long>(modules->size());
    }
    return static_cast<long>(m_lParam);
}

std::vector<std::uint16_t> KI_CommsNotification::LogonModuleIds() const {
    std::vector<std::uint16_t> ids;
    if (const MOD_TABLE* modules = LogonModules(m_code, m_lParam)) {
        // Nothing sorts here; the IDs come out in the map's own iteration order.
        for (const auto& [moduleId, info] : *modules) {
            ids.push_back(moduleId);
        }
    }
    return ids;
}
