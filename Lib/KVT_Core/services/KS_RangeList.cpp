/*
 * Keeps inclusive 16-bit ranges sorted and apart in a fixed array. An addition finds its place by
 * low, then widens the pair before it, widens the pair after it, or goes in as a new pair, tried
 * in that order. Widening can close the gap to later pairs, so a joining pass follows it. The
 * stored count is clamped before pairs are read.
 */
#include "services/KS_RangeList.h"

#include <algorithm>

namespace {

// A list may come from a file: never trust its count or capacity beyond the room it has.
std::uint16_t UsableCapacity(const RANGE_LIST& list) {
    return std::min(list.capacity, RANGE_LIST_MAX_PAIRS);
}

std::uint16_t PairsInUse(const RANGE_LIST& list) {
    return std::min(list.count, RANGE_LIST_MAX_PAIRS);
}

// Compared widened, so a range ending at 0xFFFF touches nothing after it.
bool ReachesInto(std::uint16_t high, std::uint16_t nextLow) {
    return static_cast<std::uint32_t>(high) + 1 >= nextLow;
}

// Joins every pair that overlaps or touches the one before it.
void JoinNeighbours(RANGE_LIST& list) {
    std::uint16_t index = 1;
    while (index < list.count) {
        RANGE_PAIR& previous = list.pairs[index - 1];
        const RANGE_PAIR current = list.pairs[index];
        if (!ReachesInto(previous.high, current.low)) {
            // Moves on only when nothing was joined: after a join, the pair now at this index may
            // also reach the widened one.
            ++index;
            continue;
        }
        previous.high = std::max(previous.high, current.high);
        std::copy(list.pairs + index + 1, list.pairs + list.count, list.pairs + index);
        --list.count;
    }
}

} // namespace

void AddToRangeList(RANGE_LIST* list, RANGE_PAIR range) {
    if (list == nullptr || range.low > range.high) {
        return;
    }
    list->count = PairsInUse(*list);
    std::uint16_t insertAt = 0;
    while (insertAt < list->count && list->pairs[insertAt].low <= range.low) {
        ++insertAt;
    }
    // With 10-20 and 30-40 stored, adding 21-29 gives insertAt 1; 20 touches 21, so the first pair
    // becomes 10-29, which touches 30 and joins into 10-40.
    if (insertAt > 0 && ReachesInto(list->pairs[insertAt - 1].high, range.low)) {
        RANGE_PAIR& before = list->pairs[insertAt - 1];
        before.high = std::max(before.high, range.high);
        JoinNeighbours(*list);
        return;
    }
    if (insertAt < list->count && ReachesInto(range.high, list->pairs[insertAt].low)) {
        RANGE_PAIR& at = list->pairs[insertAt];
        at.low = range.low;
        at.high = std::max(at.high, range.high);
        JoinNeighbours(*list);
        return;
    }
    // Checked only after both merges, so a full list still takes a range that touches one of its
    // pairs.
    if (list->count >= UsableCapacity(*list)) {
        return;
    }
    // Shifts from the end, since the source and target overlap.
    std::copy_backward(list->pairs + insertAt, list->pairs + list->count,
                       list->pairs + list->count + 1);
    list->pairs[insertAt] = range;
    ++list->count;
}

bool IsInRangeList(const RANGE_LIST& list, std::uint16_t value) {
    const std::uint16_t inUse = PairsInUse(list);
    for (std::uint16_t index = 0; index < inUse; ++index) {
        if (list.pairs[index].low <= value && value <= list.pairs[index].high) {
            return true;
        }
    }
    return false;
}
