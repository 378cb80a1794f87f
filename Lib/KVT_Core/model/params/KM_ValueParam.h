// A value parameter: an unsigned number of up to 32 bits in a bit field of one of the module's
// segments, with its limits, its default, the value first read, who changed it, and the rules
// that decide what a conversion to another version or type does to it.
#pragma once

#include "KVT_Export.h"
#include "model/params/KM_Limit.h"
#include "model/params/KM_ParamABC.h"
#include "model/segments/KM_Segment.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a conversion does to a value on entry to (or exit from) a version or type.
struct KVT_CORE_API CONVERSION_RULE {
    // "D": the rule sets its value; "R": the rule checks the range; "U": a value the rule sets
    // needs the user's approval.
    static constexpr std::uint32_t SetsValue = 1;
    static constexpr std::uint32_t ChecksRange = 2;
    static constexpr std::uint32_t UserApproves = 4;

    std::uint32_t flags = 0;
    std::uint32_t value = 0;
    std::uint32_t rangeLow = 0;
    std::uint32_t rangeHigh = 0;
};

// Who writes through SetValueAs: these writers pass without the edit test.
namespace KM_Writer {
inline constexpr std::uint32_t Anyone = 0;
inline constexpr std::uint32_t Trusted = 4;
inline constexpr std::uint32_t MacroSubParam = 5; // a macro sets its sub-parameters
inline constexpr std::uint32_t Default = 53;      // SetToDefault
} // namespace KM_Writer

class KVT_CORE_API KM_ValueParam : public KM_ValueParamABC {
public:
    KM_ValueParam();
    ~KM_ValueParam() override;
    KM_ValueParam(const KM_ValueParam&) = delete;
    KM_ValueParam& operator=(const KM_ValueParam&) = delete;

    bool SetToDefault() override;
    bool HasData() override;

    bool GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) override;
    // Reads the bit field; the first value read becomes the original value.
    bool GetValue(std::uint32_t& value) override;
    // Needs the edit right and the limits; writing the original value back sets no marks.
    bool SetValue(const std::uint32_t value, std::uint32_t changeMark) override;
    // As SetValue; the trusted writers (KM_Writer) skip the edit test.
    bool SetValueAs(const std::uint32_t value, std::uint32_t writer,
                    std::uint32_t changeMark) override;
    bool GetOriginalValue(std::uint32_t& value) override;
    bool GetDefaultValue(std::uint32_t& value) override;
    // The last computable minimum and maximum; true only when both exist.
    bool GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) override;

    // Every limit in order; the first failure answers false. The kind of the limit tested last
    // stays in the failed limit kind.
    bool CheckAgainstLimits(std::uint32_t value);
    // The value read now, against the limits; false when it cannot be read.
    bool CheckValueAgainstLimits();
    // Writes the bit field and notes it in the verify log.
    bool SetRawValue(std::uint32_t value);
    // Sets the marks the change mark names, the changed flag and the program's changed flag;
    // false for an unknown mark.
    bool MarkChanged(std::uint32_t changeMark);
    // SetValue without the limit check.
    bool SetValueInternal(std::uint32_t value, std::uint32_t changeMark);

    // Whether the current rule's value is to be applied to the value; a range the value leaves
    // without a value to set flags the parameter for the user (0x20) or as fixed (0x80).
    bool TestRule(std::uint32_t value);
    // Run on the destination of a conversion: takes the source's value (or the default) and
    // applies the entry rule. Never fails; the outcome is left in the flags 0x10 to 0x80.
    bool DoEntryAction(KM_ValueParam* source, bool byVersion, bool byType, bool applyRules);
    // Run on the source of a conversion before its value is carried over.
    bool DoExitAction(bool byVersion, bool byType);

    // Clears both change marks and takes the value read now as the original value (after a
    // save); a value that cannot be read leaves the original as it was.
    void ResetChangeState();

    // Filled by the builder.
    void SetSegmentID(std::uint16_t id) { m_segmentId = id; }
    std::uint16_t GetSegmentID() const { return m_segmentId; }
    void SetLocation(const KM_BitLocation& location) { m_location = location; }
    const KM_BitLocation& GetLocation() const { return m_location; }
    void SetDefaultValue(std::uint32_t value) { m_default = value; }
    void AddLimit(std::unique_ptr<KM_LimitABC> limit);
    std::size_t GetNumLimits() const { return m_limits.size(); }
    // The limit at that place in the order they were added, or null.
    KM_LimitABC* GetLimit(std::size_t index) const {
        return index < m_limits.size() ? m_limits[index].get() : nullptr;
    }
    bool HasVersionEntryRule() const { return m_versionEntryRule != nullptr; }
    bool HasTypeEntryRule() const { return m_typeEntryRule != nullptr; }
    void SetVersionEntryRule(const CONVERSION_RULE& rule);
    void SetVersionExitRule(const CONVERSION_RULE& rule);
    void SetTypeEntryRule(const CONVERSION_RULE& rule);
    void SetTypeExitRule(const CONVERSION_RULE& rule);

    // The rule the last entry or exit action used, or null.
    const CONVERSION_RULE* GetCurrentRule() const { return m_currentRule; }
    // The kind of the limit CheckAgainstLimits tested last.
    std::uint32_t GetFailedLimitKind() const { return m_failedLimitKind; }
    bool HasUserChangeMark() const { return m_userChange != 0; }
    bool HasProgramChangeMark() const { return m_programChange != 0; }
    bool OriginalRead() const { return m_originalRead != 0; }

private:
    // The segment the bit field lies in, or null.
    KM_Segment* FindSegment() const;
    PARAM_CHANGE_INDICATOR MarkIndicator() const;
    // The flag set on the item: keep the state bits, add the bit.
    void SetFlag(ITEM_FLAGS bit) const { ModifyFlags(KM_ItemFlag::KeepLow, bit); }
    bool WriteChecked(std::uint32_t value, std::uint32_t changeMark, bool editTest);
    bool WriteUnchecked(std::uint32_t value, std::uint32_t changeMark, bool editTest);

    std::uint16_t m_segmentId = 0;
    KM_BitLocation m_location;
    std::uint32_t m_default = 0;
    // CheckAgainstLimits without the error context: whether every limit keeps the value.
    bool KeepsEveryLimit(std::uint32_t value);

    std::vector<std::unique_ptr<KM_LimitABC>> m_limits;
    std::unique_ptr<CONVERSION_RULE> m_versionEntryRule;
    std::unique_ptr<CONVERSION_RULE> m_versionExitRule;
    std::unique_ptr<CONVERSION_RULE> m_typeEntryRule;
    std::unique_ptr<CONVERSION_RULE> m_typeExitRule;
    const CONVERSION_RULE* m_currentRule = nullptr;
    std::uint32_t m_original = 0;
    std::uint8_t m_originalRead = 0;
    std::uint8_t m_userChange = 0;
    std::uint8_t m_programChange = 0;
    std::uint32_t m_failedLimitKind = 0;
};
