// Where a program's new PRNs come from: draws from 0 to 32767. By default a generator seeded
// with the time in seconds for each preparation; tests and tools install a seeded source or a
// fixed sequence of draws for as long as a scope lives.
#pragma once

#include "KVT_Export.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class KVT_CORE_API KP_PRNSource {
public:
    static constexpr std::uint16_t kMaxDraw = 32767;

    virtual ~KP_PRNSource() = default;
    // The next draw, 0 to kMaxDraw.
    virtual std::uint16_t Draw() = 0;

    // The source installed by the innermost live scope, else a new generator seeded with the
    // current time in seconds.
    static std::unique_ptr<KP_PRNSource> ForPreparation();
};

class KVT_CORE_API KP_SeededPRNSource : public KP_PRNSource {
public:
    explicit KP_SeededPRNSource(std::uint32_t seed);
    std::uint16_t Draw() override;

private:
    std::minstd_rand m_generator;
    std::uniform_int_distribution<std::uint16_t> m_range{0, kMaxDraw};
};

// Answers the draws in order, then the last one again; 0 for an empty list.
class KVT_CORE_API KP_FixedPRNSource : public KP_PRNSource {
public:
    explicit KP_FixedPRNSource(std::vector<std::uint16_t> draws) : m_draws(std::move(draws)) {}
    std::uint16_t Draw() override;
    std::size_t DrawsTaken() const { return m_taken; }

private:
    std::vector<std::uint16_t> m_draws;
    std::size_t m_taken = 0;
};

// Makes every preparation while it lives draw from the source, which it does not own; the
// source installed before comes back when it ends. GUI thread only, like the preparation.
class KVT_CORE_API KP_PRNSourceScope {
public:
    explicit KP_PRNSourceScope(KP_PRNSource& source);
    ~KP_PRNSourceScope();
    KP_PRNSourceScope(const KP_PRNSourceScope&) = delete;
    KP_PRNSourceScope& operator=(const KP_PRNSourceScope&) = delete;

private:
    KP_PRNSource* m_previous;
};
