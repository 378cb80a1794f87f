// The bytes of every segment of a module by item ID (empty for a segment without data), for
// tests that compare a module before and after an operation.
#pragma once

#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"

#include <cstdint>
#include <map>
#include <vector>

inline std::map<std::uint16_t, std::vector<std::uint8_t>> SegmentSnapshot(KM_Module& module) {
    std::map<std::uint16_t, std::vector<std::uint8_t>> bytes;
    KM_IsAValidator segments(ITEM_TYPE_SEGMENT);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&segments);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const auto* segment = static_cast<const KM_Segment*>(walk.GetCurrentItem());
        std::vector<std::uint8_t>& held = bytes[segment->GetID()];
        if (segment->HasData()) {
            held.assign(segment->Data(), segment->Data() + segment->GetDataActualSize());
        }
    }
    return bytes;
}
