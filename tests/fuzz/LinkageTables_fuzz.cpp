// Fills the linkage tables of a small program with controller bytes, a master holding the PID
// layout and a key module holding the key layout, and extracts the linkages: every linkage found
// must name two modules of the program and an output and an input NV of them. What was found
// is applied back; when that succeeds, extracting again finds the same linkages.
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "program/methods/KP_LinkageTables.h"
#include "services/KP_Errors.h"
#include "support/ModuleItems.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds a four-module program afresh for an input and runs it through ExtractLinkages,
// ApplyLinkages and ExtractLinkages again. AddModules creates the modules and passes one read
// position down through the layout helpers, so the input is spread over the segments in a fixed
// order. ExtractAndApply then checks the extracted links against the program with IsNV and
// compares the two extractions through Sorted. A set-up step that fails traps just as a broken
// check does, while an extraction or an application that reports failure is an accepted outcome
// and ends the run quietly.
constexpr std::uint16_t kMaster = 0x0800;
constexpr std::uint16_t kKeyModule = 0x0C80;
// The order decides which input bytes go where: the master stands before the key module, so its
// segments are filled first. The other two modules carry NVs but no tables.
constexpr std::array<std::uint16_t, 4> kModules{0x0100, kMaster, 0x0A00, kKeyModule};
constexpr std::uint16_t kNVCount = 8;

// The tables' segments in the order the input fills them: item ID, size.
struct SegmentPart {
    std::uint16_t id;
    std::uint32_t size;
};
// Sizes equal the product of the two numbers given to AddTable for the segment, such as 16 times 4
// for the 64 bytes of segment 11; change them together. The five add up to 160 bytes, so with the
// option byte an input of 161 bytes fills them all and anything longer is ignored.
constexpr SegmentPart kPIDSegment{10, 16};
constexpr SegmentPart k466Segment{11, 64};
constexpr SegmentPart kMLTSegment{12, 16};
constexpr SegmentPart kLinkageSegment{13, 32};
constexpr SegmentPart kNVAttributesSegment{14, 32};

// NV numbers run from 0 to 7, giving outputs 0x7100 to 0x7107 and inputs 0x7200 to 0x7207, so the
// two ranges never share an item ID within a module.
std::uint16_t OutputItem(std::uint16_t number) {
    return static_cast<std::uint16_t>(0x7100 + number);
}
std::uint16_t InputItem(std::uint16_t number) {
    return static_cast<std::uint16_t>(0x7200 + number);
}

void Publish(KM_Module& module, const std::string& name, std::uint16_t target) {
    module.AddItemWithNewID(std::make_unique<KM_PublicTarget>(name, target));
}

// The segment of the part, holding the next input bytes (zeros once the input runs out).
void AddFilledSegment(KM_Module& module, const SegmentPart& part, const std::uint8_t*& input,
                      std::size_t& left) {
    KM_Segment* segment = module_items::AddSegment(module, part.id, part.size);
    std::vector<std::uint8_t> bytes(part.size, 0);
    // Both input and left are references, so the next segment goes on where this one stopped. With
    // 20 bytes left, segment 10 takes 16, and segment 11 takes the last 4 and keeps 60 zeros.
    const std::size_t taken = std::min<std::size_t>(left, part.size);
    std::copy(input, input + taken, bytes.begin());
    input += taken;
    left -= taken;
    if (segment == nullptr || !segment->SetDataActualSize(part.size) ||
        !segment->SetData(bytes.data(), part.size)) {
        __builtin_trap();
    }
}

void AddPIDLayout(KM_Module& module, std::uint16_t options, const std::uint8_t*& input,
                  std::size_t& left) {
    AddFilledSegment(module, kPIDSegment, input, left);
    AddFilledSegment(module, k466Segment, input, left);
    KM_Table* pid = module_items::AddTable(module, 20, kPIDSegment.id, 8, 2,
                                           {{1, 0, 11}, {0, 7, 1}, {0, 6, 1}});
    KM_Table* table466 = module_items::AddTable(module, 21, k466Segment.id, 16, 4,
                                                {{0, 0, 8}, {1, 0, 8}, {2, 0, 8}});
    if (pid == nullptr || table466 == nullptr) {
        __builtin_trap();
    }
    // The options are changed in a copy of the record that is then set back, which leaves its
    // other fields as AddTable made them.
    KM_TableRecord record = pid->GetRecord();
    record.options = options;
    pid->SetRecord(record);
    Publish(module, "PublicPIDTable", 20);
    Publish(module, "Public466Table", 21);
}

// Fills its three segments in the order 12, 13, 14; swapping the calls would change what existing
// inputs mean. Each table is then published under a name by the item ID it was added with.
void AddKeyLayout(KM_Module& module, const std::uint8_t*& input, std::size_t& left) {
    AddFilledSegment(module, kMLTSegment, input, left);
    AddFilledSegment(module, kLinkageSegment, input, left);
    AddFilledSegment(module, kNVAttributesSegment, input, left);
    if (module_items::AddTable(module, 22, kMLTSegment.id, 8, 2, {{1, 0, 11}, {0, 3, 5}}) ==
            nullptr ||
        module_items::AddTable(module, 23, kLinkageSegment.id, 16, 2, {{0, 0, 8}, {1, 0, 8}}) ==
            nullptr ||
        module_items::AddTable(module, 24, kNVAttributesSegment.id, 16, 2, {{1, 0, 16}}) ==
            nullptr) {
        __builtin_trap();
    }
    Publish(module, "PublicMLTTable", 22);
    Publish(module, "PublicLinkageTable", 23);
    Publish(module, "PublicNVAttributesTable", 24);
}

// Hands the caller a raw pointer it must pass on. Each output starts with attributes made of its
// module ID and number, such as 0x0A00, 3, 0 for item 0x7103, so no two outputs begin alike;
// inputs are given none.
KM_Module* NewModule(std::uint16_t moduleId) {
    auto module = std::make_unique<KM_Module>();
    module->SetModuleID(moduleId);
    for (std::uint16_t number = 0; number < kNVCount; ++number) {
        module_items::AddNetVar(*module, OutputItem(number), KP_ProgramMethods::kNVOutput, number,
                                KM_NVAttributes{{moduleId, number, 0}});
        module_items::AddNetVar(*module, InputItem(number), KP_ProgramMethods::kNVInput, number);
    }
    return module.release();
}

void AddModules(KP_Program& program, std::uint16_t pidOptions, const std::uint8_t* input,
                std::size_t left) {
    for (const std::uint16_t moduleId : kModules) {
        KM_Module* module = NewModule(moduleId);
        if (moduleId == kMaster) {
            const std::uint16_t isMaster = 1;
            module->SetModuleProperty(KP_Program::kMasterProperty, &isMaster, 1);
            AddPIDLayout(*module, pidOptions, input, left);
        } else if (moduleId == kKeyModule) {
            AddKeyLayout(*module, input, left);
        }
        if (!program.AddModule(module)) {
            __builtin_trap();
        }
    }
}

// Answers false for an unknown module, a missing item or an item of another type. The type is
// tested before the static_cast, which checks nothing at run time. Only the direction is compared,
// not the NV number.
bool IsNV(const KP_Program& program, std::uint16_t moduleId, std::uint16_t itemId,
          std::uint32_t direction) {
    KM_Module* module = nullptr;
    if (!program.GetModulePtrByModID(moduleId, &module)) {
        return false;
    }
    KM_ItemABC* item = module->GetItem(itemId);
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_NET_VAR) {
        return false;
    }
    std::uint32_t key32 = 0;
    std::uint16_t key16 = 0;
    static_cast<KM_NetVar*>(item)->GetNVKey(key32, key16);
    return key32 == direction;
}

using LinkKey = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                           std::uint32_t, std::uint32_t, std::uint32_t>;

// Sorting makes the comparison independent of the order in which links were found. Duplicates stay
// in, so both extractions must also agree on how often a link occurs, and on its three attribute
// words.
std::vector<LinkKey> Sorted(const KP_NetLinkList& links) {
    std::vector<LinkKey> keys;
    for (const KP_NetLink& link : links) {
        LinkKey key;
        link.GetOutput(std::get<0>(key), std::get<1>(key));
        link.GetInput(std::get<2>(key), std::get<3>(key));
        const KM_NVAttributes& attributes = link.GetAttributes();
        std::get<4>(key) = attributes.words[0];
        std::get<5>(key) = attributes.words[1];
        std::get<6>(key) = attributes.words[2];
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Extracts, checks and applies back; the checks trap.
void ExtractAndApply(const std::uint8_t* data, std::size_t size) {
    KP_Program program;
    // Only the low two bits of the first byte count, giving options 0 to 3.
    AddModules(program, data[0] & 3, data + 1, size - 1);

    KP_NetLinkList links;
    if (!KP_ProgramMethods::ExtractLinkages(&program, links)) {
        return;
    }
    for (const KP_NetLink& link : links) {
        std::uint16_t outModule = 0;
        std::uint16_t outItem = 0;
        std::uint16_t inModule = 0;
        std::uint16_t inItem = 0;
        link.GetOutput(outModule, outItem);
        link.GetInput(inModule, inItem);
        if (!IsNV(program, outModule, outItem, KP_ProgramMethods::kNVOutput) ||
            !IsNV(program, inModule, inItem, KP_ProgramMethods::kNVInput)) {
            __builtin_trap();
        }
    }
    // Applied from a copy, because a successful ApplyLinkages must leave its list empty, while
    // links is still needed for the comparison below.
    KP_NetLinkList applied = links;
    if (!KP_ProgramMethods::ApplyLinkages(&program, applied)) {
        return;
    }
    KP_NetLinkList again;
    if (!applied.empty() || !KP_ProgramMethods::ExtractLinkages(&program, again) ||
        Sorted(again) != Sorted(links)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The PID table's option bits, then the tables' bytes.
    if (size < 1) {
        return 0;
    }
    ExtractAndApply(data, size);
    // The failures' error context is handed over as a user interface would take it, so the
    // process's memory tells of the linkage code and not of a store nobody reads.
    (void)KP_Errors::GetAdditionalErrorInfo();
    return 0;
}
