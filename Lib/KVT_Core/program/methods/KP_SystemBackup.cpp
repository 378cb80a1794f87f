/*
 * Packs the modules' backup blocks one behind the other into a segment of the master, and reads
 * them back from there. BuildSystemBackupData empties the segment, lets PackBackupData append one
 * module at a time and lists each module's ID and offset in the same row of two tables.
 * ExtractSystemBackupData walks those rows, turns the offsets back into positions in the segment
 * and can have UnpackBackupData restore the modules. Both directions depend on the segment's
 * actual size as the end of the packed data, and on data that starts on even bytes.
 */
#include "program/methods/KP_SystemBackup.h"

#include "model/blocks/KM_Block.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "services/KP_Errors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using KP_MethodsShared::ModulesOf;

// Taken off before the packing starts and put on after the last module is listed, so a build that
// fails in between leaves it off.
constexpr ITEM_FLAGS kDataPresent = 0x08;
constexpr std::uint16_t kBackupModuleType = KM_Module::kTypeUnknown;

// The master's items the backup lives in; null members when the master lacks one.
struct BackupItems {
    KM_Segment* segment = nullptr;
    KM_Table* pidTable = nullptr;
    KM_Table* offsetTable = nullptr;

    // Building and extracting both need all three items and give up before touching any of them
    // when one is absent.
    bool Complete() const {
        return segment != nullptr && pidTable != nullptr && offsetTable != nullptr;
    }
};

// The cast is not checked at run time, so type has to be the item type that belongs to Item. An
// item published under the name but of another type counts as not found.
template <typename Item>
Item* FindPublicOfType(KM_Module& module, const char* publicName, ITEM_TYPE type) {
    KM_ItemABC* item = module.FindPublicItem(publicName);
    return item != nullptr && item->GetItemType() == type ? static_cast<Item*>(item) : nullptr;
}

BackupItems FindBackupItems(KM_Module& master) {
    // The order must follow the members of BackupItems. Both tables have the same type, so
    // swapping them would still compile and would put IDs and offsets in the wrong tables.
    return {FindPublicOfType<KM_Segment>(master, "PublicSystemBackupSegment", ITEM_TYPE_SEGMENT),
            FindPublicOfType<KM_Table>(master, "PublicPIDTable", ITEM_TYPE_TABLE),
            FindPublicOfType<KM_Table>(master, "PublicOffsetTable", ITEM_TYPE_TABLE)};
}

KM_Block* FindBackupBlock(KM_Module& module) {
    return FindPublicOfType<KM_Block>(module, "PublicModuleBackupBlock", ITEM_TYPE_BLOCK);
}

void AddModuleAndSegment(KP_ErrorInfoScope& scope, const KM_Module& module,
                         const KM_Segment& segment) {
    std::string name;
    std::string typeName;
    module.GetModuleStrings(&name, &typeName, nullptr);
    std::string segmentName;
    segment.GetName(segmentName);
    scope.AddText("Module:", name);
    scope.AddText("Type:", typeName);
    scope.AddText("Segment:", segmentName);
}

// What the master's backup says of a module: its version, type unknown, every type allowed.
MOD_INFO BackupModuleInfo(std::uint8_t version) {
    MOD_INFO info = MakeProtocolModInfo(version);
    // Only a version is read from the backup data, so the type is set to unknown here rather than
    // left as the helper made it.
    info.type = kBackupModuleType;
    return info;
}

// Logs and answers false in one go, so that a failing exit of the build is a single return
// statement.
bool FailBuild() {
    METHODS_LOG(KS_LogType::E, "BuildSystemBackupData: failed\n");
    return false;
}

bool FailUnpack() {
    METHODS_LOG(KS_LogType::E, "UnpackBackupData: DecomposeBlock() failed\n");
    return false;
}

} // namespace

namespace KP_ProgramMethods {

bool BuildSystemBackupData(KP_Program* program) {
    METHODS_LOG(KS_LogType::T, "BuildSystemBackupData:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::BuildSystemBackupData");
    KM_Module* master = program == nullptr ? nullptr : program->GetMaster();
    scope.AddHex("Master module ID:", master == nullptr ? 0 : master->GetModuleID());
    if (master == nullptr) {
        return FailBuild();
    }
    if (!master->HasSystemBackup()) {
        scope.SetSuccess();
        return true;
    }
    const BackupItems items = FindBackupItems(*master);
    if (!items.Complete()) {
        return FailBuild();
    }
    auto* programBlock =
        FindPublicOfType<KM_Block>(*master, "PublicMasterProgramBlock", ITEM_TYPE_BLOCK);
    // Offsets in the table count from the start of the master program block's bytes, with the
    // backup behind them. Without such a block base is 0 and the offsets equal the positions in
    // the segment.
    const std::uint32_t base = programBlock == nullptr ? 0 : programBlock->GetBlockSize();
    if (base % 2 != 0) {
        // Offsets are kept in words: every module's data would be stored a byte early.
        METHODS_LOG(KS_LogType::E, "BuildSystemBackupData: MasterProgramBlock size %lu is odd\n",
                    static_cast<unsigned long>(base));
        return FailBuild();
    }
    for (int row = 0; row < items.offsetTable->GetNumRows(); ++row) {
        items.offsetTable->SetEntry(row, 0, 0);
    }
    // PackBackupData appends at the actual size, so without this reset a second build would pack
    // its data behind that of the first.
    items.segment->SetDataActualSize(0);
    items.segment->ModifyFlags(static_cast<ITEM_FLAGS>(~kDataPresent), 0);

    int row = 0;
    for (KM_Module* module : ModulesOf(*program)) {
        // The master is passed over even if it counts as backed up, since the segment holds only
        // the other modules' data.
        if (module == master || !module->IsBackedUp()) {
            continue;
        }
        // Must be taken before packing, which moves the end of the segment. With a base of 100 and
        // a first block of 31 bytes, padded to 32, the first module is listed at 100 and the
        // second at 132.
        const auto offset = static_cast<std::uint16_t>(items.segment->GetDataActualSize() + base);
        if (!PackBackupData(module, items.segment)) {
            METHODS_LOG(KS_LogType::E,
                        "BuildSystemBackupData: PackBackupData failed for module ModID=0x%.4x\n",
                        module->GetModuleID());
            scope.AddHex("Fail for module ID:", module->GetModuleID());
            return FailBuild();
        }
        // A module packed but not listed, or listed at a cut offset, would be lost or garbled
        // when the backup is unpacked.
        if (!items.pidTable->SetAddress(row, module->GetModuleID()) ||
            !items.offsetTable->SetWordOffset(row, offset)) {
            METHODS_LOG(KS_LogType::E,
                        "BuildSystemBackupData: unable to list ModID=0x%.4x at offset %u\n",
                        module->GetModuleID(), unsigned{offset});
            return FailBuild();
        }
        METHODS_LOG(KS_LogType::I, "BuildSystemBackupData: added ModID=0x%.4x to SystemBackup\n",
                    module->GetModuleID());
        // Advances only for a listed module, so the rows fill without gaps whatever modules are
        // skipped.
        ++row;
    }
    items.segment->ModifyFlags(0xFFFF, kDataPresent);
    scope.SetSuccess();
    return true;
}

// Works on a full-size copy: the bytes already packed are read in, the new block is composed
// behind them, and the whole is written back. A failure up to the resize leaves the segment as it
// was.
bool PackBackupData(KM_Module* module, KM_Segment* segment) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::PackBackupData");
    if (module == nullptr || segment == nullptr) {
        return false;
    }
    AddModuleAndSegment(scope, *module, *segment);
    KM_Block* block = FindBackupBlock(*module);
    if (block == nullptr) {
        METHODS_LOG(KS_LogType::E, "PackBackuData: failed to find ModuleBackupBlock\n");
        return false;
    }
    const std::uint32_t packed = segment->GetDataActualSize();
    if (packed > kSystemBackupSize) {
        METHODS_LOG(KS_LogType::E, "PackBackuData: BackupBuffer not big enough\n");
        return false;
    }
    std::vector<std::uint8_t> buffer(kSystemBackupSize, 0);
    // An empty segment is not read at all; the first module starts with the zeroed buffer.
    if (packed != 0 && !segment->GetData(buffer.data(), packed)) {
        return false;
    }
    std::uint32_t composed = 0;
    // The block is told only the room that is left: with 16000 bytes packed it may use 384.
    if (!block->ComposeBlock(buffer.data() + packed, kSystemBackupSize - packed, composed)) {
        METHODS_LOG(KS_LogType::E, "PackBackuData: ComposeBlock() failed\n");
        return false;
    }
    // The next module's offset is stored in words, so its data must start on an even byte.
    // The packed size before this block is even, so the pad byte always fits the buffer.
    std::uint32_t total = packed + composed;
    if (total % 2 != 0) {
        buffer[total] = 0;
        ++total;
    }
    // The new size is set ahead of the bytes, and when it is refused the data is not written.
    if (!segment->SetDataActualSize(total)) {
        METHODS_LOG(KS_LogType::E, "PackBackuData: unable to resize BackupSegment to %lu\n",
                    static_cast<unsigned long>(total));
        return false;
    }
    segment->SetData(buffer.data(), total);
    scope.SetSuccess();
    return true;
}

bool ExtractSystemBackupData(KP_Program* program, MOD_TABLE& info, bool unpack) {
    METHODS_LOG(KS_LogType::T, "ExtractSystemBackupData:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::ExtractSystemBackupData");
    KM_Module* master = program == nullptr ? nullptr : program->GetMaster();
    scope.AddHex("Master module ID:", master == nullptr ? 0 : master->GetModuleID());
    if (master == nullptr) {
        return false;
    }
    if (!master->HasSystemBackup()) {
        // A master that keeps no backup is a success with nothing entered in the map, as opposed
        // to a master whose backup items are incomplete, which fails.
        scope.SetSuccess();
        return true;
    }
    const BackupItems items = FindBackupItems(*master);
    if (!items.Complete()) {
        return false;
    }
    const int listed = items.pidTable->CountUsedRows();
    bool haveBase = false;
    std::uint16_t base = 0;
    for (int row = 0; row < listed; ++row) {
        // Rows with ID 0 are skipped before the base is taken, so they cannot supply it.
        const auto moduleId = static_cast<std::uint16_t>(items.pidTable->GetAddress(row));
        if (moduleId == 0) {
            continue;
        }
        const std::uint16_t offset = items.offsetTable->GetWordOffset(row);
        if (!haveBase) {
            // The first listed module's data starts the segment, so its offset equals the base
            // used when building. Offsets 100 and 132 become the segment positions 0 and 32,
            // without looking up the master program block.
            base = offset;
            haveBase = true;
        }
        const auto relative = static_cast<std::uint16_t>(offset - base);
        std::uint32_t version = 0;
        // The version is the first byte of a module's data. A row whose byte cannot be read is
        // passed over, neither entered nor unpacked, and the walk goes on.
        if (!items.segment->ReadBits(KM_BitLocation{relative, 0, 8}, version)) {
            continue;
        }
        info.try_emplace(moduleId, BackupModuleInfo(static_cast<std::uint8_t>(version)));
        METHODS_LOG(KS_LogType::I, "ExtractSystemBackupData: ModID=0x%.4x Ver=%d Type=%d\n",
                    moduleId, static_cast<int>(version), kBackupModuleType);
        scope.AddInfo("Version:", static_cast<std::int32_t>(version));
        scope.AddInfo("Type:", kBackupModuleType);
        if (!unpack) {
            continue;
        }
        KM_Module* module = nullptr;
        // Only unpacking needs the module to exist in the program; a plain listing also reports
        // modules the program lacks. On a failure here or below, the map entries made and the
        // modules restored so far remain.
        if (!program->GetModulePtrByModID(moduleId, &module) || module == nullptr) {
            METHODS_LOG(KS_LogType::E,
                        "ExtractSystemBackupData: missing module ModID=0x%.4x Ver=%d Type=%d\n",
                        moduleId, static_cast<int>(version), kBackupModuleType);
            return false;
        }
        if (!UnpackBackupData(module, items.segment, relative)) {
            METHODS_LOG(KS_LogType::E,
                        "ExtractSystemBackupData: UnpackBackupData failed for module "
                        "ModID=0x%.4x Ver=%d Type=%d\n",
                        moduleId, static_cast<int>(version), kBackupModuleType);
            return false;
        }
    }
    scope.SetSuccess();
    return true;
}

bool UnpackBackupData(KM_Module* module, KM_Segment* segment, std::uint32_t offset) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::UnpackBackupData");
    if (module == nullptr || segment == nullptr) {
        return FailUnpack();
    }
    AddModuleAndSegment(scope, *module, *segment);
    KM_Block* block = FindBackupBlock(*module);
    if (block == nullptr) {
        METHODS_LOG(KS_LogType::E, "UnpackBackuData: failed to find ModuleBackupBlock\n");
        return FailUnpack();
    }
    const std::uint32_t length = segment->GetDataActualSize();
    // Keeps length - offset below from wrapping around, and also turns away an empty segment,
    // where even offset 0 is out of range.
    if (offset >= length) {
        METHODS_LOG(KS_LogType::E, "UnpackBackuData: dwOffsetToData >= dwdwSegLen\n");
        scope.AddText("dwOffsetToData >= dwdwSegLen", "");
        return FailUnpack();
    }
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t consumed = 0;
    // The block is given everything from its offset to the end of the segment, later modules' data
    // included: 64 bytes for a length of 96 and an offset of 32.
    if (!segment->GetData(bytes.data(), length) ||
        !block->DecomposeBlock(bytes.data() + offset, length - offset, consumed)) {
        return FailUnpack();
    }
    scope.SetSuccess();
    return true;
}

} // namespace KP_ProgramMethods
