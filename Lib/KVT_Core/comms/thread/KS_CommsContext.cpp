#include "comms/thread/KS_CommsContext.h"

void KS_CommsContext::SetStatusWindow(WindowHandle window, MessageId message) {
    m_statusWindow = window;
    m_statusMessage = message;
}

void KS_CommsContext::PostStatus(const char* text, WParam number) {
    PostToLiveTarget(m_statusWindow, m_statusMessage, number, reinterpret_cast<LParam>(text));
}

void KS_CommsContext::RestartModuleScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    m_connectedModules = std::make_unique<MOD_TABLE>();
    m_systemModules = std::make_unique<MOD_TABLE>();
    m_modulesToScan.clear();
    m_informationRead = false;
    m_programModulesScanned = false;
    m_scanFinished = false;
}

void KS_CommsContext::EndModuleScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    m_connectedModules.reset();
    m_systemModules.reset();
    m_modulesToScan.clear();
    m_informationRead = false;
    m_programModulesScanned = false;
    m_scanFinished = false;
}

void KS_CommsContext::AddModuleToScan(std::uint16_t moduleId) {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    m_modulesToScan.push_back(moduleId);
}

std::vector<std::uint16_t> KS_CommsContext::TakeModulesToScan() {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    std::vector<std::uint16_t> taken;
    taken.swap(m_modulesToScan);
    return taken;
}

MOD_TABLE KS_CommsContext::ConnectedModulesSnapshot() const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    return m_connectedModules != nullptr ? *m_connectedModules : MOD_TABLE();
}

bool KS_CommsContext::FindConnectedModule(std::uint16_t moduleId, MOD_INFO& info) const {
    std::lock_guard<std::mutex> guard(m_moduleLock);
    if (m_connectedModules == nullptr) {
        return false;
    }
    const auto found = m_connectedModules->find(moduleId);
    if (found == m_connectedModules->end()) {
        return false;
    }
    info = found->second;
    return true;
}
