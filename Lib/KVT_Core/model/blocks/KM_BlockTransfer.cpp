// A block's way to and from a transfer target in framed sub-blocks.
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_BlockLog.h"
#include "services/KP_Errors.h"

#include <algorithm>
#include <cstring>

namespace {

using KM_BlockLog::Fits;

constexpr std::uint32_t kTransferLengthSize = 2;
constexpr std::uint8_t kTransferLengthMarker = 0xFC;

// Sub-blocks after the first carry `share` data bytes each, the first two fewer (the transfer
// length takes their place): how many sub-blocks carry `dataLength` bytes.
std::uint32_t SubBlocksFor(std::uint32_t dataLength, std::uint32_t share) {
    // The two length bytes are added to the data and the result rounded up: 40 data bytes with a
    // share of 16 make (40 + 2 + 15) / 16 = 3, filled as 14, 16 and 10.
    return (dataLength + kTransferLengthSize + share - 1) / share;
}

} // namespace

bool KM_Block::CarriesTransferLength() const {
    return m_transferFraming != nullptr && m_transferFraming->Options().HasTransferLength;
}

// Each pass of the loop builds one frame in a local buffer: header, transfer length in the first
// one, data, then the footer, which also fills in the length field. The loop runs at least once,
// so an empty block still gets a frame. After a failure written is 0 even if earlier sub-blocks
// already went to the target.
bool KM_Block::OutputTransfer(KS_TransferIF& target, const std::uint8_t* composed,
                              std::uint32_t length, std::uint32_t& written,
                              const TRANSFER_ENTRY& entry) {
    BLOCK_LOG(KS_LogType::T, "OutputTransfer: %s\n", DebugName().c_str());
    KP_ErrorInfoScope scope("KM_Block::OutputTransfer");
    scope.AddText("Block:", DebugName());
    written = 0;
    const auto failed = [] {
        BLOCK_LOG(KS_LogType::E, "OutputTransfer: failed\n");
        return false;
    };
    if (m_command == nullptr) {
        return failed();
    }
    BLOCK_INFO info;
    GetBlockInfo(info);
    const KM_Framing* framing = m_transferFraming.get();
    const bool withLength = CarriesTransferLength();
    const bool lengthFC = withLength && framing->Options().TransferLengthFC;
    // The transfer length counts words, so an odd block carries one zero byte more: the reader
    // then finds as many sub-blocks as are written.
    const std::uint32_t carried = withLength ? length + (length & 1) : length;
    // One byte counts at most 255 words, so the marker form ends at 510 bytes; a larger count
    // would be cut and the reader would stop too early.
    if (withLength && (carried >> 1) > (lengthFC ? 0xFFu : 0xFFFFu)) {
        BLOCK_LOG(KS_LogType::W, "OutputTransfer: %s is too long for its transfer length\n",
                  DebugName().c_str());
        return failed();
    }
    // In this case everything goes into one frame and the command's Length is not consulted;
    // otherwise Length fixes the size of the frames.
    const bool oneSubBlock = m_command->LastSubBlock == 0 && !withLength;
    std::uint8_t frame[kBufferSize];
    std::uint32_t done = 0;
    std::uint16_t s = m_command->SubBlock;
    do {
        std::uint32_t h = 0;
        std::uint32_t f = 0;
        if (framing != nullptr) {
            if (!m_transferFraming->WriteHeader(ModuleDFVN(), m_PRN, frame, kBufferSize, h)) {
                return failed();
            }
            f = framing->Options().HasCHK ? 2 : 0;
        }
        if (s == m_command->SubBlock && withLength) {
            if (!Fits(kBufferSize, h, kTransferLengthSize)) {
                return failed();
            }
            // The word count goes out high byte first: 600 bytes are 300 words, 0x012C, so 600 >>
            // 9 gives 0x01 and the low byte of 600 >> 1 gives 0x2C.
            frame[h] = lengthFC ? kTransferLengthMarker : static_cast<std::uint8_t>(carried >> 9);
            frame[h + 1] = static_cast<std::uint8_t>(carried >> 1);
            h += kTransferLengthSize;
        }
        std::uint32_t n = carried;
        if (!oneSubBlock) {
            // With a Length of 20, a 2-byte header and a 2-byte checksum, the first sub-block
            // holds 14 data bytes after its transfer length and later ones 16. A Length too small
            // for the framing gives 0 instead of wrapping around.
            n = m_command->Length > h + f ? m_command->Length - h - f : 0;
        }
        // A frame without room for data would make no progress, and a sub-block number past 0xFFFF
        // would wrap to 0 and address another sub-block.
        if ((n == 0 && done < carried) || !Fits(kBufferSize, h, n) ||
            !Fits(kBufferSize, h + n, f) || (s == 0xFFFF && done + n < carried)) {
            return failed();
        }
        // The last frame of a split block keeps its full size: 40 bytes in frames of 14, 16 and 16
        // leave 10 for the last, and six zeros follow. They count as written, 46 in all. The extra
        // byte of an odd block comes from the same zero fill.
        const std::uint32_t copied = std::min(n, length - std::min(done, length));
        if (copied != 0) {
            std::memcpy(frame + h, composed + done, copied);
        }
        std::memset(frame + h + copied, 0, n - copied);
        std::uint32_t footer = 0;
        if (framing != nullptr && !m_transferFraming->WriteFooter(frame, kBufferSize, h + n, footer,
                                                                  m_command.get(), s)) {
            return failed();
        }
        const std::uint32_t frameLength = h + n + footer;
        if (!target.OutputBlock(m_command->Block, s, info, entry, frame, frameLength)) {
            return failed();
        }
        VERIFY_LOG("OutputBlock: %24s (%u,%u) ", DebugName().c_str(),
                   static_cast<unsigned>(m_command->Block), static_cast<unsigned>(s));
        VerifyHexDump(frame, frameLength);
        BLOCK_LOG(KS_LogType::V, "OutputTransfer: Wrote - %u, %u\n",
                  static_cast<unsigned>(m_command->Block), static_cast<unsigned>(s));
        done += n;
        ++s;
    } while (done < carried);
    written = done;
    scope.SetSuccess();
    return true;
}

// Joins the sub-blocks in rising order, checking each frame's header and footer before its data is
// appended. The length is set only once the last one has passed; after a failure it is 0 and the
// data flag is cleared, though the buffer may already hold data of earlier sub-blocks.
bool KM_Block::InputTransfer(KS_TransferIF& target, std::uint8_t* buffer, std::uint32_t bufferSize,
                             std::uint32_t& length, const TRANSFER_ENTRY& entry) {
    length = 0;
    BLOCK_LOG(KS_LogType::T, "InputTransfer: %s\n", DebugName().c_str());
    KP_ErrorInfoScope scope("KM_Block::InputTransfer");
    scope.AddText("Block:", DebugName());
    const auto failed = [this] {
        BLOCK_LOG(KS_LogType::E, "InputTransfer: failed\n");
        ModifyFlags(~KM_ItemFlag::DataPresent, 0);
        return false;
    };
    if (m_command == nullptr) {
        return failed();
    }
    BLOCK_INFO info;
    GetBlockInfo(info);
    KM_Framing* framing = m_transferFraming.get();
    std::uint8_t frame[kBufferSize];
    std::uint32_t appended = 0;
    std::uint16_t s = m_command->SubBlock;
    // A LastSubBlock of 0 makes this 1; the loop tests only after a pass, so a block that starts
    // at sub-block 5 still reads 5 and then stops.
    auto end = static_cast<std::uint16_t>(m_command->LastSubBlock + 1);
    do {
        std::uint32_t r = 0;
        if (!target.InputBlock(m_command->Block, s, info, entry, frame, kBufferSize, r) ||
            r > kBufferSize) {
            return failed();
        }
        VERIFY_LOG("InputBlock: %24s (%u,%u) ", DebugName().c_str(),
                   static_cast<unsigned>(m_command->Block), static_cast<unsigned>(s));
        VerifyHexDump(frame, r);
        BLOCK_LOG(KS_LogType::V, "InputTransfer: Read - %u, %u\n",
                  static_cast<unsigned>(m_command->Block), static_cast<unsigned>(s));
        std::uint32_t h = 0;
        std::uint32_t f = 0;
        if (framing != nullptr) {
            if (!framing->ReadHeader(m_DFVNReceived, m_DFVN, m_PRN, frame, r, h)) {
                return failed();
            }
            f = framing->Options().HasCHK ? 2 : 0;
        }
        std::uint32_t dataStart = h;
        if (s == m_command->SubBlock && CarriesTransferLength()) {
            // Length must leave room beyond the framing, or share would be 0 or wrap around and
            // the division by it would go wrong.
            if (!Fits(r, h, kTransferLengthSize) || m_command->Length <= h + f) {
                return failed();
            }
            // The length in words; the plain form's word, or the byte after 0xFC (any value).
            const std::uint32_t words = framing->Options().TransferLengthFC
                                            ? frame[h + 1]
                                            : (std::uint32_t{frame[h]} << 8) | frame[h + 1];
            const std::uint32_t share = m_command->Length - h - f;
            // Computed in 32 bits so that a large count is caught before it is narrowed: first
            // sub-block 1 and 20 words with a share of 16 give 1 + 3 = 4, so 3 is the last one
            // read.
            const std::uint32_t newEnd = m_command->SubBlock + SubBlocksFor(words * 2, share);
            if (newEnd > 0xFFFF) {
                return failed();
            }
            BLOCK_LOG(KS_LogType::V, "InputTransfer: setting maxSubBlock to %u\n",
                      static_cast<unsigned>(newEnd));
            // The command keeps the result, which PreloadTransfer relies on to know how many reads
            // to schedule.
            m_command->LastSubBlock = static_cast<std::uint16_t>(newEnd - 1);
            end = static_cast<std::uint16_t>(newEnd);
            dataStart = h + kTransferLengthSize;
        }
        // Header, transfer length and footer must all lie inside what arrived.
        if (!Fits(r, dataStart, f)) {
            return failed();
        }
        std::uint32_t footer = 0;
        if (framing != nullptr &&
            !framing->ReadFooter(frame, r, r - f, footer, m_command.get(), s)) {
            return failed();
        }
        // Zero fill at the end of the last sub-block counts as data here; DecomposeBlock ignores
        // what follows the block's own bytes.
        const std::uint32_t data = r - f - dataStart;
        if (!Fits(bufferSize, appended, data)) {
            return failed();
        }
        if (data != 0) {
            std::memcpy(buffer + appended, frame + dataStart, data);
        }
        appended += data;
        ++s;
    } while (s < end);
    length = appended;
    ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    scope.SetSuccess();
    return true;
}

bool KM_Block::PreloadTransfer(KS_TransferIF& target, const TRANSFER_ENTRY& entry) {
    if (m_command == nullptr) {
        return false;
    }
    BLOCK_INFO info;
    GetBlockInfo(info);
    const std::uint32_t readLength =
        m_command->Length != 0 ? m_command->Length : kDefaultReadLength;
    if (CarriesTransferLength()) {
        // Reading the first sub-block tells how many there are.
        std::uint8_t scratch[kBufferSize];
        std::uint32_t length = 0;
        // The result is not used: after a failed read the schedule goes by whatever LastSubBlock
        // the command then holds. The joined data is dropped with scratch.
        InputTransfer(target, scratch, kBufferSize, length, entry);
        ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    }
    const std::uint32_t first = m_command->SubBlock;
    const std::uint32_t last = m_command->LastSubBlock;
    if (last != 0 && last < first) {
        return true;
    }
    // The 32-bit counter lets a last sub-block of 0xFFFF end the loop, where 16 bits would wrap.
    // For a LastSubBlock of 0 the maximum picks the first, so exactly one read is scheduled.
    for (std::uint32_t s = first; s <= std::max(first, last); ++s) {
        target.ScheduleInputBlock(m_command->Block, static_cast<std::uint16_t>(s), info, entry,
                                  readLength);
    }
    return true;
}

bool KM_Block::TransferBlock(KS_TransferIF& target, const TRANSFER_ENTRY& entry) {
    switch (target.GetDirection()) {
    case KS_TransferIF::eOutput:
        return TransferOutput(target, entry);
    case KS_TransferIF::eInput:
        return TransferInput(target, entry);
    case KS_TransferIF::eInputPreload:
        ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::Transferred);
        return PreloadTransfer(target, entry);
    default:
        return false;
    }
}

bool KM_Block::TransferOutput(KS_TransferIF& target, const TRANSFER_ENTRY& entry) {
    std::uint8_t composed[kBufferSize];
    std::uint32_t length = 0;
    if (!ComposeBlock(composed, kBufferSize, length)) {
        // Nothing of a block that did not compose reaches the target.
        return Tolerates(m_blockFraming.get());
    }
    std::uint32_t written = 0;
    const bool output = OutputTransfer(target, composed, length, written, entry);
    BLOCK_LOG(KS_LogType::V, "TransferBlock: %s wrote %lu bytes\n", DebugName().c_str(),
              static_cast<unsigned long>(written));
    if (output) {
        return true;
    }
    // ComposeBlock set the flag when it succeeded, so it has to be taken back here. A tolerated
    // failure returns true, and the cleared flag is what tells it from a completed transfer.
    ModifyFlags(~KM_ItemFlag::Transferred, 0);
    return Tolerates(m_transferFraming.get());
}

// A failed read is reported whatever the framings say; only a failure to decompose the joined
// bytes can be tolerated, by a block framing that is not critical.
bool KM_Block::TransferInput(KS_TransferIF& target, const TRANSFER_ENTRY& entry) {
    std::uint8_t joined[kBufferSize];
    std::uint32_t length = 0;
    if (!InputTransfer(target, joined, kBufferSize, length, entry)) {
        return false;
    }
    std::uint32_t consumed = 0;
    const bool decomposed = DecomposeBlock(joined, length, consumed);
    BLOCK_LOG(KS_LogType::V, "TransferBlock: %s read %lu bytes\n", DebugName().c_str(),
              static_cast<unsigned long>(consumed));
    return decomposed || Tolerates(m_blockFraming.get());
}
