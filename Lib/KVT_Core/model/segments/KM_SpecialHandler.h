// Segment handlers whose bytes are not plain copies of the segment: a configuration table that
// sizes other items, an event ring kept newest first, an hour counter, chunks with check bytes,
// a text with swapped word bytes, and data whose length is found inside the received bytes.
#pragma once

#include "KVT_Export.h"
#include "model/segments/KM_SegmentHandler.h"

#include <cstdint>
#include <string>

class KM_Table;

// The key-configuration table: row 0 holds the sizes of four other items of the module. A read
// resizes those items from it; a write first refreshes it from their sizes.
class KVT_CORE_API KM_KeyConfigHandler : public KM_StdHandler {
public:
    // The columns of row 0 and what each counts.
    enum Column : int {
        eAdjustablesCol = 0,  // the adjustables segment, in 16-bit words
        eMLTCol = 1,          // the MLT table's rows
        eLinkageCol = 2,      // the linkage table's rows
        eNVAttributesCol = 3, // half the NV-attributes table's rows
    };

    KM_KeyConfigHandler();
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;

private:
    // The module's item published under the name when it is of the type, else null.
    KM_ItemABC* FindPublic(const char* publicName, ITEM_TYPE type) const;
    KM_Table* FindTable(const char* publicName) const;
    bool ResizeFromTable(KM_Table& keyConfig);
    bool RefreshTable(KM_Table& keyConfig);
};

// The controller's event ring, kept newest first in the model. Variant says where the head
// value stands, Options whether an entry is a byte (not 0) or a half-byte, Entries and User
// give the event area's size and offset in bytes.
class KVT_CORE_API KM_EventLogHandler : public KM_StdHandler {
public:
    KM_EventLogHandler();
    // Puts the entries back into the controller's order; the inverse of the read as long as
    // the head value lies outside the event area.
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;

private:
    // The number of entries in the event area.
    std::uint16_t EntryCount() const;
    // The head value read from the bytes; false when its bytes lie beyond size.
    bool ReadHeadValue(const std::uint8_t* bytes, std::uint32_t size, std::uint16_t& value) const;
    // Whether the event area lies inside size bytes.
    bool AreaFits(std::uint32_t size) const;
    // Entry i of the area of to becomes entry (count - 1 + h - i) mod count of the area of
    // from, or, reversed, entry (count - 1 + h - i) of to becomes entry i of from.
    void Reorder(const std::uint8_t* from, std::uint8_t* to, std::uint16_t headValue,
                 bool reversed) const;
};

// The controller's run-time counter: bytes b0 b1 b2 are base-100 digit pairs of the hours and
// b3 counts 1/240 hours; the segment keeps the whole in 1/240-hour ticks, a big-endian u32.
class KVT_CORE_API KM_TQRunTimeLogHandler : public KM_StdHandler {
public:
    static constexpr std::uint32_t kCounterSize = 4;

    KM_TQRunTimeLogHandler();
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
};

// Data in chunks of Variant bytes, each followed by a check byte and, when Variant is even, a
// pad byte, so that every chunk is a whole number of 16-bit words. The write fills in check
// and pad bytes; the read keeps the received ones unchecked.
class KVT_CORE_API KM_PellixMultiSegHandler : public KM_StdHandler {
public:
    KM_PellixMultiSegHandler();
    // Fails for a segment that is not a whole number of chunks.
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;

private:
    std::uint32_t ChunkSize() const;
};

// A NUL-terminated text; with User not 0 the two bytes of each 16-bit word are exchanged
// between segment and block. The text, its NUL and the rest of the NUL's word travel.
class KVT_CORE_API KM_StringHandler : public KM_SegmentHandlerABC {
public:
    KM_StringHandler();
    // Sized to the maximum and zeroed; a segment that can default holds an empty text.
    bool InitSegment(KM_Segment& segment) override;
    // Fails when the text's words do not lie inside the segment or do not fit the buffer. The
    // has-data flag is not consulted.
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;
    // Fails, leaving the segment initialised and its flag clear, when the text's words do not
    // lie inside the available bytes or do not fit the segment.
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;

private:
    // The number of bytes of the words up to and including the NUL's word within size bytes;
    // false when there is no NUL or its word is cut off.
    static bool TextWordBytes(const std::uint8_t* bytes, std::uint32_t size,
                              std::uint32_t& wordBytes);
    // Copies count bytes (a whole number of words), exchanging each word's bytes when User is
    // not 0.
    void CopyWords(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count) const;
};

// The fields of the last file-name record a handler parsed.
struct KM_FilenameRecord {
    bool marker55AA = false;      // the marker was 0x55AA
    char type = 'Z';              // "Z", "[" or "\", without its option bits
    std::uint8_t lengthBytes = 0; // the record's length in bytes, kept in 8 bits
    std::uint16_t marker = 0xA5A5;
    std::uint16_t words[3] = {0, 0, 0};
    std::string texts[2];
};

// The file-name record that ends a backup block; the segment takes the record's first
// (length - 2) bytes, unchanged.
class KVT_CORE_API KM_FilenameHandler : public KM_VariableLengthHandlerABC {
public:
    static constexpr std::uint16_t kMarker55AA = 0x55AA;
    static constexpr std::uint16_t kMarkerA5A5 = 0xA5A5;

    KM_FilenameHandler();
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    // Copies nothing.
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;

    // Parses a record into the fields. On success count is the record's length in bytes
    // minus 2; on failure it is how far the parse got (or the end a text would need).
    bool ParseRecord(const std::uint8_t* input, std::uint32_t available, std::uint32_t& count);
    const KM_FilenameRecord& GetRecord() const { return m_record; }

    // Whether the big-endian word at the bytes is one of the record's markers.
    static bool IsMarker(const std::uint8_t* bytes);

private:
    // Reads a text stored with the earlier character in each word's second byte, from offset;
    // end is the even offset after its NUL's word. False when that lies beyond available.
    static bool ParseText(const std::uint8_t* input, std::uint32_t available, std::uint32_t offset,
                          std::string& text, std::uint32_t& end);

    KM_FilenameRecord m_record;
};

// System backup data, which ends where the file-name record that follows it in the block
// begins, when the module publishes that record's handler.
class KVT_CORE_API KM_BackupHandler : public KM_VariableLengthHandlerABC {
public:
    KM_BackupHandler();
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    // Copies nothing.
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;

private:
    // The length of the backup data among the available bytes.
    std::uint32_t BackupLength(const std::uint8_t* input, std::uint32_t available) const;
};
