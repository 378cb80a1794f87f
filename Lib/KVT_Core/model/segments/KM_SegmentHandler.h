// Segment handlers: how a segment is sized and initialised, how its bytes go into a block and
// come back from one, and whether another segment's data may be copied into it. Fixed-length
// handlers move exactly the segment's maximum size; variable-length handlers take what a block
// holds.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>

class KM_Segment;

class KVT_CORE_API KM_SegmentHandlerABC : public KM_ItemABC {
public:
    // The four words of the handler's record; each kind reads them its own way or not at all.
    void SetRecordWords(std::uint16_t variant, std::uint16_t options, std::uint16_t entries,
                        std::uint16_t user);
    std::uint16_t GetVariant() const { return m_variant; }
    std::uint16_t GetOptions() const { return m_options; }
    std::uint16_t GetEntries() const { return m_entries; }
    std::uint16_t GetUser() const { return m_user; }

    virtual bool HasData(const KM_Segment& segment) const;
    // Sizes the segment to 0 bytes.
    virtual bool ClearSegment(KM_Segment& segment);
    virtual bool InitSegment(KM_Segment& segment) = 0;
    // Writes the segment's bytes into the buffer. A segment without data writes nothing.
    virtual bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                           std::uint32_t& written);
    virtual bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                          std::uint32_t& consumed) = 0;
    // The reserved argument is not read by any handler.
    virtual bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                                const KM_Segment& source) = 0;
    virtual bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                             const KM_Segment& source) = 0;

    // Accepts item types 37 to 50.
    static bool SafeCast(KM_ItemABC* item, KM_SegmentHandlerABC*& out);

protected:
    // The behaviours the handler kinds share. Each clears the segment's data-present flag
    // (0x08) first and sets it only where it says so.

    static void ClearDataPresent(const KM_Segment& segment);
    // Always true, so that a successful step can end with it.
    static bool SetDataPresent(const KM_Segment& segment);

    // Sized to its maximum and zeroed; flag set.
    static bool StandardInit(KM_Segment& segment);
    // Sized to a size, bytes as they are; flag set.
    static bool SizeTo(KM_Segment& segment, std::uint32_t size);
    // Exactly the maximum size from the input; flag set.
    static bool FixedRead(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                          std::uint32_t& consumed);
    // Every available byte, up to the maximum size; flag set.
    static bool VariableRead(KM_Segment& segment, const std::uint8_t* input,
                             std::uint32_t available, std::uint32_t& consumed);
    // The segment's bytes; without data, nothing and true.
    static bool PlainWrite(const KM_Segment& segment, std::uint8_t* buffer,
                           std::uint32_t bufferSize, std::uint32_t& written);
    // Both copy tests pass a source without data.
    static bool SameSize(const KM_Segment& destination, const KM_Segment& source);
    static bool Fits(const KM_Segment& destination, const KM_Segment& source);
    static bool StandardCopy(KM_Segment& destination, const KM_Segment& source);
    static bool HeaderCopy(KM_Segment& destination, const KM_Segment& source);

private:
    std::uint16_t m_variant = 0;
    std::uint16_t m_options = 0;
    std::uint16_t m_entries = 0;
    std::uint16_t m_user = 0;
};

// Handlers of segments that always fill their maximum size in a block.
class KVT_CORE_API KM_FixedLengthHandlerABC : public KM_SegmentHandlerABC {
public:
    KM_FixedLengthHandlerABC();
    bool InitSegment(KM_Segment& segment) override;
    // A segment without data fails: writing nothing would shorten the block and shift every
    // segment after it. A segment of maximum size 0 has nothing to write and passes.
    bool WriteData(KM_Segment& segment, std::uint8_t* buffer, std::uint32_t bufferSize,
                   std::uint32_t& written) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
};

// Handlers of segments whose length is found in the block; they stand last in it.
class KVT_CORE_API KM_VariableLengthHandlerABC : public KM_SegmentHandlerABC {
public:
    KM_VariableLengthHandlerABC();
    // Takes count bytes of the input, sizing the segment to them; the data-present flag stays
    // clear for the caller to set.
    virtual bool ReadBytes(std::uint32_t count, KM_Segment& segment, const std::uint8_t* input,
                           std::uint32_t available, std::uint32_t& consumed);
};

// Copies bytes unchanged; copies only between segments of the same size.
class KVT_CORE_API KM_StdHandler : public KM_FixedLengthHandlerABC {
public:
    KM_StdHandler();
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// Adjustment data of one controller: never copied to another.
class KVT_CORE_API KM_AdjustHandler : public KM_FixedLengthHandlerABC {
public:
    KM_AdjustHandler();
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// A header: copies as much as both segments hold.
class KVT_CORE_API KM_HeaderHandler : public KM_FixedLengthHandlerABC {
public:
    KM_HeaderHandler();
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// Takes the rest of its block, up to its maximum size.
class KVT_CORE_API KM_StdVariableLengthHandler : public KM_VariableLengthHandlerABC {
public:
    KM_StdVariableLengthHandler();
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    // Copies nothing.
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// The program's 69-byte properties record: written into a block, never read back or copied.
class KVT_CORE_API KM_ProgPropHandler : public KM_VariableLengthHandlerABC {
public:
    static constexpr std::uint32_t kRecordSize = 69;

    KM_ProgPropHandler();
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};
