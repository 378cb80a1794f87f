/*
 * Turns a block's tree of children into bytes and back: an optional header, the children in order,
 * an optional footer. ComposeBlock and DecomposeBlock record the result in the item's flags and
 * leave the walk to the Parts methods. The Child methods hand a segment to its handler and send a
 * nested block through ComposeBlock or DecomposeBlock again. Composing, decomposing and validating
 * share m_inProgress, which turns away a block that is reached again while it is being worked on.
 */
#include "model/blocks/KM_Block.h"

#include "comms/protocol/KS_CommandText.h"
#include "model/blocks/KM_BlockLog.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_SegmentHandler.h"
#include "services/KP_Errors.h"

namespace {

// Marks a block as being worked on for as long as the guard lives.
class InProgress {
public:
    // The flag must be tested before a guard is made: a second guard on the same flag would clear
    // it while the first still lives.
    explicit InProgress(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InProgress() { m_flag = false; }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

private:
    bool& m_flag;
};

// The item must not be null. The type is checked first, which is what makes the static_cast valid.
KM_Segment* AsSegment(KM_ItemABC* item) {
    return item->GetItemType() == ITEM_TYPE_SEGMENT ? static_cast<KM_Segment*>(item) : nullptr;
}

// The segment's handler in its module, or null.
KM_SegmentHandlerABC* HandlerOf(const KM_Segment& segment) {
    // The cast's result is not tested; callers check the pointer for null instead.
    KM_SegmentHandlerABC* handler = nullptr;
    KM_SegmentHandlerABC::SafeCast(segment.GetPointerToItem(segment.GetHandlerID()), handler);
    return handler;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The four hexadecimal digits at pos as a word; false when one is not a digit.
bool HexWord(const std::string& text, std::size_t pos, std::uint16_t& word) {
    word = 0;
    // Reads four characters without a length check, so the caller must make sure they are there.
    // "1A2F" builds up as 0x1, 0x1A, 0x1A2, 0x1A2F.
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            return false;
        }
        word = static_cast<std::uint16_t>((word << 4) | digit);
    }
    return true;
}

} // namespace

KM_Block::KM_Block() {
    SetItemType(ITEM_TYPE_BLOCK);
}

KM_Block::~KM_Block() = default;

bool KM_Block::ComposeBlock(std::uint8_t* buffer, std::uint32_t bufferSize,
                            std::uint32_t& written) {
    BLOCK_LOG(KS_LogType::V, "ComposeBlock: %s\n", DebugName().c_str());
    KP_ErrorInfoScope scope("KM_Block::ComposeBlock");
    scope.AddText("Block:", DebugName());
    written = 0;
    std::uint32_t n = 0;
    if (!ComposeParts(buffer, bufferSize, n)) {
        // Clears the mark of an earlier successful compose, so a failed block does not still count
        // as transferred.
        ModifyFlags(~KM_ItemFlag::Transferred, 0);
        return false;
    }
    written = n;
    ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::Transferred);
    scope.SetSuccess();
    return true;
}

bool KM_Block::ComposeParts(std::uint8_t* buffer, std::uint32_t bufferSize,
                            std::uint32_t& written) {
    // A block that contains itself, directly or further down, fails here instead of recursing
    // without end.
    if (m_inProgress) {
        return false;
    }
    InProgress guard(m_inProgress);
    std::uint32_t n = 0;
    // Framing is optional: without it n stays 0 and the block is just its children's bytes back to
    // back.
    if (m_blockFraming != nullptr &&
        !m_blockFraming->WriteHeader(ModuleDFVN(), m_PRN, buffer, bufferSize, n)) {
        BLOCK_LOG(KS_LogType::E, "ComposeBlock: %s - WriteHeader() failed\n", DebugName().c_str());
        return false;
    }
    for (int i = 0; i < GetNumChildren(); ++i) {
        std::uint32_t m = 0;
        // Each child writes right behind the one before and is told only the room left. In a
        // 256-byte buffer, after a 4-byte header and a 10-byte child, the next one starts at
        // offset 14 with 242 bytes. The subtraction is unsigned, so no writer may report more than
        // it was given.
        if (!ComposeChild(GetChild(i), buffer + n, bufferSize - n, m)) {
            return false;
        }
        n += m;
    }
    if (m_blockFraming != nullptr) {
        std::uint32_t m = 0;
        // Unlike a child, the footer gets the start of the buffer together with n, so it can reach
        // the bytes already written as well as its own place.
        if (!m_blockFraming->WriteFooter(buffer, bufferSize, n, m, m_command.get(), 0)) {
            BLOCK_LOG(KS_LogType::E, "ComposeBlock: %s - WriteFooter() failed\n",
                      DebugName().c_str());
            return false;
        }
        n += m;
    }
    written = n;
    return true;
}

bool KM_Block::ComposeChild(std::uint16_t childId, std::uint8_t* buffer, std::uint32_t bufferSize,
                            std::uint32_t& written) {
    written = 0;
    KM_ItemABC* item = GetPointerToItem(childId);
    if (item == nullptr) {
        BLOCK_LOG(KS_LogType::E, "ComposeBlock: GetItem() failed\n");
        return false;
    }
    if (KM_Segment* segment = AsSegment(item)) {
        KM_SegmentHandlerABC* handler = HandlerOf(*segment);
        if (handler == nullptr) {
            BLOCK_LOG(KS_LogType::E, "ComposeBlock: %s - GetPtr() failed\n",
                      segment->DebugName().c_str());
            return false;
        }
        if (!handler->WriteData(*segment, buffer, bufferSize, written)) {
            BLOCK_LOG(KS_LogType::E, "ComposeBlock: %s - pHandler->WriteData() failed\n",
                      DebugName().c_str());
            return false;
        }
        VERIFY_LOG("WriteData:   %24s       ", segment->DebugName().c_str());
        VerifyHexDump(buffer, written);
        return true;
    }
    KM_Block* block = nullptr;
    if (!SafeCast(item, block)) {
        BLOCK_LOG(KS_LogType::E, "ComposeBlock: GetPtr( pItem, &pBlock ) failed\n");
        return false;
    }
    // Going through ComposeBlock rather than ComposeParts gives the nested block its own framing
    // and its own Transferred flag.
    if (!block->ComposeBlock(buffer, bufferSize, written)) {
        BLOCK_LOG(KS_LogType::E, "ComposeBlock: pBlock->WriteBlock() failed\n");
        return false;
    }
    return true;
}

bool KM_Block::DecomposeBlock(const std::uint8_t* bytes, std::uint32_t length,
                              std::uint32_t& consumed) {
    BLOCK_LOG(KS_LogType::V, "DecomposeBlock: %s\n", DebugName().c_str());
    KP_ErrorInfoScope scope("KM_Block::DecomposeBlock");
    scope.AddText("Block:", DebugName());
    consumed = 0;
    std::uint32_t n = 0;
    if (length == 0) {
        BLOCK_LOG(KS_LogType::I, "DecomposeBlock: zero length block %s\n", DebugName().c_str());
    }
    // An empty block is logged only as information, yet it counts as a failure and loses its
    // data-present flag.
    if (length == 0 || !DecomposeParts(bytes, length, n)) {
        // Only this block's flags are cleared; children decomposed before the failing one are not
        // rolled back here.
        ModifyFlags(~(KM_ItemFlag::DataPresent | KM_ItemFlag::Transferred), 0);
        return false;
    }
    consumed = n;
    ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent | KM_ItemFlag::Transferred);
    scope.SetSuccess();
    return true;
}

bool KM_Block::DecomposeParts(const std::uint8_t* bytes, std::uint32_t length,
                              std::uint32_t& consumed) {
    if (m_inProgress) {
        return false;
    }
    InProgress guard(m_inProgress);
    std::uint32_t n = 0;
    if (m_blockFraming != nullptr &&
        !m_blockFraming->ReadHeader(m_DFVNReceived, m_DFVN, m_PRN, bytes, length, n)) {
        BLOCK_LOG(KS_LogType::E, "DecomposeBlock: %s - ReadHeader() failed\n", DebugName().c_str());
        return false;
    }
    for (int i = 0; i < GetNumChildren(); ++i) {
        std::uint32_t m = 0;
        // The offset advances by what each child reports as consumed, so one wrong count shifts
        // everything read after it.
        if (!DecomposeChild(GetChild(i), bytes + n, length - n, m)) {
            return false;
        }
        n += m;
    }
    if (m_blockFraming != nullptr) {
        std::uint32_t m = 0;
        if (!m_blockFraming->ReadFooter(bytes, length, n, m, m_command.get(), 0)) {
            BLOCK_LOG(KS_LogType::E, "DecomposeBlock: %s - ReadFooter() failed\n",
                      DebugName().c_str());
            return false;
        }
        n += m;
    }
    // Bytes left over behind the footer are no error here; a caller can tell by comparing consumed
    // with the length it passed.
    consumed = n;
    return true;
}

bool KM_Block::DecomposeChild(std::uint16_t childId, const std::uint8_t* bytes,
                              std::uint32_t length, std::uint32_t& consumed) {
    consumed = 0;
    KM_ItemABC* item = GetPointerToItem(childId);
    if (item == nullptr) {
        BLOCK_LOG(KS_LogType::E, "DecomposeBlock: GetItem() failed\n");
        return false;
    }
    if (KM_Segment* segment = AsSegment(item)) {
        KM_SegmentHandlerABC* handler = HandlerOf(*segment);
        if (handler == nullptr) {
            BLOCK_LOG(KS_LogType::E, "DecomposeBlock: %s - GetPtr() failed\n",
                      segment->DebugName().c_str());
            return false;
        }
        if (!handler->ReadData(*segment, bytes, length, consumed)) {
            BLOCK_LOG(KS_LogType::E, "DecomposeBlock: %s - pHandler->ReadData() failed\n",
                      DebugName().c_str());
            return false;
        }
        VERIFY_LOG("ReadData: %24s ", segment->DebugName().c_str());
        VerifyHexDump(bytes, consumed);
        return true;
    }
    KM_Block* block = nullptr;
    if (!SafeCast(item, block)) {
        BLOCK_LOG(KS_LogType::E, "DecomposeBlock: GetPtr( pItem, &pBlock ) failed\n");
        return false;
    }
    // A nested block that finds no bytes left fails, and the whole outer block with it. For a
    // segment, that decision is its handler's.
    if (!block->DecomposeBlock(bytes, length, consumed)) {
        BLOCK_LOG(KS_LogType::E, "DecomposeBlock: pBlock->ReadBlock() failed\n");
        return false;
    }
    return true;
}

bool KM_Block::IsValid() const {
    BLOCK_LOG(KS_LogType::T, "IsValid: checking %s\n", DebugName().c_str());
    KP_ErrorInfoScope scope("KM_Block::IsValid");
    scope.AddText("Block:", DebugName());
    if (!ChildrenAreValid()) {
        BLOCK_LOG(KS_LogType::I, "IsValid: %s NOT valid\n", DebugName().c_str());
        return false;
    }
    BLOCK_LOG(KS_LogType::V, "IsValid: %s valid\n", DebugName().c_str());
    scope.SetSuccess();
    return true;
}

bool KM_Block::ChildrenAreValid() const {
    // A block that is being composed or decomposed also counts as not valid.
    if (m_inProgress) {
        return false;
    }
    InProgress guard(m_inProgress);
    for (int i = 0; i < GetNumChildren(); ++i) {
        KM_ItemABC* item = GetPointerToItem(GetChild(i));
        KM_Block* block = nullptr;
        // A segment needs its data-present flag; anything else must be a block that is valid in
        // turn. A nested block's own flag is not consulted, and a block without children is valid.
        const bool valid = item != nullptr && (AsSegment(item) != nullptr
                                                   ? item->AllFlagsAreSet(KM_ItemFlag::DataPresent)
                                                   : SafeCast(item, block) && block->IsValid());
        if (!valid) {
            return false;
        }
    }
    return true;
}

bool KM_Block::GetBlockInfo(BLOCK_INFO& info) const {
    if (m_command == nullptr) {
        return false;
    }
    info.WriteCmd = m_command->WriteCmd;
    info.ReadCmd = m_command->ReadCmd;
    info.FormatType = m_command->FormatType;
    if (m_transferFraming != nullptr) {
        // The framing's bits are added to the copy in info, not to the command: a type of 0x0001
        // with bits 0x0100 would give 0x0101.
        info.FormatType =
            static_cast<std::uint16_t>(info.FormatType | m_transferFraming->Options().FormatBits());
    }
    return true;
}

void KM_Block::GetBlockIDs(std::uint16_t& block, std::uint16_t& subBlock) const {
    // 0xFFFF in both numbers stands for a block without a command.
    block = m_command == nullptr ? 0xFFFF : m_command->Block;
    subBlock = m_command == nullptr ? 0xFFFF : m_command->SubBlock;
}

// Measures by composing the whole block into a scratch buffer, so framing and nested blocks count.
// The answer is 0 when composing fails, which includes a call made while the block is in progress.
std::uint32_t KM_Block::GetBlockSize() {
    // Only the size is wanted: the transferred flag keeps its state.
    const ITEM_FLAGS transferred = GetFlags() & KM_ItemFlag::Transferred;
    std::uint8_t scratch[kBufferSize];
    std::uint32_t written = 0;
    if (!ComposeBlock(scratch, kBufferSize, written)) {
        written = 0;
    }
    // Drops whatever ComposeBlock did to the bit and puts the saved state back.
    ModifyFlags(~KM_ItemFlag::Transferred, transferred);
    return written;
}

bool KM_Block::HasPRN() const {
    return m_blockFraming != nullptr && m_blockFraming->Options().HasPRN;
}

// Adds the hexadecimal words that follow the letter in the command's text to the seed passed in.
// From a seed of 0, a text ending in "U0016#10002" would give 0x0016 + 0x0002 = 0x0018, the "#1"
// being skipped. The sub-block comes from the caller, not from the command.
bool KM_Block::GetChecksumSeed(const TRANSFER_CMD* command, std::uint16_t& seed,
                               std::uint16_t subBlock, bool read) {
    if (command == nullptr) {
        return false;
    }
    std::string text;
    if (!KS_CommandText::Format(read ? command->ReadCmd : command->WriteCmd, command->Block,
                                subBlock, text)) {
        return false;
    }
    const std::size_t letter = text.find(read ? 'U' : '@');
    if (letter == std::string::npos) {
        return false;
    }
    // Summed in a copy, so the caller's seed is unchanged if a later word proves unreadable.
    std::uint16_t sum = seed;
    for (std::size_t pos = letter + 1; pos < text.size();) {
        if (text[pos] == '#') {
            // Skips the sign and the one character after it. If the sign comes last, pos passes
            // the end and the loop stops.
            pos += 2;
            continue;
        }
        std::uint16_t word = 0;
        // The length test must come first, since HexWord reads four characters unchecked. One to
        // three leftover characters make the whole text fail.
        if (text.size() - pos < 4 || !HexWord(text, pos, word)) {
            return false;
        }
        // The sum wraps at 16 bits: 0xFFFF + 0x0002 gives 0x0001.
        sum = static_cast<std::uint16_t>(sum + word);
        pos += 4;
    }
    seed = sum;
    return true;
}

bool KM_Block::SafeCast(KM_ItemABC* item, KM_Block*& out) {
    // The same type is given as both ends of the range, so only plain blocks pass.
    return CastInRange(item, out, ITEM_TYPE_BLOCK, ITEM_TYPE_BLOCK);
}

std::uint8_t KM_Block::ModuleDFVN() const {
    const KM_Module* module = GetParent();
    // Only the low byte of the version is kept, so 0x0105 becomes 0x05; a block without a module
    // gives 0.
    return module == nullptr ? 0 : static_cast<std::uint8_t>(module->GetVersion());
}
