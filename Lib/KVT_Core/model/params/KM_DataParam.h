// A data parameter: a fixed-size byte string in one of the module's segments (a name, a serial
// number), with the bytes first read and who changed it.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_ParamABC.h"

#include <cstdint>
#include <memory>

class KM_Segment;

// What a "DataRules" record would say about a data parameter on conversion; nothing reads it.
struct KVT_CORE_API DATA_RULE {
    std::uint32_t flags = 0;
};

class KVT_CORE_API KM_DataParam : public KM_ParamABC {
public:
    KM_DataParam();
    KM_DataParam(const KM_DataParam&) = delete;
    KM_DataParam& operator=(const KM_DataParam&) = delete;

    bool SetToDefault() override;
    bool HasData() override;

    // Copies the parameter's bytes into the buffer; the first successful read keeps them as the
    // original bytes. False when the buffer is too small or the bytes are not all present.
    bool GetData(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& size,
                 PARAM_CHANGE_INDICATOR& indicator);
    // The original bytes, taken from the segment now when none were read (zero bytes when they
    // cannot be).
    bool GetOriginalData(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t& size);
    // Needs the edit right unless the change mark is 2. The field is cleared, then the bytes
    // copied to its start; a field that already reads so is not written again.
    bool SetData(const std::uint8_t* data, std::uint32_t size, std::uint32_t changeMark);

    // Clears the user's change mark (after a save).
    void ClearUserChangeMark() { m_userChange = 0; }

    // Filled by the builder.
    void SetLocation(std::uint16_t segmentId, std::uint32_t address, std::uint32_t size);
    void SetEntryRule(const DATA_RULE& rule) { m_entryRule = std::make_unique<DATA_RULE>(rule); }
    void SetExitRule(const DATA_RULE& rule) { m_exitRule = std::make_unique<DATA_RULE>(rule); }
    std::uint16_t GetSegmentID() const { return m_segmentId; }
    std::uint32_t GetAddress() const { return m_address; }
    std::uint32_t GetSize() const { return m_size; }
    bool HasUserChangeMark() const { return m_userChange != 0; }
    bool HasProgramChangeMark() const { return m_programChange != 0; }

private:
    KM_Segment* FindSegment() const;
    // The segment when it holds all of the parameter's bytes, else null.
    const KM_Segment* SegmentWithBytes() const;
    void KeepOriginal(const std::uint8_t* bytes);
    // Whether the field holds the bytes and zeros after them: what the write would leave.
    bool FieldAlreadyHolds(const std::uint8_t* data, std::uint32_t size) const;

    std::uint16_t m_segmentId = 0;
    std::uint32_t m_address = 0;
    std::uint32_t m_size = 0;
    std::unique_ptr<DATA_RULE> m_entryRule;
    std::unique_ptr<DATA_RULE> m_exitRule;
    std::unique_ptr<std::uint8_t[]> m_original;
    std::uint8_t m_userChange = 0;
    std::uint8_t m_programChange = 0;
};
