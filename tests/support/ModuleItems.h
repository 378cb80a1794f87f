// Segments, tables and network variables added to a module by hand, for tests and fuzz targets
// that need a module's items without a module definition.
#pragma once

#include "model/items/KM_Module.h"
#include "model/items/KM_NetVar.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace module_items {

// The segment, empty; null when the module refuses it.
inline KM_Segment* AddSegment(KM_Module& module, std::uint16_t id, std::uint32_t maxSize) {
    auto segment = std::make_unique<KM_Segment>(0, maxSize, false);
    segment->InitItem(&module, id);
    KM_Segment* added = segment.get();
    return module.AddItem(std::move(segment)) ? added : nullptr;
}

// A table of maxRows rows of rowBytes bytes over the segment, with the columns given; null when
// the table cannot take its rows or the module refuses it (it is added either way).
inline KM_Table* AddTable(KM_Module& module, std::uint16_t id, std::uint16_t segmentId,
                          std::uint32_t maxRows, std::uint32_t rowBytes,
                          const std::vector<KM_BitLocation>& columns) {
    auto table = std::make_unique<KM_Table>();
    table->InitItem(&module, id);
    KM_TableRecord record;
    record.segmentId = segmentId;
    record.maxRows = maxRows;
    record.rowAddrInc = rowBytes;
    table->SetRecord(record);
    const bool sized = table->SetNumRows(static_cast<int>(maxRows));
    for (const KM_BitLocation& column : columns) {
        table->AddColumn(column);
    }
    KM_Table* added = table.get();
    return module.AddItem(std::move(table)) && sized ? added : nullptr;
}

// A network variable of the direction word (2 output, 1 input) and NV number; null when the
// module refuses it.
inline KM_NetVar* AddNetVar(KM_Module& module, std::uint16_t id, std::uint32_t direction,
                            std::uint16_t number, const KM_NVAttributes& attributes = {}) {
    auto netVar = std::make_unique<KM_NetVar>(direction, number);
    netVar->InitItem(&module, id);
    netVar->SetNVAttributes(attributes.words[0], attributes.words[1], attributes.words[2]);
    KM_NetVar* added = netVar.get();
    return module.AddItem(std::move(netVar)) ? added : nullptr;
}

} // namespace module_items
