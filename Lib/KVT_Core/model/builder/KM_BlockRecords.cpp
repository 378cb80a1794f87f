// The record handlers of blocks and transfer lists, with the block's transfer command and
// framings.
#include "model/builder/KM_ModuleBuilder.h"

#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_Framing.h"
#include "model/blocks/KM_TransferList.h"
#include "model/builder/KM_BuilderLog.h"
#include "model/builder/KM_RecordData.h"
#include "model/items/KM_Module.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

namespace {

namespace L = KD_ModuleDefinitionLayout;

// Added to the format word of a block the extended cache keeps.
constexpr std::uint16_t kExtendedCacheFormat = 0x1000;

// The ID of the block item an identifier names in the module, or 0.
std::uint16_t BuiltBlockId(KM_Module* module, const std::string& identifier) {
    const KM_ItemABC* block =
        KM_ModuleBuilder::ResolveItemOfType(module, identifier, ITEM_TYPE_BLOCK);
    return block != nullptr ? block->GetID() : 0;
}

} // namespace

// True with a null command means that the block has none, false that a record was found but not
// loaded. The caller's pointer is set only once the whole command is filled, so it never receives
// a partly read one.
bool KM_ModuleBuilder::ReadTransferCmd(KD_RecIterator* records,
                                       std::unique_ptr<TRANSFER_CMD>& command) {
    namespace rec = L::TransferCmd;
    KM_WalkBelow found(*records, "TransferCmd");
    if (found.IsDone()) {
        return true; // the block has no transfer command
    }
    KM_RecordData data(rec::kSize);
    if (!data.Load(found)) {
        return false;
    }
    auto made = std::make_unique<TRANSFER_CMD>();
    made->Block = data.U16(rec::kBlock);
    made->SubBlock = data.U16(rec::kSubBlock);
    made->LastSubBlock = data.U16(rec::kLastSubBlock);
    made->Length = data.U16(rec::kLength);
    made->ReadCmd = data.Text(rec::kReadCmd, kLongTextSize);
    made->WriteCmd = data.Text(rec::kWriteCmd, kLongTextSize);
    made->FormatType = data.U16(rec::kCommsOptions);
    // The mark is added, not OR-ed: 0x0025 becomes 0x1025. The record's own options must therefore
    // leave bit 0x1000 clear, as a second 0x1000 would carry into 0x2000.
    if (data.Flag(rec::kIncludeInExtendedCache)) {
        made->FormatType = static_cast<std::uint16_t>(made->FormatType + kExtendedCacheFormat);
    }
    command = std::move(made);
    return true;
}

// Serves both framings of a block, which share one record layout and differ only in the tag looked
// for. As with the command, an absent record leaves the pointer null and still counts as success.
bool KM_ModuleBuilder::ReadFraming(KD_RecIterator* records, const char* framingTag,
                                   std::unique_ptr<KM_Framing>& framing) {
    namespace rec = L::Framing;
    KM_WalkBelow found(*records, framingTag);
    if (found.IsDone()) {
        return true; // the block has no framing of that kind
    }
    KM_RecordData data(rec::kSize);
    if (!data.Load(found)) {
        return false;
    }
    KM_FramingOptions options;
    options.HasDFVN = data.Flag(rec::kHasDFVN);
    options.HasPRN = data.Flag(rec::kHasPRN);
    options.HasLEN = data.Flag(rec::kHasLEN);
    // Read as a number, because a flag would lose the difference between 1 and 2: 1 gives a
    // one-byte length field, 2 gives that and the 0xFC marker. HasTransferLength below is read as
    // a number for the same reason.
    options.SetByteLEN(data.U16(rec::kByteLEN));
    options.ChecksumInLEN = data.Flag(rec::kChecksumInLEN);
    // This option starts out true, so the record has to be able to switch it off as well as on.
    options.LengthInLEN = data.Flag(rec::kLengthInLEN);
    options.HasCHK = data.Flag(rec::kHasCHK);
    options.CMDInChkSum = data.Flag(rec::kCMDInChkSum);
    options.SubBlockInChkSum = data.Flag(rec::kSubBlockInChkSum);
    options.LengthInCHK = data.Flag(rec::kLengthInCHK);
    options.CRCTypeCHK = data.Flag(rec::kCRCTypeCHK);
    options.FFFFCompareCHK = data.Flag(rec::kFFFFCompareCHK);
    options.DataInWords = data.Flag(rec::kDataInWords);
    // This switch belongs to the block's own framing and is separate from the Critical of a
    // transfer entry. A failure tolerated here can come back from TransferBlock as true, which is
    // why DoTransfer also looks at the transferred flag.
    options.Critical = data.Flag(rec::kCritical);
    options.SetHasTransferLength(data.U16(rec::kHasTransferLength));
    framing = std::make_unique<KM_Framing>(options);
    return true;
}

bool KM_ModuleBuilder::ItemBlock(KM_Module* module, KD_TagIterator* /*items*/,
                                 KD_RecIterator* records) {
    auto block = std::make_unique<KM_Block>();
    // A member that does not resolve fails the block: a block cut short there would compose
    // short and ignore the trailing bytes it reads. A block without a list has no members.
    const bool hasList = !KM_WalkBelow(*records, "IdRefList").IsDone();
    if (hasList ? !ReadIdRefList(module, records, block.get(), true)
                : !InitItemFromRecord(module, records, block.get())) {
        return false;
    }
    std::unique_ptr<TRANSFER_CMD> command;
    std::unique_ptr<KM_Framing> transferFraming;
    std::unique_ptr<KM_Framing> blockFraming;
    // Each reader walks below the same record for its own tag. The first failure ends the chain,
    // and the local pointers release whatever was read by then.
    if (!ReadTransferCmd(records, command) ||
        !ReadFraming(records, "TransferFraming", transferFraming) ||
        !ReadFraming(records, "BlockFraming", blockFraming)) {
        return false;
    }
    // The block receives its parts only after all three reads succeeded; a null pointer passes on
    // that the record had no such part.
    block->SetTransferCmd(std::move(command));
    block->SetTransferFraming(std::move(transferFraming));
    block->SetBlockFraming(std::move(blockFraming));
    // The module takes over the block here. Transfer lists look their blocks up in the module, so
    // a block has to be added before a list that names it is built.
    return AddBuiltItem(module, std::move(block));
}

bool KM_ModuleBuilder::ItemTransferList(KM_Module* module, KD_TagIterator* /*items*/,
                                        KD_RecIterator* records) {
    namespace rec = L::TransferListRec;
    KM_RecordData data(rec::kSize);
    if (!data.Load(*records)) {
        return false;
    }
    auto list = std::make_unique<KM_TransferList>(data.Text(rec::kDevice, kLongTextSize),
                                                  data.U16(rec::kTransferClass));
    InitItemFromRecord(module, records, list.get());
    KM_WalkBelow transfers(*records, "Transfer");
    // A list without a single transfer is refused, unlike a block without members, which is
    // accepted.
    if (transfers.IsDone()) {
        return false;
    }
    // Each record adds one child and one entry, so the order of the records becomes the order in
    // which DoTransfer moves the blocks.
    for (; !transfers.IsDone(); transfers.Next()) {
        KM_RecordData transfer(L::Transfer::kSize);
        if (!transfer.Load(transfers)) {
            return false;
        }
        // Only a block the module holds can be moved: one whose record failed fails the list.
        const std::uint16_t blockId =
            BuiltBlockId(module, transfer.Text(L::Transfer::kBlockRef, kIdentifierTextSize));
        TRANSFER_ENTRY entry;
        entry.InCase = transfer.Flag(L::Transfer::kInCase);
        entry.OutCase = transfer.Flag(L::Transfer::kOutCase);
        entry.Critical = transfer.Flag(L::Transfer::kCritical);
        entry.Verify = transfer.Flag(L::Transfer::kVerify);
        entry.NoCache = transfer.Flag(L::Transfer::kNoCache);
        // The test for 0 comes first, so an unresolved reference never reaches AddBlock. One bad
        // reference drops the whole list: if the third of five fails, the two already added go
        // with it and the module gets no list from this record.
        if (blockId == 0 || !list->AddBlock(blockId, entry)) {
            return false;
        }
    }
    return AddBuiltItem(module, std::move(list));
}
