/*
 * Reads and writes a number in a segment's bit field and records who changed it. SetValue,
 * SetValueAs and SetValueInternal all end in SetRawValue, then in MarkChanged unless the value
 * equals the original; they differ in which of the edit test and the limit check come first. The
 * first successful GetValue fixes the original that later writes are compared with. For a
 * conversion, DoExitAction and DoEntryAction each choose a rule into m_currentRule, and TestRule
 * judges the value by it.
 */
#include "model/params/KM_ValueParam.h"

#include "model/items/KM_Module.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"

#include <cinttypes>

namespace {

constexpr const char kValueParamSource[] = "Lib\\KVT_Core\\KM_ValueParam";

bool IsTrustedWriter(std::uint32_t writer) {
    return writer == KM_Writer::Trusted || writer == KM_Writer::MacroSubParam ||
           writer == KM_Writer::Default;
}

std::unique_ptr<CONVERSION_RULE> CopyOf(const CONVERSION_RULE& rule) {
    return std::make_unique<CONVERSION_RULE>(rule);
}

} // namespace

KM_ValueParam::KM_ValueParam() {
    SetItemType(ITEM_TYPE_VALUE_PARAM);
}

KM_ValueParam::~KM_ValueParam() = default;

// Looked up by id on each call, so no segment pointer is kept that could go stale. The type test
// guards the static_cast: an id that belongs to another kind of item gives null.
KM_Segment* KM_ValueParam::FindSegment() const {
    KM_ItemABC* item = GetPointerToItem(m_segmentId);
    if (item == nullptr || item->GetItemType() != ITEM_TYPE_SEGMENT) {
        return nullptr;
    }
    return static_cast<KM_Segment*>(item);
}

// The Default writer skips the edit test but not the limits, so a default outside them is not
// written and the answer is false.
bool KM_ValueParam::SetToDefault() {
    return SetValueAs(m_default, KM_Writer::Default, KM_ChangeMark::Program);
}

bool KM_ValueParam::HasData() {
    const KM_Segment* segment = FindSegment();
    return segment != nullptr && segment->HasData();
}

PARAM_CHANGE_INDICATOR KM_ValueParam::MarkIndicator() const {
    if (m_userChange != 0) {
        return PARAM_CHANGED_BY_USER;
    }
    return m_programChange != 0 ? PARAM_CHANGED_BY_PROGRAM : PARAM_UNCHANGED;
}

bool KM_ValueParam::GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) {
    if (!GetValue(value)) {
        return false;
    }
    indicator = MarkIndicator();
    // A failed limit outranks both change marks: a value the user changed to one that is too high
    // reports PARAM_OUTSIDE_LIMITS.
    if (!CheckAgainstLimits(value)) {
        indicator = PARAM_OUTSIDE_LIMITS;
    }
    return true;
}

bool KM_ValueParam::GetValue(std::uint32_t& value) {
    const KM_Segment* segment = FindSegment();
    std::uint32_t read = 0;
    if (segment == nullptr || !segment->ReadBits(m_location, read)) {
        return false;
    }
    // Only a successful read gets this far, so a failed one leaves the original open for the next
    // read to set.
    if (m_originalRead == 0) {
        m_original = read;
        m_originalRead = 1;
    }
    value = read;
    return true;
}

bool KM_ValueParam::SetValue(const std::uint32_t value, std::uint32_t changeMark) {
    return WriteChecked(value, changeMark, true);
}

bool KM_ValueParam::SetValueAs(const std::uint32_t value, std::uint32_t writer,
                               std::uint32_t changeMark) {
    return WriteChecked(value, changeMark, !IsTrustedWriter(writer));
}

bool KM_ValueParam::SetValueInternal(std::uint32_t value, std::uint32_t changeMark) {
    return WriteUnchecked(value, changeMark, true);
}

bool KM_ValueParam::WriteChecked(std::uint32_t value, std::uint32_t changeMark, bool editTest) {
    if (editTest && !CanEdit()) {
        return false;
    }
    return CheckAgainstLimits(value) && WriteUnchecked(value, changeMark, false);
}

bool KM_ValueParam::WriteUnchecked(std::uint32_t value, std::uint32_t changeMark, bool editTest) {
    if ((editTest && !CanEdit()) || !SetRawValue(value)) {
        return false;
    }
    // Writing the original back leaves the marks and changed flags as they are. With an original
    // of 7, writing 9 goes on to MarkChanged and writing 7 does not. Before the first read there
    // is no original to compare with, so the write goes on to MarkChanged.
    if (m_originalRead != 0 && value == m_original) {
        return true;
    }
    return MarkChanged(changeMark);
}

bool KM_ValueParam::GetOriginalValue(std::uint32_t& value) {
    if (m_originalRead == 0) {
        return false;
    }
    value = m_original;
    return true;
}

bool KM_ValueParam::GetDefaultValue(std::uint32_t& value) {
    value = m_default;
    return true;
}

// A later limit of the same kind replaces an earlier one, so minimums of 5 and then 8 give 8. A
// limit whose value cannot be computed is skipped. One of the outputs may have been written even
// when the answer is false.
bool KM_ValueParam::GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) {
    bool hasMinimum = false;
    bool hasMaximum = false;
    for (const auto& limit : m_limits) {
        std::uint32_t value = 0;
        if (limit->GetKind() == KM_LimitABC::Minimum && limit->GetLimit(value)) {
            minimum = value;
            hasMinimum = true;
        } else if (limit->GetKind() == KM_LimitABC::Maximum && limit->GetLimit(value)) {
            maximum = value;
            hasMaximum = true;
        }
    }
    return hasMinimum && hasMaximum;
}

bool KM_ValueParam::CheckAgainstLimits(std::uint32_t value) {
    // Nearly every value keeps its limits (each default a build sets does), and that answer
    // needs no error context, whose frame formats the parameter's name. A value that fails a
    // limit is checked again under the context: the failure then leaves the same frames and
    // log lines as ever, and a passing check leaves none either way.
    if (KeepsEveryLimit(value)) {
        return true;
    }
    KP_ErrorInfoScope scope("KM_ValueParam::CheckAgainstLimits");
    scope.AddText("Name:", DebugName());
    for (const auto& limit : m_limits) {
        if (!limit->CheckAgainstLimit(value, m_failedLimitKind)) {
            return false;
        }
    }
    scope.SetSuccess();
    return true;
}

bool KM_ValueParam::KeepsEveryLimit(std::uint32_t value) {
    for (const auto& limit : m_limits) {
        m_failedLimitKind = limit->GetKind();
        if (!limit->Keeps(value)) {
            return false;
        }
    }
    return true;
}

bool KM_ValueParam::CheckValueAgainstLimits() {
    std::uint32_t value = 0;
    return GetValue(value) && CheckAgainstLimits(value);
}

bool KM_ValueParam::SetRawValue(std::uint32_t value) {
    KM_Segment* segment = FindSegment();
    if (segment == nullptr || !segment->WriteBits(m_location, value)) {
        return false;
    }
    KS_VERIFY_MSG(kValueParamSource, KS_LogType::V, "SetValue: %s => %" PRIu32 "\n",
                  DebugName().c_str(), value);
    return true;
}

bool KM_ValueParam::MarkChanged(std::uint32_t changeMark) {
    switch (changeMark) {
    case KM_ChangeMark::Program:
        m_programChange = 1;
        m_userChange = 0;
        break;
    case KM_ChangeMark::User:
        m_userChange = 1;
        m_programChange = 0;
        break;
    // Leaves both marks alone but still reaches the changed flags below, unlike an unknown mark,
    // which returns before them.
    case KM_ChangeMark::Internal:
        break;
    default:
        return false;
    }
    SetChanged(true);
    MarkProgramChanged();
    return true;
}

void KM_ValueParam::ResetChangeState() {
    m_userChange = 0;
    m_programChange = 0;
    std::uint32_t value = 0;
    const bool hadOriginal = m_originalRead != 0;
    m_originalRead = 0; // the read below takes the value as the original
    // GetValue stores an original only after a successful read, so putting the flag back is enough
    // here: m_original still holds the old value.
    if (!GetValue(value)) {
        m_originalRead = hadOriginal ? 1 : 0;
    }
}

void KM_ValueParam::AddLimit(std::unique_ptr<KM_LimitABC> limit) {
    if (limit != nullptr) {
        m_limits.push_back(std::move(limit));
    }
}

void KM_ValueParam::SetVersionEntryRule(const CONVERSION_RULE& rule) {
    m_versionEntryRule = CopyOf(rule);
}

void KM_ValueParam::SetVersionExitRule(const CONVERSION_RULE& rule) {
    m_versionExitRule = CopyOf(rule);
}

void KM_ValueParam::SetTypeEntryRule(const CONVERSION_RULE& rule) {
    m_typeEntryRule = CopyOf(rule);
}

void KM_ValueParam::SetTypeExitRule(const CONVERSION_RULE& rule) {
    m_typeExitRule = CopyOf(rule);
}

// The range comes first: a value inside it is left alone whatever the rule would set. With a range
// of 10 to 20 and 15 to set, 12 gives false and 25 gives true. Without SetsValue, 25 also gives
// false but sets a flag: MustAdjust when the parameter can be edited, else CannotModify. A value
// that already equals the rule's gives false, so true means a real change.
bool KM_ValueParam::TestRule(std::uint32_t value) {
    if (m_currentRule == nullptr) {
        return false;
    }
    const CONVERSION_RULE& rule = *m_currentRule;
    const bool setsValue = (rule.flags & CONVERSION_RULE::SetsValue) != 0;
    if ((rule.flags & CONVERSION_RULE::ChecksRange) != 0) {
        if (rule.rangeLow <= value && value <= rule.rangeHigh) {
            return false;
        }
        if (setsValue) {
            return value != rule.value;
        }
        SetFlag(CanEdit() ? KM_ItemFlag::MustAdjust : KM_ItemFlag::CannotModify);
        return false;
    }
    return setsValue && value != rule.value;
}

// Without applyRules the call only carries the source's value over, or writes the default when the
// source is null or unreadable. With applyRules it runs the chosen rule and writes only when the
// rule changes the value.
bool KM_ValueParam::DoEntryAction(KM_ValueParam* source, bool byVersion, bool byType,
                                  bool applyRules) {
    std::uint32_t value = 0;
    if (source != nullptr && source->GetValue(value)) {
        ModifyFlags(0, source->GetFlags());
        m_originalRead = source->m_originalRead;
        m_userChange = source->m_userChange;
        m_programChange = source->m_programChange;
        if (!applyRules) {
            KS_Security::DisableScope securityOff;
            if (!SetValueInternal(value, KM_ChangeMark::Internal)) {
                SetFlag(KM_ItemFlag::CannotModify);
            }
            return true;
        }
    } else if (!applyRules) {
        KS_Security::DisableScope securityOff;
        if (SetValue(m_default, KM_ChangeMark::Program)) {
            SetFlag(KM_ItemFlag::NewValue);
            // SetValue sets no mark when the default equals an original already read, so the mark
            // is set here as well.
            m_programChange = 1;
        } else {
            SetFlag(KM_ItemFlag::CannotModify);
        }
        return true;
    } else {
        value = m_default;
    }

    if (!byVersion && !byType) {
        return true;
    }
    // When both conversions are asked for, the version rule alone is used; if it is missing, the
    // type rule does not step in.
    m_currentRule = byVersion ? m_versionEntryRule.get() : m_typeEntryRule.get();
    if (m_currentRule == nullptr) {
        return true;
    }
    const bool applies = TestRule(value);
    const std::uint32_t newValue = applies ? m_currentRule->value : value;
    if (newValue == value) {
        return true;
    }
    if (applies && (m_currentRule->flags & CONVERSION_RULE::UserApproves) != 0) {
        SetFlag(KM_ItemFlag::MustApprove);
    }
    if (!SetValueInternal(newValue, KM_ChangeMark::Internal)) {
        SetFlag(KM_ItemFlag::CannotModify);
    } else if (applies) {
        // The Internal mark left both change marks alone, so the conversion's own change is
        // recorded here.
        m_programChange = 1;
        SetFlag(KM_ItemFlag::NewValue);
    }
    return true;
}

bool KM_ValueParam::DoExitAction(bool byVersion, bool byType) {
    if (!byVersion && !byType) {
        return true;
    }
    m_currentRule = byVersion ? m_versionExitRule.get() : m_typeExitRule.get();
    std::uint32_t value = 0;
    if (m_currentRule == nullptr || !GetValue(value)) {
        return true;
    }
    constexpr ITEM_FLAGS kConversionFlags = KM_ItemFlag::MustApprove | KM_ItemFlag::MustAdjust |
                                            KM_ItemFlag::NewValue | KM_ItemFlag::CannotModify;
    // Cleared before TestRule runs, because TestRule may itself set MustAdjust or CannotModify and
    // clearing later would lose that result.
    ModifyFlags(~kConversionFlags, 0);
    m_programChange = 0;
    if (!TestRule(value)) {
        return true;
    }
    // SetValue applies the edit test and the limits, so a rule's value outside the limits ends as
    // CannotModify; the entry rule's write skips the limits.
    SetFlag(SetValue(m_currentRule->value, KM_ChangeMark::Program) ? KM_ItemFlag::NewValue
                                                                   : KM_ItemFlag::CannotModify);
    if ((m_currentRule->flags & CONVERSION_RULE::UserApproves) != 0) {
        SetFlag(KM_ItemFlag::MustApprove);
    }
    return true;
}
