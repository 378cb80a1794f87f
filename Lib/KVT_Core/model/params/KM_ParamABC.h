// The bases of the parameters a user edits: every parameter keeps a changed flag and tells its
// program when it changes; a value parameter answers its value, original, default and limits as
// unsigned 32-bit numbers.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

#include <cstdint>

// How a parameter's value stands against what was read and against its limits.
enum PARAM_CHANGE_INDICATOR : std::int32_t {
    PARAM_UNCHANGED = 2,
    PARAM_CHANGED_BY_PROGRAM = 3,
    PARAM_CHANGED_BY_USER = 4,
    PARAM_OUTSIDE_LIMITS = 5,
};

// Who writes a value: the mark decides which change mark a write sets.
namespace KM_ChangeMark {
inline constexpr std::uint32_t Program = 0;  // conversion, default, copy
inline constexpr std::uint32_t User = 1;     // displays
inline constexpr std::uint32_t Internal = 2; // keeps the marks as they are
} // namespace KM_ChangeMark

class KVT_CORE_API KM_ParamABC : public KM_ItemABC {
public:
    // Writes the parameter's default; the base has none and answers false.
    virtual bool SetToDefault();
    // Whether the bytes the parameter lives in are present; the base has none.
    virtual bool HasData();
    // Sets the changed flag of the program that holds the parameter's module, if any.
    virtual void MarkProgramChanged();
    virtual bool IsChanged() const;
    virtual void ClearChanged();

    // Accepts item types 2 to 7.
    static bool SafeCast(KM_ItemABC* item, KM_ParamABC*& out);

protected:
    void SetChanged(bool changed) { m_changed = changed ? 1 : 0; }

private:
    std::uint8_t m_changed = 0;
};

class KVT_CORE_API KM_ValueParamABC : public KM_ParamABC {
public:
    virtual bool GetValueAndIndicator(std::uint32_t& value, PARAM_CHANGE_INDICATOR& indicator) = 0;
    virtual bool GetValue(std::uint32_t& value) = 0;
    virtual bool SetValue(const std::uint32_t value, std::uint32_t changeMark) = 0;
    virtual bool SetValueAs(const std::uint32_t value, std::uint32_t writer,
                            std::uint32_t changeMark) = 0;
    virtual bool GetOriginalValue(std::uint32_t& value) = 0;
    virtual bool GetDefaultValue(std::uint32_t& value) = 0;
    virtual bool GetLimitValues(std::uint32_t& maximum, std::uint32_t& minimum) = 0;

    // Accepts item types 3, 4 and 5.
    static bool SafeCast(KM_ItemABC* item, KM_ValueParamABC*& out);
};
