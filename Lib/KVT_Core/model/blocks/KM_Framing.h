// The frame around a composed block or around one sub-block on its way to a transfer target:
// an optional version byte or 0xFC marker, a length in 16-bit words, a PRN and a checksum, all
// big-endian. A framing writes or reads one frame at a time: a header call, then its footer.
#pragma once

#include "KVT_Export.h"

#include <cstdint>

struct TRANSFER_CMD;

// The switches of a framing record (TransferFraming or BlockFraming).
struct KVT_CORE_API KM_FramingOptions {
    bool HasDFVN = false;           // a version byte opens the frame
    bool HasPRN = false;            // a 16-bit PRN follows the length
    bool HasLEN = false;            // a length field follows the version byte or marker
    bool ByteLEN = false;           // the length field is 1 byte, else 2
    bool MarkerFC = false;          // without a version byte, 0xFC opens the frame
    bool ChecksumInLEN = false;     // the length counts the checksum
    bool LengthInLEN = true;        // the length counts its own field
    bool HasCHK = false;            // a 16-bit checksum closes the frame
    bool CMDInChkSum = false;       // the checksum's seed comes from the command text
    bool SubBlockInChkSum = false;  // the seed is the first sub-block number (writing only)
    bool LengthInCHK = false;       // the checksum covers the frame from its first byte
    bool CRCTypeCHK = false;        // reported in the format word only
    bool FFFFCompareCHK = false;    // the checksum starts from 0xFFFF, else 0
    bool DataInWords = false;       // reported in the format word only
    bool Critical = false;          // a failure of the block is not tolerated
    bool HasTransferLength = false; // the first sub-block carries the block's data length
    bool TransferLengthFC = false;  // that length is 0xFC and one byte, else a 16-bit word

    // The record's ByteLEN and HasTransferLength are 0, 1 or 2 ("0xFC_Len"): not 0 switches the
    // option on, 2 also its 0xFC form.
    void SetByteLEN(std::uint16_t recordValue);
    void SetHasTransferLength(std::uint16_t recordValue);

    // The options' bits in a block's format word (0x001 HasLEN ... 0x200 DataInWords).
    std::uint16_t FormatBits() const;
};

class KVT_CORE_API KM_Framing {
public:
    // Every option off except LengthInLEN.
    KM_Framing() = default;
    explicit KM_Framing(const KM_FramingOptions& options) : m_options(options) {}
    virtual ~KM_Framing() = default;

    const KM_FramingOptions& Options() const { return m_options; }
    bool IsCritical() const { return m_options.Critical; }

    // Writes the frame's opening fields (the length as 0xFF until the footer fills it in).
    bool WriteHeader(std::uint8_t dfvn, std::uint16_t prn, std::uint8_t* frame,
                     std::uint32_t bufferSize, std::uint32_t& headerLength);
    // Fills in the length and appends the checksum after the data that ends at endOfData.
    // A frame whose length field the reader would not accept, or whose checksum would cover an
    // odd number of bytes, is not finished: false.
    bool WriteFooter(std::uint8_t* frame, std::uint32_t bufferSize, std::uint32_t endOfData,
                     std::uint32_t& footerLength, const TRANSFER_CMD* command,
                     std::uint16_t subBlock);
    bool ReadHeader(bool& dfvnReceived, std::uint16_t& dfvn, std::uint16_t& prn,
                    const std::uint8_t* frame, std::uint32_t length, std::uint32_t& headerLength);
    // Checks the length field and the checksum of a frame whose data ends at endOfData; a
    // checksum over an odd number of bytes fails, as it cannot check the last one.
    bool ReadFooter(const std::uint8_t* frame, std::uint32_t length, std::uint32_t endOfData,
                    std::uint32_t& footerLength, const TRANSFER_CMD* command,
                    std::uint16_t subBlock);
    // The frame length that a length field announces, counted as the footer compares it.
    static bool ReadLength(const std::uint8_t* bytes, std::uint32_t available,
                           std::uint32_t& fieldSize, std::uint32_t& expectedLength, bool byteLength,
                           bool hasCHK, bool checksumInLEN, bool lengthInLEN);

    // The bytes the header fields take (version byte or marker, length field, PRN).
    std::uint32_t HeaderSize() const;
    // What the footer would make of a frame with dataLength bytes between its header and its
    // checksum, for checking a definition without writing a block: whether the length field
    // can tell the frame's size, and whether the checksum covers whole 16-bit words.
    struct FrameShape {
        bool lengthFits = true;
        bool checksumWhole = true;
    };
    FrameShape ShapeOf(std::uint32_t dataLength) const;

private:
    std::uint32_t LengthFieldSize() const { return m_options.ByteLEN ? 1 : 2; }
    // Writes the length field of a frame whose data ends at endOfData and which ends at
    // endOfFrame, counted as the options say.
    void FillLength(std::uint8_t* frame, std::uint32_t endOfData, std::uint32_t endOfFrame) const;
    // Records where the data starts and that the footer may follow.
    void FinishHeader(std::uint32_t headerEnd, std::uint32_t& headerLength);
    void WriteLengthField(std::uint8_t* frame, std::uint32_t words) const;
    // Whether the reader's length check would pass for a frame written up to endOfFrame.
    bool LengthReadsBack(const std::uint8_t* frame, std::uint32_t endOfData,
                         std::uint32_t endOfFrame) const;
    // The seed of the checksum; false when the command text gives none.
    bool ChecksumSeed(const TRANSFER_CMD* command, std::uint16_t subBlock, bool read,
                      std::uint16_t& seed) const;
    // Whether the checksum from its start to checksumEnd sums whole 16-bit words.
    bool ChecksumCoversWholeWords(std::uint32_t checksumEnd) const;
    std::uint16_t Checksum(const std::uint8_t* frame, std::uint32_t end, std::uint16_t seed) const;

    KM_FramingOptions m_options;
    bool m_DoneHeader = false;
    std::uint32_t m_lengthPosition = 0;
    std::uint32_t m_checksumStart = 0;
    std::uint32_t m_checksumPosition = 0;
    std::uint32_t m_expectedLength = 0;
    std::uint32_t m_headerLength = 0; // where the data of the current frame starts
};
