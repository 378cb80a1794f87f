/*
 * Builds the bytes a simulated module holds and keeps them as transfer frames. LoadModuleMemory
 * reads the definition, takes the segments' default bytes from a temporary model module, and for
 * each block named by the Controller transfer lists composes the segments and nested blocks into
 * one run of bytes. StoreComposed then cuts that run into frames by sub-block number. The frames
 * are the only copy of the contents: Composed joins them again, and EraseEvents goes through both.
 * The transfer command has to be read before composing, because its first sub-block can seed the
 * checksums.
 */
#include "SimMemory.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/builder/KM_RecordData.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace kvt_sim {

namespace {

namespace L = KD_ModuleDefinitionLayout;

// Segments with this handler type are remembered in eventSpans, which is what EraseEvents zeroes.
constexpr std::uint16_t kEventLogHandler = 14;
constexpr std::uint16_t kStringHandler = 13;
// The limit in bytes is tested after each append: a composition of exactly 16384 bytes passes, and
// one byte more fails the block.
constexpr std::uint32_t kMaxComposed = 16384;

// A field that does not lie wholly inside the record reads as 0, so a short record gives zeros
// instead of an error: in 5 bytes of data, offset 3 is read and offset 4 gives 0. The copy keeps
// the host's byte order and works at odd offsets.
std::uint16_t U16(const std::vector<std::uint8_t>& data, std::size_t offset) {
    std::uint16_t value = 0;
    if (offset + sizeof value <= data.size()) {
        std::memcpy(&value, data.data() + offset, sizeof value);
    }
    return value;
}

std::uint32_t U32(const std::vector<std::uint8_t>& data, std::size_t offset) {
    std::uint32_t value = 0;
    if (offset + sizeof value <= data.size()) {
        std::memcpy(&value, data.data() + offset, sizeof value);
    }
    return value;
}

// Stops at the first zero byte, after size characters or at the end of the data, whichever comes
// first. An offset past the end gives an empty string.
std::string Text(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t size) {
    std::string text;
    for (std::size_t i = offset; i < offset + size && i < data.size() && data[i] != 0; ++i) {
        text.push_back(static_cast<char>(data[i]));
    }
    return text;
}

// Asks for the size first so that the buffer fits the record. An empty record counts as read, with
// data left empty and GetData not called.
bool CurrentData(const KD_IteratorABC& iterator, std::vector<std::uint8_t>& data) {
    std::string tag;
    std::uint32_t size = 0;
    if (!iterator.GetTagName(tag, &size)) {
        return false;
    }
    data.assign(size, 0);
    return size == 0 || iterator.GetData(data.data(), size);
}

// The record of that tag below the item that fits the version; false when there is none.
bool ItemRecord(KD_ModuleDefinition& definition, const std::string& itemId, const char* tag,
                std::uint16_t version, std::vector<std::uint8_t>& data) {
    KD_RecIterator records(definition);
    records.StartAtId(itemId);
    records.SetVersion(version);
    records.SetTagFilter(tag);
    records.First();
    if (records.IsDone()) {
        return false;
    }
    std::string owner;
    std::uint32_t str = 0;
    // A missing identifier leaves the walk at the root: only the item's own records count.
    if (!records.GetItemIdAndStr(owner, str) || owner != itemId) {
        return false;
    }
    return CurrentData(records, data);
}

// The records of that tag anywhere below the current record of the iterator, in file order.
std::vector<std::vector<std::uint8_t>> RecordsBelow(const KD_IteratorABC& at, const char* tag) {
    std::vector<std::vector<std::uint8_t>> found;
    // The walk has its own iterator, so the caller's stays on its record and can serve several
    // calls, as ComposeItem does for framings and then for references. A record that cannot be
    // read is left out of the result.
    KD_TagIterator walk(at);
    walk.StartAtCurrent(at);
    walk.SetTagFilter(tag);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        std::vector<std::uint8_t> data;
        if (CurrentData(walk, data)) {
            found.push_back(std::move(data));
        }
    }
    return found;
}

// The bytes of each segment, by identifier, of a new module with defaults.
using SegmentBytes = std::map<std::string, std::vector<std::uint8_t>>;

// What stays the same through the whole recursion of ComposeItem. It holds only references, so it
// must not outlive the BuildBlock call that makes it.
struct BlockSource {
    KD_ModuleDefinition& definition;
    std::uint16_t version;
    const SegmentBytes& defaults;
    std::string& error;
};

bool ComposeItem(BlockSource& source, const std::string& blockId, SimBlock& block,
                 std::vector<std::uint8_t>& composed, int depth);

// Appends the segment's default bytes, filled up with zeros to its maximum size (a string takes
// only the words of its text, as the module holds it); remembers it when an event-log handler
// keeps it.
bool AppendSegment(BlockSource& source, const std::string& segmentId,
                   const std::vector<std::uint8_t>& segment, SimBlock& block,
                   std::vector<std::uint8_t>& composed) {
    std::uint16_t size = U16(segment, L::SegmentRec::kMaxSize);
    std::vector<std::uint8_t> handler;
    const std::string handlerId = Text(segment, L::SegmentRec::kHandler, kIdentifierTextSize);
    const bool hasHandler =
        ItemRecord(source.definition, handlerId, "SegmentHandlerRec", source.version, handler);
    const std::uint16_t handlerType =
        hasHandler ? U16(handler, L::SegmentHandlerRec::kHandlerType) : 0;
    if (handlerType == kEventLogHandler) {
        // The offset counts from the start of the bytes passed in, which are the enclosing block's
        // data without its header; ComposeItem moves it afterwards.
        block.eventSpans.emplace_back(static_cast<std::uint32_t>(composed.size()), size);
    }
    const auto defaults = source.defaults.find(segmentId);
    // With a maximum of 32 and 10 bytes from the builder, a string takes 10 bytes. Without builder
    // bytes it keeps its full maximum size in zeros.
    if (handlerType == kStringHandler && defaults != source.defaults.end()) {
        size = static_cast<std::uint16_t>(std::min<std::size_t>(size, defaults->second.size()));
    }
    const std::size_t start = composed.size();
    // The zeros go in first and the defaults are copied over them, so short defaults leave zeros
    // behind them and long ones are cut at size.
    composed.insert(composed.end(), size, 0);
    if (defaults != source.defaults.end()) {
        std::copy_n(defaults->second.begin(), std::min<std::size_t>(size, defaults->second.size()),
                    composed.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return composed.size() <= kMaxComposed;
}

// Composes the block's children under its block framing into composed.
bool ComposeItem(BlockSource& source, const std::string& blockId, SimBlock& block,
                 std::vector<std::uint8_t>& composed, int depth) {
    // The block itself has depth 0, so nine levels compose and the tenth fails. This also ends the
    // recursion when blocks refer to each other in a circle.
    if (depth > 8) {
        source.error = "blocks nested too deep at " + blockId;
        return false;
    }
    KD_RecIterator records(source.definition);
    records.StartAtId(blockId);
    records.SetVersion(source.version);
    records.SetTagFilter("BlockRec");
    records.First();
    if (records.IsDone()) {
        source.error = "no block record for " + blockId;
        return false;
    }
    const auto framings = RecordsBelow(records, "BlockFraming");
    const FramingOptions options =
        framings.empty() ? FramingOptions{} : FramingOptions::FromRecord(framings.front());
    // Spans before this index belong to parts composed earlier and already have their place; only
    // those added from here on are moved below.
    const std::size_t firstSpan = block.eventSpans.size();
    std::vector<std::uint8_t> inner;
    for (const auto& ref : RecordsBelow(records, "Ref")) {
        const std::string childId = Text(ref, L::Ref::kId, kIdentifierTextSize);
        std::vector<std::uint8_t> segment;
        // A reference is tried as a segment first and otherwise taken as a nested block. One that
        // is neither fails in the nested call for want of a block record.
        if (ItemRecord(source.definition, childId, "SegmentRec", source.version, segment)) {
            if (!AppendSegment(source, childId, segment, block, inner)) {
                source.error = "block too large: " + blockId;
                return false;
            }
        } else if (!ComposeItem(source, childId, block, inner, depth + 1)) {
            return false;
        }
    }
    // Nested blocks get their frames here too, but the SimBlock keeps only the outermost block's
    // framing, the one that encloses all the composed bytes.
    if (depth == 0) {
        block.hasBlockFraming = !framings.empty();
        block.blockFraming = options;
    }
    // The spans of this block were counted from the start of its data: move them to where the
    // data lands in the caller's bytes.
    const auto shift =
        static_cast<std::uint32_t>(composed.size()) + (framings.empty() ? 0 : options.HeaderSize());
    // With 20 bytes already in composed and a header of 4, a span at 6 moves to 30. A span in a
    // nested block is moved once at each level on the way out, and so ends up counted from the
    // start of the whole composed block.
    for (std::size_t i = firstSpan; i < block.eventSpans.size(); ++i) {
        block.eventSpans[i].first += shift;
    }
    if (framings.empty()) {
        composed.insert(composed.end(), inner.begin(), inner.end());
    } else {
        // A nested block is seeded with the same number, the first sub-block of the transferred
        // block, since it has no transfer command of its own here.
        const std::uint16_t seed = options.subBlockInChecksum ? block.firstSubBlock : 0;
        const auto frame = WrapFrame(options, block.dfvn, 0, inner, seed);
        composed.insert(composed.end(), frame.begin(), frame.end());
    }
    return composed.size() <= kMaxComposed;
}

bool ReadTransferCommand(const std::vector<std::uint8_t>& command, SimBlock& block) {
    block.block = U16(command, L::TransferCmd::kBlock);
    block.firstSubBlock = U16(command, L::TransferCmd::kSubBlock);
    block.lastSubBlock = U16(command, L::TransferCmd::kLastSubBlock);
    block.length = U16(command, L::TransferCmd::kLength);
    block.readCommand = Text(command, L::TransferCmd::kReadCmd, L::kTextSize);
    block.writeCommand = Text(command, L::TransferCmd::kWriteCmd, L::kTextSize);
    return true;
}

// Fills block from the definition and cuts it into frames. It returns false in two cases: with a
// text in error when something is wrong, and with error untouched when the block has no transfer
// command. The caller tells them apart by whether error is empty, so error must be empty on entry.
bool BuildBlock(KD_ModuleDefinition& definition, std::uint16_t version,
                const SegmentBytes& defaults, const std::string& blockId, SimBlock& block,
                std::string& error) {
    KD_RecIterator records(definition);
    records.StartAtId(blockId);
    records.SetVersion(version);
    records.SetTagFilter("BlockRec");
    records.First();
    if (records.IsDone()) {
        error = "no block record for " + blockId + " in version " + std::to_string(version);
        return false;
    }
    const auto commands = RecordsBelow(records, "TransferCmd");
    if (commands.empty()) {
        return false; // a block without a transfer command never crosses the link
    }
    block.name = blockId;
    block.dfvn = static_cast<std::uint8_t>(version);
    // This comes before ComposeItem, which needs firstSubBlock for the checksum seed, and before
    // StoreComposed, which needs length and lastSubBlock.
    ReadTransferCommand(commands.front(), block);
    const auto transfer = RecordsBelow(records, "TransferFraming");
    block.hasTransferFraming = !transfer.empty();
    if (block.hasTransferFraming) {
        block.transferFraming = FramingOptions::FromRecord(transfer.front());
    }
    BlockSource source{definition, version, defaults, error};
    std::vector<std::uint8_t> composed;
    if (!ComposeItem(source, blockId, block, composed, 0)) {
        return false;
    }
    block.StoreComposed(composed);
    return true;
}

// The blocks named by the version's controller transfer lists, in order of first mention.
std::vector<std::string> TransferredBlocks(KD_ModuleDefinition& definition, std::uint16_t version) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    KD_TagIterator items(definition);
    items.StartAtId("TransferLists");
    items.SetTagFilter("Item");
    // The list identifiers are gathered in a first pass and each list is then looked up by its own
    // iterator.
    std::vector<std::string> lists;
    for (items.First(); !items.IsDone(); items.Next()) {
        std::vector<std::uint8_t> item;
        if (CurrentData(items, item)) {
            lists.push_back(Text(item, 0, kIdentifierTextSize)); // the item's Id
        }
    }
    for (const auto& listId : lists) {
        KD_RecIterator records(definition);
        records.StartAtId(listId);
        records.SetVersion(version);
        records.SetTagFilter("TransferListRec");
        // Every record of the list that fits the version is read here, where the block lookups
        // take just the first.
        for (records.First(); !records.IsDone(); records.Next()) {
            std::vector<std::uint8_t> list;
            if (!CurrentData(records, list) ||
                Text(list, L::TransferListRec::kDevice, L::kTextSize) != "Controller") {
                continue;
            }
            for (const auto& transfer : RecordsBelow(records, "Transfer")) {
                const std::string blockId =
                    Text(transfer, L::Transfer::kBlockRef, kIdentifierTextSize);
                // The set tells whether a block was named before, and the vector keeps the order.
                // A block named in two lists is therefore loaded once, at its first place.
                if (seen.insert(blockId).second) {
                    names.push_back(blockId);
                }
            }
        }
    }
    return names;
}

// Registers the folder's definitions with the process's module database when the module is not
// registered yet; the librarian's folders are left as they were.
void RegisterFolder(const std::string& folder, std::uint16_t moduleId) {
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    std::string registered;
    // A module that is already registered stays as it is, even when its definition comes from
    // another folder; BuildModelModule compares the files afterwards.
    if (database == nullptr || librarian == nullptr ||
        database->GetDefinitionPath(moduleId, registered)) {
        return;
    }
    // The librarian takes a base directory and a folder below it, so the path is split:
    // "/data/mdb" becomes "/data" and "mdb". It is made absolute first because a bare relative
    // "mdb" has no parent to split off.
    const std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
    // Both settings are read before either is changed, so that they can be put back after the
    // scan.
    const std::string base = librarian->GetBaseDirectory();
    std::string mdb;
    librarian->GetDirectory(KVT_FILE_MODULE_DATABASE, mdb);
    librarian->SetBaseDirectory(path.parent_path().string());
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, path.filename().string());
    database->ScanModuleDatabase();
    librarian->SetBaseDirectory(base);
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, mdb);
}

// The module builder's default bytes of every segment of a new module of the version and type
// (none when the module cannot be built as BuildModelModule says).
SegmentBytes BuilderDefaults(const std::string& folder, std::uint16_t moduleId,
                             std::uint16_t version, std::uint16_t type) {
    SegmentBytes defaults;
    KM_Module* module = BuildModelModule(folder, moduleId, version, type);
    // Without a module the map stays empty and the segments are composed as zeros; loading goes
    // on.
    if (module == nullptr) {
        return defaults;
    }
    // The same type at both ends lets only segments through, which is what makes the cast in the
    // loop valid. The iterator holds a pointer to this validator, so it has to live as long as the
    // walk.
    KM_IsOneOfValidator segments(ITEM_TYPE_SEGMENT, ITEM_TYPE_SEGMENT);
    KM_MapIterator walk;
    walk.Attach(module->GetItemMap());
    walk.SetValidator(&segments);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* segment = static_cast<KM_Segment*>(walk.GetCurrentItem());
        KM_SegmentHandlerABC* handler = nullptr;
        std::vector<std::uint8_t> bytes(segment->GetDataActualSize());
        std::uint32_t written = 0;
        // The bytes its handler puts into a block: a string's words, chunks' check bytes.
        if (segment->HasData() &&
            KM_SegmentHandlerABC::SafeCast(module->GetItem(segment->GetHandlerID()), handler) &&
            handler->WriteData(*segment, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                               written)) {
            // The buffer was sized for the segment's data, but the handler may write less; the
            // size kept here is the one that decides a string's length in the block.
            bytes.resize(written);
            defaults[segment->DebugName()] = std::move(bytes);
        }
    }
    // The bytes have been copied into the map by now, so the module is no longer needed.
    KM_ModuleBuilder::DestroyModule(&module);
    return defaults;
}

// The number is written as at least four lower-case hexadecimal digits, so 0x2A gives "MDF002a".
// The .XMKV file wins when both exist. The .xmd path is returned without a check, so a missing
// file shows up only when it is opened.
std::string DefinitionPath(const std::string& folder, std::uint16_t moduleId) {
    char name[32];
    std::snprintf(name, sizeof name, "MDF%04x", moduleId);
    namespace fs = std::filesystem;
    const fs::path enciphered = fs::path(folder) / (std::string(name) + ".XMKV");
    std::error_code ignored;
    if (fs::exists(enciphered, ignored)) {
        return enciphered.string();
    }
    return (fs::path(folder) / (std::string(name) + ".xmd")).string();
}

} // namespace

// A type the module cannot write into its type parameter (one that lives in another module)
// still has every default set.
KM_Module* BuildModelModule(const std::string& folder, std::uint16_t moduleId,
                            std::uint16_t version, std::uint16_t type) {
    const std::string path = DefinitionPath(folder, moduleId);
    RegisterFolder(folder, moduleId);
    std::string registered;
    std::error_code ignored;
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    // Registration alone is not enough, as the database may know the module from another folder.
    // The comparison is by file and not by spelling, so two ways of writing one path agree; a path
    // that cannot be looked up counts as different.
    if (database == nullptr || !database->GetDefinitionPath(moduleId, registered) ||
        !std::filesystem::equivalent(registered, path, ignored)) {
        return nullptr;
    }
    std::uint16_t descriptor[8];
    database->GetVersionDescriptor(moduleId, version, descriptor);
    KM_Module* module = nullptr;
    if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, true, &module)) {
        return nullptr;
    }
    // The flag is received but not consulted: the type the module reports afterwards decides
    // whether the build counts.
    bool invalidValue = false;
    KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, true, &invalidValue);
    if (module->GetType() != type) {
        KM_ModuleBuilder::DestroyModule(&module);
        return nullptr;
    }
    return module;
}

// Each sub-block's frame is seeded with the first sub-block's number, so the argument has no
// effect on the result.
std::uint16_t SimBlock::TransferSeed(std::uint16_t subBlock) const {
    (void)subBlock;
    return transferFraming.subBlockInChecksum ? firstSubBlock : 0;
}

// Replaces all frames with new ones cut from the composed bytes. Sub-blocks are numbered upwards
// from firstSubBlock, and the loop runs at least once, so an empty block still gets one frame.
void SimBlock::StoreComposed(const std::vector<std::uint8_t>& composed) {
    composedSize = static_cast<std::uint32_t>(composed.size());
    frames.clear();
    const std::uint32_t footer = hasTransferFraming ? transferFraming.FooterSize() : 0;
    std::uint32_t done = 0;
    std::uint16_t subBlock = firstSubBlock;
    do {
        std::vector<std::uint8_t> share;
        std::uint32_t header = hasTransferFraming ? transferFraming.HeaderSize() : 0;
        // Only the first frame carries the transfer length, and its two bytes take room from that
        // frame's data.
        if (hasTransferFraming && subBlock == firstSubBlock &&
            transferFraming.transferLength != 0) {
            if (transferFraming.transferLength == 2) {
                share.push_back(0xFC);
            } else {
                // The length counts words, high byte first: 600 bytes are 300 words, 0x012C, so
                // 600 >> 9 gives 0x01 and the low byte of 600 >> 1 is 0x2C.
                share.push_back(static_cast<std::uint8_t>(composedSize >> 9));
            }
            share.push_back(static_cast<std::uint8_t>(composedSize >> 1));
            header += 2;
        }
        // With length 256, a header of 4, a transfer length of 2 and a footer of 2, the first
        // frame holds 248 bytes and later ones 250. When length leaves no room for data,
        // everything goes into one frame; this keeps the subtraction from wrapping below zero and
        // the loop from standing still.
        const std::uint32_t size = lastSubBlock == 0 || length <= header + footer
                                       ? composedSize
                                       : length - header - footer;
        for (std::uint32_t i = 0; i < size; ++i) {
            // The last frame is filled up with zeros to its full size. In the same example 600
            // bytes are cut into 248, 250 and 102 bytes, the last followed by 148 zeros.
            share.push_back(done + i < composedSize ? composed[done + i] : 0);
        }
        frames[subBlock] = hasTransferFraming
                               ? WrapFrame(transferFraming, dfvn, 0, share, TransferSeed(subBlock))
                               : share;
        done += size;
        ++subBlock;
    } while (done < composedSize);
}

std::vector<std::uint8_t> SimBlock::Composed() const {
    std::vector<std::uint8_t> composed;
    // The map runs in ascending sub-block order, which is the order the pieces were cut in.
    for (const auto& [subBlock, frame] : frames) {
        std::uint32_t header = hasTransferFraming ? transferFraming.HeaderSize() : 0;
        if (hasTransferFraming && subBlock == firstSubBlock &&
            transferFraming.transferLength != 0) {
            header += 2;
        }
        const std::uint32_t footer = hasTransferFraming ? transferFraming.FooterSize() : 0;
        // A frame with nothing between header and footer adds no bytes; the test also keeps the
        // two iterators from crossing.
        if (frame.size() > header + footer) {
            composed.insert(composed.end(), frame.begin() + header, frame.end() - footer);
        }
    }
    // Cuts off the zeros that filled the last frame, 748 bytes back to 600 in the example of
    // StoreComposed, or adds zeros when the frames hold less than composedSize.
    composed.resize(composedSize, 0);
    return composed;
}

void SimBlock::EraseEvents() {
    if (eventSpans.empty()) {
        return;
    }
    // The spans are offsets into the composed block and may run across frames, so the frames are
    // joined first and cut again at the end.
    auto composed = Composed();
    for (const auto& [offset, size] : eventSpans) {
        for (std::uint32_t i = offset; i < offset + size && i < composed.size(); ++i) {
            composed[i] = 0;
        }
    }
    // The block's own checksum lies inside the data of the transfer frames, so it has to be right
    // before StoreComposed computes theirs.
    if (hasBlockFraming) {
        RefreshChecksum(blockFraming, composed,
                        blockFraming.subBlockInChecksum ? firstSubBlock : 0);
    }
    StoreComposed(composed);
}

// Returns the first block with that number, or null. The pointer leads into the blocks vector and
// is valid only until that vector is changed.
SimBlock* SimModule::FindBlock(std::uint16_t number) {
    for (auto& block : blocks) {
        if (block.block == number) {
            return &block;
        }
    }
    return nullptr;
}

const SimBlock* SimModule::FindBlock(std::uint16_t number) const {
    // The search modifies nothing, so both versions can share it.
    return const_cast<SimModule*>(this)->FindBlock(number);
}

// Commands are kept as text and compared in plain decimal form: 7 finds "7" but not "07". The
// first match wins, and a block without such a command is passed over.
SimBlock* SimModule::FindByCommand(std::uint32_t command, bool write) {
    for (auto& block : blocks) {
        const std::string& text = write ? block.writeCommand : block.readCommand;
        if (!text.empty() && text == std::to_string(command)) {
            return &block;
        }
    }
    return nullptr;
}

bool LoadModuleMemory(const std::string& folder, std::uint16_t moduleId, std::uint16_t version,
                      std::uint16_t type, SimModule& module, std::string& error) {
    char idText[16];
    std::snprintf(idText, sizeof idText, "0x%04X", moduleId);
    const std::string path = DefinitionPath(folder, moduleId);
    KS_FileInfo file;
    file.SetFile(path);
    KD_ModuleDefinition definition;
    if (!file.OpenForRead() || !definition.LoadDefinition(&file)) {
        error = std::string("module ") + idText + ": cannot read " + path;
        return false;
    }
    // The version is checked by itself so that a wrong number gets its own message instead of a
    // missing record later on.
    bool known = false;
    for (int i = 0; i < definition.GetNumVersions(); ++i) {
        std::uint16_t each = 0;
        if (definition.GetVersionByIndex(i, each, nullptr, nullptr) && each == version) {
            known = true;
        }
    }
    if (!known) {
        error = std::string("module ") + idText + " has no version " + std::to_string(version);
        return false;
    }
    // Up to here a failure leaves the caller's module as it was. A later failure leaves it partly
    // filled.
    module = SimModule{};
    module.id = moduleId;
    module.version = version;
    module.type = type;
    // The protocol record is a direct child of the properties section.
    std::vector<std::uint8_t> protocol;
    KD_RecIterator records(definition);
    records.StartAtId(kModulePropertiesId);
    records.SetVersion(version);
    records.SetTagFilter("CommsProtocolRec");
    records.First();
    if (records.IsDone() || !CurrentData(records, protocol)) {
        error = std::string("module ") + idText + " has no protocol record";
        return false;
    }
    // These replace the defaults of SimModule even when the record is short, in which case the
    // missing fields become 0.
    module.baudRate = U32(protocol, L::kCommsBaudRate);
    module.parity = U16(protocol, L::kCommsParity);
    module.stopBits = U16(protocol, L::kCommsStopBits);
    module.protocol = U16(protocol, L::kCommsProtocol);
    // Made once for all blocks, because it builds and destroys a whole model module.
    const SegmentBytes defaults = BuilderDefaults(folder, moduleId, version, type);
    for (const auto& blockId : TransferredBlocks(definition, version)) {
        SimBlock block;
        if (BuildBlock(definition, version, defaults, blockId, block, error)) {
            module.blocks.push_back(std::move(block));
        } else if (!error.empty()) {
            error = std::string("module ") + idText + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace kvt_sim
