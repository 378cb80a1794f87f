/*
 * Steps through a list of module IDs, handing back the name of each module it stops on, and
 * converts a module's type on request. Start gets the list from the opened template and passes it
 * to Begin; Next then moves on until it returns false. They share m_position, which points into
 * m_moduleIds and stands at its end when there is no current module. ApplyType ignores the
 * position and finds its module by name.
 */
#include "dialogs/TemplateModuleWalker.h"

#include "facade/KI_OrvProg.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint16_t kFirstSkipped = 0x3001;
constexpr std::uint16_t kLastSkipped = 0x3FFF;

} // namespace

// m_position starts at the end of the empty list, so Next returns false until Begin has run;
// m_moduleIds must stay declared before it.
TemplateModuleWalker::TemplateModuleWalker(KI_OrvProg& facade,
                                           std::function<void()> conversionFailed)
    : m_facade(facade), m_conversionFailed(std::move(conversionFailed)),
      m_position(m_moduleIds.cend()) {}

bool TemplateModuleWalker::Start(const std::string& templatePath, std::string& moduleName) {
    std::list<std::uint16_t> ids;
    return m_facade.Open(templatePath.c_str()) && m_facade.GetSortedModIDList(ids) &&
           Begin(std::move(ids), moduleName);
}

bool TemplateModuleWalker::Begin(std::list<std::uint16_t> moduleIds, std::string& moduleName) {
    m_moduleIds = std::move(moduleIds);
    m_position = m_moduleIds.cbegin();
    return NameCurrent(moduleName);
}

bool TemplateModuleWalker::Next(std::string& moduleName) {
    if (m_position == m_moduleIds.cend()) {
        return false;
    }
    // The search starts one past the current ID: from 0x0100 in 0x0100, 0x3001, 0x4000 it stops at
    // 0x4000.
    m_position = std::find_if(std::next(m_position), m_moduleIds.cend(),
                              [](std::uint16_t id) { return !Skips(id); });
    return NameCurrent(moduleName);
}

bool TemplateModuleWalker::Skips(std::uint16_t moduleId) {
    return moduleId >= kFirstSkipped && moduleId <= kLastSkipped;
}

bool TemplateModuleWalker::NameCurrent(std::string& moduleName) const {
    if (m_position == m_moduleIds.cend()) {
        return false;
    }
    moduleName = m_facade.GetDBName(*m_position);
    return true;
}

bool TemplateModuleWalker::ApplyType(const std::string& moduleName, const std::string& typeName) {
    std::vector<ConversionInfoStruct> infos;
    m_facade.GetTypeConversionInfo(infos);
    const auto record = std::find_if(infos.begin(), infos.end(), [&](const auto& info) {
        return info.moduleName == moduleName;
    });
    // No record means no conversion was tried, so the failure callback is not called.
    if (record == infos.end()) {
        return false;
    }
    if (record->currentName == typeName) {
        return true;
    }
    if (m_facade.DoTypeConversion(moduleName, record->currentName, typeName, true) ==
        CONVERSION_DONE) {
        return true;
    }
    if (m_conversionFailed) {
        m_conversionFailed();
    }
    return false;
}
