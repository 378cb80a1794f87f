/*
 * Gives every layout operation a default that does nothing: checks pass, no table states are
 * reported and no parameter is found, so derived layouts override what they support.
 */
#include "views/LayoutManager.h"

LayoutManager::LayoutManager(Surface& view, InfoPane& info) : m_view(view), m_info(info) {}

LayoutManager::~LayoutManager() = default;

void LayoutManager::Build(KI_OrvProg& /*facade*/, int /*viewKind*/) {}

void LayoutManager::Redraw() {}

bool LayoutManager::CheckValues() {
    return true;
}

std::vector<bool> LayoutManager::TableExpandedStates() const {
    return {};
}

void LayoutManager::CollapseTableAt(std::size_t /*index*/) {}

bool LayoutManager::FindParameter(const std::string& /*name*/) {
    return false;
}
