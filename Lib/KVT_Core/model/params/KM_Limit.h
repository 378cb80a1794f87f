// The limits a value parameter's value must keep: a fixed number, or one computed from another
// parameter of the module (a maximum that follows a "top speed" setting, say).
#pragma once

#include "KVT_Export.h"

#include <cstdint>

class KM_ItemMap;

class KVT_CORE_API KM_LimitABC {
public:
    // What a limit bounds; a limit of kind 0 never fails.
    enum Kind : std::uint32_t {
        None = 0,
        Minimum = 1,
        Maximum = 2,
    };

    explicit KM_LimitABC(std::uint32_t kind) : m_kind(kind) {}
    virtual ~KM_LimitABC() = default;

    // Tells the limit's kind in kind and whether the value keeps the limit. A failure is logged
    // and left in the error context; a limit that cannot be computed does not block.
    virtual bool CheckAgainstLimit(std::uint32_t value, std::uint32_t& kind);
    // Whether the value keeps the limit, as CheckAgainstLimit answers it, with nothing logged or
    // left in the error context.
    bool Keeps(std::uint32_t value);
    // The limit's value now; false when it cannot be computed.
    virtual bool GetLimit(std::uint32_t& limit) = 0;

    std::uint32_t GetKind() const { return m_kind; }

private:
    std::uint32_t m_kind;
};

class KVT_CORE_API KM_FixedLimit : public KM_LimitABC {
public:
    KM_FixedLimit(std::uint32_t kind, std::uint32_t limit) : KM_LimitABC(kind), m_limit(limit) {}
    bool GetLimit(std::uint32_t& limit) override;

private:
    std::uint32_t m_limit;
};

// value of the linked parameter x Scale + Offset, rounded half up.
class KVT_CORE_API KM_LinkedLimit : public KM_LimitABC {
public:
    KM_LinkedLimit(std::uint32_t kind, KM_ItemMap* items, std::uint16_t linkedId,
                   double scale = 1.0, double offset = 0.0)
        : KM_LimitABC(kind), m_items(items), m_linkedId(linkedId), m_scale(scale),
          m_offset(offset) {}

    // False when the linked item is not a value parameter (item type 4), its value cannot be
    // read or the computation gives no number. A result outside 0 .. 2^32 - 1 is clamped to the
    // nearer end, so a negative product cannot wrap into a huge minimum.
    bool GetLimit(std::uint32_t& limit) override;

private:
    KM_ItemMap* m_items;
    std::uint16_t m_linkedId;
    double m_scale;
    double m_offset;
};
