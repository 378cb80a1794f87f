/*
 * Supplies the draws that new PRNs are made from. ForPreparation wraps the installed source if
 * there is one and otherwise makes a time-seeded generator; scopes install a source by swapping
 * one shared pointer.
 */
#include "program/methods/KP_PRNSource.h"

#include <algorithm>
#include <ctime>

namespace {

KP_PRNSource* g_installed = nullptr;

// Hands the draws on to a source that someone else owns.
class BorrowedSource : public KP_PRNSource {
public:
    explicit BorrowedSource(KP_PRNSource& source) : m_source(source) {}
    std::uint16_t Draw() override { return m_source.Draw(); }

private:
    KP_PRNSource& m_source;
};

} // namespace

std::unique_ptr<KP_PRNSource> KP_PRNSource::ForPreparation() {
    if (g_installed != nullptr) {
        // The caller owns and deletes only the wrapper, so the installed source survives the
        // preparation.
        return std::make_unique<BorrowedSource>(*g_installed);
    }
    return std::make_unique<KP_SeededPRNSource>(static_cast<std::uint32_t>(std::time(nullptr)));
}

KP_SeededPRNSource::KP_SeededPRNSource(std::uint32_t seed) : m_generator(seed) {}

std::uint16_t KP_SeededPRNSource::Draw() {
    return m_range(m_generator);
}

std::uint16_t KP_FixedPRNSource::Draw() {
    if (m_draws.empty()) {
        return 0;
    }
    // The draws 5 and 9 answer 5, 9, 9 and so on, while m_taken keeps counting.
    const std::size_t index = std::min(m_taken, m_draws.size() - 1);
    ++m_taken;
    return std::min(m_draws[index], kMaxDraw);
}

// Scopes must end in reverse order of their start, because each puts back the pointer it found.
KP_PRNSourceScope::KP_PRNSourceScope(KP_PRNSource& source) : m_previous(g_installed) {
    g_installed = &source;
}

KP_PRNSourceScope::~KP_PRNSourceScope() {
    g_installed = m_previous;
}
