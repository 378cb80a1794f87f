#include "services/KP_Errors.h"

#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/KS_LibraryLifetime.h"

#include <cstdio>

namespace {

struct ErrorRow {
    std::uint32_t textId;
    const char* builtInText;
};

// Indexed by code. The text ids are not in code order: code 7 has 1022, code 8 has 1016.
constexpr ErrorRow kErrorTable[KP_Errors::kErrorCount] = {
    {1000, "_Unknown error"},
    {1001, "_General error - should never happen (possibly database related)"},
    {1002, "_Database error"},
    {1003, "_The connected system is not supported by the existing module database."},
    {1004, "_Read program/diagnostic cannot be started"},
    {1005, "_The program/diagnostic cannot be interpreted"},
    {1006, "_Write cannot be started - the target system is not compatible with this program "
           "type (variant)."},
    {1022, "_Write cannot be started - the target system is not compatible with this program "
           "module version.\nTry to set the correct version with version conversion."},
    {1016, "_Write cannot be started - a parameter(s) in the program has a value that is "
           "incompatible with a target module's software version."},
    {1007, "_Write cannot be started - insufficient access"},
    {1008, "_Write cannot be started - invalid program or out of range parameter value(s)"},
    {1009, "_Write cannot be started - a module in the program is missing from the connected "
           "system"},
    {1010, "_Write cannot be started - database or general error"},
    {1011, "_Cannot open file - either the program is corrupt or it's database is not present"},
    {1012, "_Cannot save file - the target may be read only"},
    {1013, "_Cannot save file - insufficient access"},
    {1014, "_Cannot erase event log"},
    {1015, "_Erase Event Log is not supported by the TQ/Brasco"},
    {1017, "_ZEMA can only be added to a QV system"},
    {1018, "_PKE database error. Database need to be upgraded for this operation"},
    {1019, "_ZEMA already in the porgramme"},
    {1020, "_Current program is too big. Cannot add ZEMA"},
    {1021, "_Internal error in programme. ZEMA module exist but not linkages"},
};

const ErrorRow& RowOf(KP_Errors::eERROR code) {
    const bool known = code >= 0 && code < KP_Errors::kErrorCount;
    return kErrorTable[known ? code : KP_Errors::eERROR_UNKNOWN];
}

// A detail line with a number is cut to fit this buffer: label and number take at most 79
// characters.
constexpr std::size_t kDetailBufferSize = 80;

KP_ErrorContextStore& ContextStore() {
    return KS_LibraryLifetime::ErrorContextStore();
}

} // namespace

std::uint32_t KP_Errors::TextId(eERROR code) {
    return RowOf(code).textId;
}

const char* KP_Errors::BuiltInText(eERROR code) {
    return RowOf(code).builtInText;
}

KP_Errors::~KP_Errors() {
    ContextStore().EmptyAll();
}

void KP_Errors::GetLastError(std::string& text) const {
    const ErrorRow& row = RowOf(m_lastError);
    if (row.textId != 0) {
        KD_Resource* resource = CSingleton<KD_Resource>::Instance();
        std::string found;
        if (resource != nullptr && resource->GetResourceString(row.textId, found)) {
            text = found;
            return;
        }
    }
    text = row.builtInText;
}

void KP_Errors::ClearLastError() {
    m_lastError = eERROR_UNKNOWN;
    ContextStore().EmptyAll();
}

KP_ErrorFrames KP_Errors::GetAdditionalErrorInfo() {
    return ContextStore().TakeCallingThreadFrames();
}

KP_ErrorInfoScope::KP_ErrorInfoScope(const std::string& operationName)
    : m_lines{operationName}, m_slot(ContextStore().Reserve(operationName)) {}

KP_ErrorInfoScope::~KP_ErrorInfoScope() {
    if (!m_success) {
        ContextStore().Store(m_slot, std::move(m_lines));
    }
}

void KP_ErrorInfoScope::AddInfo(const char* label, std::int32_t number) {
    char line[kDetailBufferSize];
    std::snprintf(line, sizeof line, "%s %d", label == nullptr ? "" : label, number);
    m_lines.emplace_back(line);
}

void KP_ErrorInfoScope::AddHex(const char* label, std::uint32_t number) {
    char line[kDetailBufferSize];
    std::snprintf(line, sizeof line, "%s 0x%04X", label == nullptr ? "" : label, number);
    m_lines.emplace_back(line);
}

void KP_ErrorInfoScope::AddText(const std::string& label, const std::string& text) {
    m_lines.push_back(label + " " + text);
}

void KP_ErrorInfoScope::SetSuccess() {
    m_lines.clear();
    ContextStore().DropFrom(m_slot);
    m_success = true;
}

std::uint32_t KP_ErrorContextStore::Reserve(const std::string& operationName) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) {
        return 0;
    }
    ThreadStore& store = m_stores[std::this_thread::get_id()];
    const auto slot = static_cast<std::uint32_t>(store.size());
    store.push_back({operationName});
    return slot;
}

void KP_ErrorContextStore::DropFrom(std::uint32_t slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_stores.find(std::this_thread::get_id());
    if (found != m_stores.end() && found->second.size() > slot) {
        found->second.resize(slot);
    }
}

void KP_ErrorContextStore::Store(std::uint32_t slot, std::vector<std::string>&& lines) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_stores.find(std::this_thread::get_id());
    if (found != m_stores.end() && slot < found->second.size()) {
        found->second[slot] = std::move(lines);
    }
}

KP_ErrorFrames KP_ErrorContextStore::TakeCallingThreadFrames() {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_stores.find(std::this_thread::get_id());
    if (found == m_stores.end()) {
        return {};
    }
    KP_ErrorFrames frames = std::move(found->second);
    m_stores.erase(found);
    return frames;
}

void KP_ErrorContextStore::EmptyAll() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stores.clear();
}

void KP_ErrorContextStore::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stores.clear();
    m_closed = true;
}
