// One unit of a module's configuration as the controller stores and moves it: its segments and
// nested blocks laid end to end, optionally wrapped in a block framing, and carried to or from a
// transfer target in sub-blocks, each optionally wrapped in a transfer framing.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_TransferIF.h"
#include "model/blocks/KM_Framing.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>
#include <memory>
#include <string>

// How the block is addressed at the target and which commands move it.
struct TRANSFER_CMD {
    std::uint16_t Block = 0;        // block number at the controller
    std::uint16_t SubBlock = 0;     // first sub-block number
    std::uint16_t LastSubBlock = 0; // 0: one sub-block; a transfer length read changes it
    std::uint16_t Length = 0;       // size of one sub-block as moved, framing included; 0 unknown
    std::string ReadCmd;            // command texts that take the block and sub-block numbers
    std::string WriteCmd;
    std::uint16_t FormatType = 0; // the record's CommsOptions, + 0x1000 for the extended cache
};

class KVT_CORE_API KM_Block : public KM_ItemWithListABC {
public:
    // Composed blocks, frames and joined input never exceed this many bytes.
    static constexpr std::uint32_t kBufferSize = 16384;
    // The read length scheduled for sub-blocks of a command without a Length.
    static constexpr std::uint32_t kDefaultReadLength = 80;

    KM_Block();
    ~KM_Block() override;
    KM_Block(const KM_Block&) = delete;
    KM_Block& operator=(const KM_Block&) = delete;

    void SetTransferCmd(std::unique_ptr<TRANSFER_CMD> command) { m_command = std::move(command); }
    const TRANSFER_CMD* GetTransferCmd() const { return m_command.get(); }
    void SetTransferFraming(std::unique_ptr<KM_Framing> framing) {
        m_transferFraming = std::move(framing);
    }
    const KM_Framing* GetTransferFraming() const { return m_transferFraming.get(); }
    void SetBlockFraming(std::unique_ptr<KM_Framing> framing) {
        m_blockFraming = std::move(framing);
    }
    const KM_Framing* GetBlockFraming() const { return m_blockFraming.get(); }

    // Writes the block framing's header, every child's bytes and the footer into the buffer.
    // A child that fails fails the block (also a nested block); then nothing counts as written
    // and the transferred flag (0x200) is cleared, else set.
    bool ComposeBlock(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& written);
    // Reads the block framing's header, every child and the footer from the bytes; bytes after
    // them are ignored. Sets the data and transferred flags (0x08, 0x200) or clears both.
    bool DecomposeBlock(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& consumed);

    // Moves the block in the target's direction. A compose or decompose failure is tolerated
    // (true) when the block framing exists and is not critical, a failed output when the
    // transfer framing is; a tolerated failure leaves the transferred flag clear and nothing is
    // handed to the target for a block that did not compose.
    bool TransferBlock(KS_TransferIF& target, const TRANSFER_ENTRY& entry);
    // Cuts the composed bytes into framed sub-blocks and hands each to the target.
    bool OutputTransfer(KS_TransferIF& target, const std::uint8_t* composed, std::uint32_t length,
                        std::uint32_t& written, const TRANSFER_ENTRY& entry);
    // Fetches the sub-blocks, checks their framing and joins their data into the buffer.
    bool InputTransfer(KS_TransferIF& target, std::uint8_t* buffer, std::uint32_t bufferSize,
                       std::uint32_t& length, const TRANSFER_ENTRY& entry);
    // Announces the reads of every sub-block to the target.
    bool PreloadTransfer(KS_TransferIF& target, const TRANSFER_ENTRY& entry);

    // Every child segment holds data and every nested block is valid.
    bool IsValid() const;
    // False without a transfer command.
    bool GetBlockInfo(BLOCK_INFO& info) const;
    // Block and first sub-block, 0xFFFF each without a transfer command.
    void GetBlockIDs(std::uint16_t& block, std::uint16_t& subBlock) const;
    // The composed size, 0 when the block does not compose; the transferred flag is kept.
    std::uint32_t GetBlockSize();

    // The block framing carries a PRN.
    bool HasPRN() const;
    std::uint16_t GetPRN() const { return m_PRN; }
    void SetPRN(std::uint16_t prn) { m_PRN = prn; }
    // The version byte of the last header read that carried one, and whether one did.
    bool HasDFVN() const { return m_DFVNReceived; }
    std::uint16_t GetDFVN() const { return m_DFVN; }

    // Adds the hexadecimal words of the formatted command text (ReadCmd after its "U" when
    // reading, WriteCmd after its "@" when writing; "#" skips itself and the next character) to
    // the seed. False without a command, for a text the command formatter refuses, without the
    // letter, or for a group that is not four hexadecimal digits; the seed is then unchanged.
    static bool GetChecksumSeed(const TRANSFER_CMD* command, std::uint16_t& seed,
                                std::uint16_t subBlock, bool read);

    // Accepts item type 33.
    static bool SafeCast(KM_ItemABC* item, KM_Block*& out);

private:
    // A block met again inside itself (a definition that nests a block in itself) fails.
    bool ComposeParts(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& written);
    bool DecomposeParts(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& consumed);
    bool ComposeChild(std::uint16_t childId, std::uint8_t* buffer, std::uint32_t bufferSize,
                      std::uint32_t& written);
    bool DecomposeChild(std::uint16_t childId, const std::uint8_t* bytes, std::uint32_t length,
                        std::uint32_t& consumed);
    bool ChildrenAreValid() const;
    // The low byte of the module's first version word.
    std::uint8_t ModuleDFVN() const;
    // Whether a failure under the framing is reported as success.
    static bool Tolerates(const KM_Framing* framing) {
        return framing != nullptr && !framing->IsCritical();
    }
    // The transfer framing puts the block's data length into the first sub-block.
    bool CarriesTransferLength() const;
    bool TransferOutput(KS_TransferIF& target, const TRANSFER_ENTRY& entry);
    bool TransferInput(KS_TransferIF& target, const TRANSFER_ENTRY& entry);

    std::unique_ptr<TRANSFER_CMD> m_command;
    std::unique_ptr<KM_Framing> m_transferFraming;
    std::unique_ptr<KM_Framing> m_blockFraming;
    bool m_DFVNReceived = false;
    std::uint16_t m_DFVN = 0xFFFF;
    std::uint16_t m_PRN = 0;
    mutable bool m_inProgress = false;
};
