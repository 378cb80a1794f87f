/*
 * Wraps data in a frame and checks frames that come in: a version or marker byte, a length field,
 * a PRN and a 16-bit checksum, each switched by the options. Writing takes two steps around the
 * caller's data: WriteHeader reserves the length field and remembers positions, then WriteFooter
 * fills in the length and after it the checksum. Reading mirrors this, with ReadHeader keeping the
 * announced length and checksum start for ReadFooter. That state lives in the object, so the
 * header call comes first and one framing handles one frame at a time.
 */
#include "model/blocks/KM_Framing.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_BlockLog.h"
#include "services/KP_Errors.h"

#include <vector>

namespace {

using KM_BlockLog::Fits;

// A framing logs under its block's source.
#define FAILURE(...) BLOCK_LOG(KS_LogType::E, __VA_ARGS__)

constexpr std::uint8_t kMarkerFC = 0xFC;
// The block number a block without a transfer command is known by.
constexpr std::uint16_t kNoBlock = 0xFFFF;
// Holds the checksum's place until WriteFooter has the real sum; it stays in the buffer only when
// the footer fails after this point.
constexpr std::uint8_t kDummyChecksumByte = 0x69;

// High byte first: 0x12 0x34 reads as 0x1234. Callers check beforehand that two bytes are there.
std::uint16_t ReadWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

void WriteWord(std::uint8_t* bytes, std::uint16_t word) {
    bytes[0] = static_cast<std::uint8_t>(word >> 8);
    bytes[1] = static_cast<std::uint8_t>(word);
}

} // namespace

// 0 keeps the two-byte length, 1 selects one byte and 2 also puts a marker byte in front; other
// values act like 1. The marker is written only without a version byte, as both take the frame's
// first place.
void KM_FramingOptions::SetByteLEN(std::uint16_t recordValue) {
    ByteLEN = recordValue != 0;
    MarkerFC = recordValue == 2;
}

// 2 picks the form with a marker and a one-byte word count, other values except 0 the 16-bit
// count.
void KM_FramingOptions::SetHasTransferLength(std::uint16_t recordValue) {
    HasTransferLength = recordValue != 0;
    TransferLengthFC = recordValue == 2;
}

// Every option listed has its own bit, so HasLEN, HasCHK and DataInWords together give 0x203. The
// version byte, PRN, length width and transfer length have no bit here: framings that differ only
// in those return the same value.
std::uint16_t KM_FramingOptions::FormatBits() const {
    std::uint16_t bits = 0;
    const struct {
        bool on;
        std::uint16_t bit;
    } options[] = {{HasLEN, 0x001},        {HasCHK, 0x002},      {LengthInCHK, 0x004},
                   {ChecksumInLEN, 0x008}, {CRCTypeCHK, 0x010},  {FFFFCompareCHK, 0x020},
                   {LengthInLEN, 0x040},   {CMDInChkSum, 0x080}, {SubBlockInChkSum, 0x100},
                   {DataInWords, 0x200}};
    for (const auto& option : options) {
        if (option.on) {
            bits = static_cast<std::uint16_t>(bits | option.bit);
        }
    }
    return bits;
}

bool KM_Framing::WriteHeader(std::uint8_t dfvn, std::uint16_t prn, std::uint8_t* frame,
                             std::uint32_t bufferSize, std::uint32_t& headerLength) {
    KP_ErrorInfoScope scope("KM_Framing::WriteHeader");
    m_lengthPosition = 0;
    m_checksumStart = 0;
    m_checksumPosition = 0;
    m_expectedLength = 0;
    m_headerLength = 0;
    headerLength = 0;
    std::uint32_t p = 0;
    if (m_options.HasDFVN) {
        if (bufferSize == 0) {
            FAILURE("WriteHeader: unable to write DFVN\n");
            return false;
        }
        frame[p++] = dfvn;
    } else if (m_options.MarkerFC) {
        if (bufferSize == 0) {
            FAILURE("WriteHeader: unable to write OrvData marker 0xFC\n");
            return false;
        }
        frame[p++] = kMarkerFC;
    }
    if (m_options.HasLEN) {
        m_lengthPosition = p;
        if (!Fits(bufferSize, p, LengthFieldSize())) {
            FAILURE("WriteHeader: unable to write dummy length\n");
            return false;
        }
        // FillLength writes over these bytes, since the length is known only when the data has
        // ended.
        for (std::uint32_t i = 0; i < LengthFieldSize(); ++i) {
            frame[p++] = 0xFF;
        }
    }
    // Without LengthInCHK the sum begins after the length field: a version byte and a two-byte
    // length put the start at 3. With it the start remains 0 and the sum takes in the whole
    // header. A PRN is covered either way. ReadHeader has to apply the same rule.
    if (m_options.HasCHK && !m_options.LengthInCHK) {
        m_checksumStart = p;
    }
    if (m_options.HasPRN) {
        if (!Fits(bufferSize, p, 2)) {
            FAILURE("WriteHeader: unable to write PRN\n");
            return false;
        }
        WriteWord(frame + p, prn);
        p += 2;
    }
    FinishHeader(p, headerLength);
    scope.SetSuccess();
    return true;
}

// The end of the data is a position counted from the start of the frame, not the data's own
// length. The size returned is that of the footer alone, 0 or 2 bytes. After a refusal the frame
// may be partly filled in.
bool KM_Framing::WriteFooter(std::uint8_t* frame, std::uint32_t bufferSize, std::uint32_t endOfData,
                             std::uint32_t& footerLength, const TRANSFER_CMD* command,
                             std::uint16_t subBlock) {
    KP_ErrorInfoScope scope("KM_Framing::WriteFooter");
    footerLength = 0;
    if (!m_DoneHeader) {
        FAILURE("WriteFooter: m_DoneHeader == false\n");
        return false;
    }
    if (endOfData < m_headerLength) {
        return false; // data cannot end inside the header: a caller's mistake
    }
    const std::uint32_t e = endOfData;
    std::uint32_t q = e;
    if (m_options.HasCHK) {
        m_checksumPosition = e;
        if (!Fits(bufferSize, e, 2)) {
            FAILURE("WriteFooter: unable to write dummy checksum\n");
            return false;
        }
        frame[e] = kDummyChecksumByte;
        frame[e + 1] = kDummyChecksumByte;
        q = e + 2;
    }
    // The length goes in before the sum is taken, because with LengthInCHK the checksum covers it.
    FillLength(frame, e, q);
    if (m_options.HasLEN && !LengthReadsBack(frame, e, q)) {
        // The length rule cannot describe every frame size (an odd size, or more words than a
        // 1-byte field holds); such a frame would be refused by every reader, this one too.
        BLOCK_LOG(KS_LogType::W,
                  "WriteFooter: frame of %lu bytes cannot carry its length, not written\n",
                  static_cast<unsigned long>(q));
        return false;
    }
    if (m_options.HasCHK && !ChecksumCoversWholeWords(m_checksumPosition)) {
        // The checksum sums 16-bit words: the last byte of an odd range would go unchecked.
        BLOCK_LOG(KS_LogType::W,
                  "WriteFooter: block %u, sub-block %u: checksum over %lu bytes leaves the last "
                  "byte unchecked, not written\n",
                  static_cast<unsigned>(command == nullptr ? kNoBlock : command->Block),
                  static_cast<unsigned>(subBlock),
                  static_cast<unsigned long>(m_checksumPosition - m_checksumStart));
        return false;
    }
    if (m_options.HasCHK) {
        std::uint16_t seed = 0;
        if (!ChecksumSeed(command, subBlock, false, seed)) {
            return false;
        }
        WriteWord(frame + m_checksumPosition, Checksum(frame, m_checksumPosition, seed));
    }
    footerLength = q - e;
    m_DoneHeader = false;
    scope.SetSuccess();
    return true;
}

// Turns the field into the end position that ReadFooter expects, counted from the frame's first
// byte. A one-byte field is just doubled and the flags are ignored. A two-byte field gains one for
// a checksum it leaves out and one for a length field it leaves out: 9 words with only the
// checksum left out give 9 * 2 + 1 = 19.
bool KM_Framing::ReadLength(const std::uint8_t* bytes, std::uint32_t available,
                            std::uint32_t& fieldSize, std::uint32_t& expectedLength,
                            bool byteLength, bool hasCHK, bool checksumInLEN, bool lengthInLEN) {
    KP_ErrorInfoScope scope("KM_Framing::ReadLength");
    if (byteLength) {
        if (available < 1) {
            return false;
        }
        expectedLength = std::uint32_t{bytes[0]} * 2;
        fieldSize = 1;
        scope.SetSuccess();
        return true;
    }
    if (available < 2) {
        return false;
    }
    expectedLength = std::uint32_t{ReadWord(bytes)} * 2;
    if (hasCHK && !checksumInLEN) {
        expectedLength += 1;
    }
    if (!lengthInLEN) {
        expectedLength += 1;
    }
    fieldSize = 2;
    scope.SetSuccess();
    return true;
}

bool KM_Framing::ReadHeader(bool& dfvnReceived, std::uint16_t& dfvn, std::uint16_t& prn,
                            const std::uint8_t* frame, std::uint32_t length,
                            std::uint32_t& headerLength) {
    KP_ErrorInfoScope scope("KM_Framing::ReadHeader");
    m_checksumStart = 0;
    m_expectedLength = 0;
    m_headerLength = 0;
    headerLength = 0;
    dfvnReceived = false;
    std::uint32_t p = 0;
    if (m_options.HasDFVN) {
        dfvnReceived = true;
        // A version is one byte, so 0xFFFF cannot be taken for one that was read.
        dfvn = 0xFFFF;
        if (length == 0) {
            FAILURE("ReadHeader: unable to read DFVN\n");
            scope.AddText("", "unable to read DFVN");
            return false;
        }
        dfvn = frame[p++];
    } else if (m_options.MarkerFC) {
        if (length == 0) {
            FAILURE("ReadHeader: unable to read OrvData marker 0xFC\n");
            scope.AddText("", "unable to read OrvData marker 0xFC");
            return false;
        }
        ++p; // any marker value is accepted
    }
    if (m_options.HasLEN) {
        // The announced length can only be kept for now; ReadFooter compares it once the caller
        // has told where the data ends.
        std::uint32_t fieldSize = 0;
        if (!ReadLength(frame + p, length - p, fieldSize, m_expectedLength, m_options.ByteLEN,
                        m_options.HasCHK, m_options.ChecksumInLEN, m_options.LengthInLEN)) {
            FAILURE("ReadHeader: unable to read length\n");
            scope.AddText("", "unable to read length");
            return false;
        }
        p += fieldSize;
    }
    if (m_options.HasCHK && !m_options.LengthInCHK) {
        m_checksumStart = p;
    }
    // Without a PRN in the frame the caller's value stays as it was.
    if (m_options.HasPRN) {
        if (!Fits(length, p, 2)) {
            FAILURE("DecomposeBlock: unable to read PRN\n");
            scope.AddText("", "unable to read PRN");
            return false;
        }
        prn = ReadWord(frame + p);
        p += 2;
    }
    FinishHeader(p, headerLength);
    scope.SetSuccess();
    return true;
}

// Depends on what ReadHeader noted for this same frame. A length that leaves out the checksum is
// compared with the end of the data, before the sum is calculated; one that includes it is
// compared with the end of the checksum, after that was read.
bool KM_Framing::ReadFooter(const std::uint8_t* frame, std::uint32_t length,
                            std::uint32_t endOfData, std::uint32_t& footerLength,
                            const TRANSFER_CMD* command, std::uint16_t subBlock) {
    KP_ErrorInfoScope scope("KM_Framing::ReadFooter");
    scope.AddInfo("Subblock:", subBlock);
    footerLength = 0;
    const std::uint32_t e = endOfData;
    std::uint32_t q = e;
    const auto lengthMatches = [&](std::uint32_t actual) {
        if (m_expectedLength == actual) {
            return true;
        }
        FAILURE("ReadFooter: length(%lu) does not match actual length(%lu)\n",
                static_cast<unsigned long>(m_expectedLength), static_cast<unsigned long>(actual));
        scope.AddText("", "length does not match actual length");
        return false;
    };
    // The data must end inside the frame and after the header; a caller that measured wrongly
    // is refused before any byte outside the frame is read.
    if (e > length || e < m_headerLength) {
        FAILURE("ReadFooter: length(%lu) does not match actual length(%lu)\n",
                static_cast<unsigned long>(length), static_cast<unsigned long>(e));
        scope.AddText("", "length does not match actual length");
        return false;
    }
    if (m_options.HasLEN && !m_options.ChecksumInLEN && !lengthMatches(e)) {
        return false;
    }
    if (m_options.HasCHK) {
        std::uint16_t seed = 0;
        if (!ChecksumSeed(command, subBlock, true, seed)) {
            return false;
        }
        const std::uint16_t calculated = Checksum(frame, e, seed);
        if (!Fits(length, e, 2)) {
            FAILURE("ReadFooter: unable to read checksum\n");
            scope.AddText("", "unable to read checksum");
            return false;
        }
        const std::uint16_t read = ReadWord(frame + e);
        q = e + 2;
        if (calculated != read) {
            FAILURE("ReadFooter: calculated checksum(0x%.4X) does not match read "
                    "checksum(0x%.4X)\n",
                    calculated, read);
            scope.AddText("", "calculated checksum does not match read checksum");
            return false;
        }
    }
    if (m_options.HasLEN && m_options.ChecksumInLEN && !lengthMatches(q)) {
        return false;
    }
    // A sum of whole words that matches still says nothing of an odd last byte.
    if (m_options.HasCHK && !ChecksumCoversWholeWords(e)) {
        FAILURE("ReadFooter: checksum over %lu bytes leaves the last byte unchecked\n",
                static_cast<unsigned long>(e - m_checksumStart));
        scope.AddText("", "checksum over an odd number of bytes");
        return false;
    }
    footerLength = q - e;
    m_DoneHeader = false;
    scope.SetSuccess();
    return true;
}

// Both directions end their header here. The stored length becomes the earliest position the
// footer calls accept as the end of the data.
void KM_Framing::FinishHeader(std::uint32_t headerEnd, std::uint32_t& headerLength) {
    headerLength = headerEnd;
    m_headerLength = headerEnd;
    m_DoneHeader = true;
}

void KM_Framing::FillLength(std::uint8_t* frame, std::uint32_t endOfData,
                            std::uint32_t endOfFrame) const {
    if (!m_options.HasLEN) {
        return;
    }
    const std::uint32_t counted = m_options.ChecksumInLEN ? endOfFrame : endOfData;
    // Counts words from the length field on, rounded up: after a version byte, data ending at 19
    // gives (19 - 1 + 1) >> 1 = 9, which ReadLength turns back into 19 when only the checksum is
    // left out.
    WriteLengthField(frame, (counted - m_lengthPosition + 1) >> 1);
    if (!m_options.LengthInLEN) {
        // Replaces the value just written and measures from the end of the frame: 21 bytes with a
        // two-byte length and neither opening byte nor checksum give (21 - 0 - 1) >> 1 = 10, read
        // back as 10 * 2 + 1 = 21.
        WriteLengthField(frame, (endOfFrame - m_lengthPosition - 1) >> 1);
    }
}

// Has to match the fields WriteHeader puts down: ShapeOf sizes its buffer by it and does not check
// WriteHeader's result.
std::uint32_t KM_Framing::HeaderSize() const {
    const std::uint32_t opening = m_options.HasDFVN || m_options.MarkerFC ? 1 : 0;
    const std::uint32_t length = m_options.HasLEN ? LengthFieldSize() : 0;
    const std::uint32_t prn = m_options.HasPRN ? 2 : 0;
    return opening + length + prn;
}

// The dry run uses a second framing with the same options, so a frame being written with this
// object keeps its positions. Zeros can stand in for the data because both answers depend on sizes
// alone.
KM_Framing::FrameShape KM_Framing::ShapeOf(std::uint32_t dataLength) const {
    KM_Framing scratch(m_options);
    const std::uint32_t footer = m_options.HasCHK ? 2 : 0;
    std::vector<std::uint8_t> frame(HeaderSize() + dataLength + footer);
    std::uint32_t header = 0;
    scratch.WriteHeader(0, 0, frame.data(), static_cast<std::uint32_t>(frame.size()), header);
    const std::uint32_t e = header + dataLength;
    scratch.FillLength(frame.data(), e, e + footer);
    FrameShape shape;
    shape.lengthFits = !m_options.HasLEN || scratch.LengthReadsBack(frame.data(), e, e + footer);
    shape.checksumWhole = !m_options.HasCHK || scratch.ChecksumCoversWholeWords(e);
    return shape;
}

void KM_Framing::WriteLengthField(std::uint8_t* frame, std::uint32_t words) const {
    if (m_options.ByteLEN) {
        // Keeps the low byte only: 300 words would leave 44. LengthReadsBack then finds the
        // mismatch and WriteFooter refuses the frame.
        frame[m_lengthPosition] = static_cast<std::uint8_t>(words);
    } else {
        WriteWord(frame + m_lengthPosition, static_cast<std::uint16_t>(words));
    }
}

// Runs the written field through the reader's own rule. Rounding shows up here: after a version
// byte, data ending at 20 gives 10 words, which reads back as 21 when only the checksum is left
// out.
bool KM_Framing::LengthReadsBack(const std::uint8_t* frame, std::uint32_t endOfData,
                                 std::uint32_t endOfFrame) const {
    std::uint32_t fieldSize = 0;
    std::uint32_t expected = 0;
    ReadLength(frame + m_lengthPosition, LengthFieldSize(), fieldSize, expected, m_options.ByteLEN,
               m_options.HasCHK, m_options.ChecksumInLEN, m_options.LengthInLEN);
    return expected == (m_options.ChecksumInLEN ? endOfFrame : endOfData);
}

bool KM_Framing::ChecksumSeed(const TRANSFER_CMD* command, std::uint16_t subBlock, bool read,
                              std::uint16_t& seed) const {
    seed = 0;
    if (!read && m_options.SubBlockInChkSum) {
        seed = command == nullptr ? 0 : command->SubBlock;
        return true;
    }
    // A command whose text yields no seed fails the footer in either direction, before a sum is
    // calculated. Without a seeding option the sum starts at 0.
    if (m_options.CMDInChkSum) {
        return KM_Block::GetChecksumSeed(command, seed, subBlock, read);
    }
    return true;
}

// From 3 to 19 is 16 bytes, eight words; an end at 20 would leave one byte over.
bool KM_Framing::ChecksumCoversWholeWords(std::uint32_t checksumEnd) const {
    return ((checksumEnd - m_checksumStart) & 1) == 0;
}

std::uint16_t KM_Framing::Checksum(const std::uint8_t* frame, std::uint32_t end,
                                   std::uint16_t seed) const {
    std::uint16_t sum = seed;
    // The variable carries the seed in and the checksum out. The end must not lie before the
    // checksum's start, or the byte count would wrap; both footer calls ensure this by refusing
    // data that ends inside the header.
    KS_QVProtocol::CalcChecksum(frame + m_checksumStart, end - m_checksumStart,
                                m_options.FFFFCompareCHK, sum);
    return sum;
}
