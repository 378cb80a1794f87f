// Feeds controller bytes to the segment handlers' reads, as a block hands them its bytes, and
// checks what the handlers keep: a read takes no more than arrived and marks its data only on
// success; what a handler took comes out of its write again unchanged, or, for the handlers that
// convert or add check bytes, a write read back and written again gives the same bytes. Then
// reads and writes a bit field named by the input over the bytes.
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "model/segments/KM_SpecialHandler.h"
#include "model/segments/KM_Table.h"
#include "support/ModuleItems.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kSegmentId = 1;
constexpr std::uint16_t kHandlerId = 2;

enum class WriteBack {
    Same,    // the write gives the bytes the read took
    Stable,  // a write read back and written again gives the same bytes
    None,    // nothing to hold (an event log whose head lies among its entries)
    Refused, // the write must fail (chunks cut short)
};

std::unique_ptr<KM_SegmentHandlerABC> MakeHandler(std::uint8_t kind) {
    switch (kind % 12) {
    case 0:
        return std::make_unique<KM_StdHandler>();
    case 1:
        return std::make_unique<KM_AdjustHandler>();
    case 2:
        return std::make_unique<KM_HeaderHandler>();
    case 3:
        return std::make_unique<KM_StdVariableLengthHandler>();
    case 4:
        return std::make_unique<KM_ProgPropHandler>();
    case 5:
        return std::make_unique<KM_KeyConfigHandler>();
    case 6:
        return std::make_unique<KM_EventLogHandler>();
    case 7:
        return std::make_unique<KM_TQRunTimeLogHandler>();
    case 8:
        return std::make_unique<KM_PellixMultiSegHandler>();
    case 9:
        return std::make_unique<KM_StringHandler>();
    case 10:
        return std::make_unique<KM_FilenameHandler>();
    default:
        return std::make_unique<KM_BackupHandler>();
    }
}

WriteBack ExpectedWriteBack(std::uint8_t kind, const KM_SegmentHandlerABC& handler,
                            std::uint32_t consumed) {
    switch (kind % 12) {
    case 6: {
        // The head value stands in byte 0 (Variant 1) or in bytes 0 and 1.
        const std::uint32_t headEnd = handler.GetVariant() == 1 ? 1 : 2;
        return handler.GetUser() >= headEnd ? WriteBack::Same : WriteBack::None;
    }
    case 7:
        return WriteBack::Stable;
    case 8: {
        const std::uint32_t dataBytes = handler.GetVariant();
        const std::uint32_t chunk = dataBytes + 1 + (dataBytes % 2 == 0 ? 1 : 0);
        return consumed % chunk == 0 ? WriteBack::Stable : WriteBack::Refused;
    }
    default:
        return WriteBack::Same;
    }
}

using module_items::AddSegment;
using module_items::AddTable;

void Publish(KM_Module& module, const std::string& name, std::uint16_t target) {
    module.AddItemWithNewID(std::make_unique<KM_PublicTarget>(name, target));
}

// The items the module's handlers look for: a key-configuration table over the fuzzed segment
// and the four items it sizes; a file-name handler that ends a backup.
void AddPublicItems(KM_Module& module, bool backupEndsWithARecord) {
    AddTable(module, 10, kSegmentId, 1, 8, {{1, 0, 16}, {2, 0, 8}, {3, 0, 8}, {4, 0, 8}});
    AddSegment(module, 11, 64);
    AddSegment(module, 13, 40);
    AddTable(module, 12, 13, 10, 4, {{1, 0, 16}});
    AddSegment(module, 15, 40);
    AddTable(module, 14, 15, 20, 2, {{1, 0, 16}});
    AddSegment(module, 17, 40);
    AddTable(module, 16, 17, 20, 2, {{1, 0, 16}});
    auto filename = std::make_unique<KM_FilenameHandler>();
    filename->InitItem(&module, 18);
    module.AddItem(std::move(filename));
    Publish(module, "PublicKeyConfigTable", 10);
    Publish(module, "PublicAdjustablesSegment", 11);
    Publish(module, "PublicMLTTable", 12);
    Publish(module, "PublicLinkageTable", 14);
    Publish(module, "PublicNVAttributesTable", 16);
    if (backupEndsWithARecord) {
        Publish(module, "PublicEndOfSystemBackupHandler", 18);
    }
}

std::vector<std::uint8_t> WriteOrTrap(KM_SegmentHandlerABC& handler, KM_Segment& segment,
                                      std::uint32_t bufferSize) {
    std::vector<std::uint8_t> out(bufferSize);
    std::uint32_t written = 0;
    if (!handler.WriteData(segment, out.data(), bufferSize, written) || written > bufferSize) {
        __builtin_trap();
    }
    out.resize(written);
    return out;
}

bool DataPresent(const KM_Segment& segment) {
    return segment.IsFlagSet(KM_ItemFlag::DataPresent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kind, maximum size, bit location (4 + 1 + 1 bytes), switches (bit 0 can default, bit 1
    // a backup ends with a file-name record), the handler's four record words (a byte each).
    constexpr std::size_t kHead = 13;
    if (size < kHead) {
        return 0;
    }
    const std::uint8_t kind = data[0];
    KM_Module module;
    std::unique_ptr<KM_SegmentHandlerABC> made = MakeHandler(kind);
    made->InitItem(&module, kHandlerId);
    made->SetRecordWords(data[9], data[10], data[11], data[12]);
    KM_SegmentHandlerABC* handler = made.get();
    module.AddItem(std::move(made));
    auto owned = std::make_unique<KM_Segment>(kHandlerId, data[1], (data[8] & 1) != 0);
    owned->InitItem(&module, kSegmentId);
    KM_Segment& segment = *owned;
    module.AddItem(std::move(owned));
    AddPublicItems(module, (data[8] & 2) != 0);

    KM_BitLocation location;
    std::memcpy(&location.byteIndex, data + 2, sizeof location.byteIndex);
    location.bitPos = data[6];
    location.bitWidth = data[7];
    const std::uint8_t* input = data + kHead;
    const auto available = static_cast<std::uint32_t>(size - kHead);

    handler->InitSegment(segment);
    std::uint32_t consumed = 0;
    const bool read = handler->ReadData(segment, input, available, consumed);
    if (read != DataPresent(segment)) {
        __builtin_trap();
    }
    if (read) {
        // A string keeps its whole maximum size whatever the text took.
        const bool keepsItsSize = kind % 12 == 9;
        if (consumed > available || (!keepsItsSize && segment.GetDataActualSize() != consumed)) {
            __builtin_trap();
        }
        const WriteBack expected = ExpectedWriteBack(kind, *handler, consumed);
        if (expected == WriteBack::Refused) {
            std::vector<std::uint8_t> out(consumed + 1);
            std::uint32_t written = 0;
            if (handler->WriteData(segment, out.data(), consumed + 1, written) || written != 0) {
                __builtin_trap();
            }
            return 0;
        }
        const std::vector<std::uint8_t> taken(input, input + consumed);
        const std::vector<std::uint8_t> out = WriteOrTrap(*handler, segment, consumed + 1);
        switch (expected) {
        case WriteBack::Same:
            if (out != taken) {
                __builtin_trap();
            }
            break;
        case WriteBack::Stable: {
            std::uint32_t again = 0;
            if (!handler->ReadData(segment, out.data(), static_cast<std::uint32_t>(out.size()),
                                   again) ||
                again != out.size() ||
                WriteOrTrap(*handler, segment, static_cast<std::uint32_t>(out.size())) != out) {
                __builtin_trap();
            }
            break;
        }
        case WriteBack::None:
        case WriteBack::Refused:
            break;
        }
    }
    std::uint32_t value = 0;
    if (segment.WriteBits(location, 0xFFFFFFFF) && !segment.ReadBits(location, value)) {
        __builtin_trap();
    }
    return 0;
}
