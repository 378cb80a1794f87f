// What the linkage tests share: network variables added by hand to every module of a program
// (no module definition can hold them), linkages written by NV number, and linkage lists and
// tables in a form that compares and prints well.
#pragma once

#include "core/program/methods/ProgramMethods.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "program/methods/KP_LinkageTables.h"
#include "support/ModuleItems.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace linkage_test {

using program_methods_test::ModuleOf;

// Key layout fixture module: MLT of 4 rows, linkage table of 8.
inline constexpr std::uint16_t kKeyModule = 0x0C80;
// NV numbers 0 to kNVCount - 1 exist in both directions in every module given NVs.
inline constexpr std::uint16_t kNVCount = 8;

inline std::uint16_t OutputItem(std::uint16_t number) {
    return static_cast<std::uint16_t>(0x7100 + number);
}
inline std::uint16_t InputItem(std::uint16_t number) {
    return static_cast<std::uint16_t>(0x7200 + number);
}
// Each output NV's attributes tell its module and number apart.
inline KM_NVAttributes OutputAttributes(std::uint16_t moduleId, std::uint16_t number) {
    return KM_NVAttributes{{moduleId, number, 0xA5u}};
}

inline void AddNetVars(KM_Module& module) {
    for (std::uint16_t number = 0; number < kNVCount; ++number) {
        ASSERT_NE(module_items::AddNetVar(module, OutputItem(number), KP_ProgramMethods::kNVOutput,
                                          number, OutputAttributes(module.GetModuleID(), number)),
                  nullptr);
        ASSERT_NE(
            module_items::AddNetVar(module, InputItem(number), KP_ProgramMethods::kNVInput, number),
            nullptr);
    }
}

inline void AddNetVars(const KP_Program& program) {
    for (const std::uint16_t moduleId : program_methods_test::ModuleIds(program)) {
        AddNetVars(*ModuleOf(program, moduleId));
    }
}

// A linkage by module IDs and NV numbers.
struct LinkSpec {
    std::uint16_t out;
    std::uint16_t outNumber;
    std::uint16_t in;
    std::uint16_t inNumber;
};

inline KP_NetLink Link(const LinkSpec& spec) {
    return KP_NetLink(spec.out, OutputItem(spec.outNumber), spec.in, InputItem(spec.inNumber),
                      OutputAttributes(spec.out, spec.outNumber));
}

inline KP_NetLinkList Links(const std::vector<LinkSpec>& specs) {
    KP_NetLinkList links;
    for (const LinkSpec& spec : specs) {
        links.push_back(Link(spec));
    }
    return links;
}

inline std::string Describe(const KP_NetLink& link) {
    std::uint16_t outModule = 0;
    std::uint16_t outItem = 0;
    std::uint16_t inModule = 0;
    std::uint16_t inItem = 0;
    link.GetOutput(outModule, outItem);
    link.GetInput(inModule, inItem);
    const KM_NVAttributes& a = link.GetAttributes();
    char text[96];
    std::snprintf(text, sizeof text, "%04X/%04X -> %04X/%04X [%X %X %X]", outModule, outItem,
                  inModule, inItem, a.words[0], a.words[1], a.words[2]);
    return text;
}

inline std::vector<std::string> Describe(const KP_NetLinkList& links) {
    std::vector<std::string> described;
    for (const KP_NetLink& link : links) {
        described.push_back(Describe(link));
    }
    return described;
}

inline KM_Table* PublicTable(const KP_Program& program, std::uint16_t moduleId,
                             const char* publicName) {
    KM_Module* module = ModuleOf(program, moduleId);
    return module == nullptr ? nullptr
                             : dynamic_cast<KM_Table*>(module->FindPublicItem(publicName));
}

// The bytes of the segment behind the table.
inline std::vector<std::uint8_t> TableBytes(KM_Table& table) {
    KM_Segment* segment = nullptr;
    if (KM_Module* module = table.GetParent()) {
        segment = dynamic_cast<KM_Segment*>(module->GetItem(table.GetRecord().segmentId));
    }
    if (segment == nullptr) {
        ADD_FAILURE() << "the table has no segment";
        return {};
    }
    std::vector<std::uint8_t> bytes(segment->GetDataActualSize());
    EXPECT_TRUE(bytes.empty() ||
                segment->GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

// Every cell of the table, row by row.
inline std::vector<std::vector<std::uint32_t>> Rows(KM_Table& table) {
    std::vector<std::vector<std::uint32_t>> rows;
    for (int row = 0; row < table.GetNumRows(); ++row) {
        std::vector<std::uint32_t> cells;
        for (int column = 0; column < table.GetNumColumns(); ++column) {
            std::uint32_t cell = 0xDEAD;
            EXPECT_TRUE(table.GetEntry(row, column, cell));
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace linkage_test
