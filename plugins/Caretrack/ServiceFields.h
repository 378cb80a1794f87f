// The power module's service data as fields: where each of the 24 values lives in the two
// service blocks, how it is scaled for the technician (seconds shown as hours), the lists the
// schedule type and the service date are chosen from, and the containers that show a value and
// read it back, with or without a control.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caretrack {

struct ServiceBlock {
    std::uint16_t number;
    std::uint16_t length; // the last two bytes hold the checksum, high byte first
};
inline constexpr std::array<ServiceBlock, 2> kServiceBlocks{{{14, 20}, {15, 60}}};

struct ServiceField {
    int block;         // index into kServiceBlocks
    int offset;        // of the value's first (most significant) byte
    int width;         // in bytes
    int controlId;     // 0: no control
    const char* label; // named when a value is refused
};

inline constexpr int kFieldCount = 24;
extern const std::array<ServiceField, kFieldCount> kServiceFields;

// Fields named by the logic.
namespace field {
inline constexpr int kVersion14 = 0;
inline constexpr int kScheduleType = 1;
inline constexpr int kHidden = 5;
inline constexpr int kDueAt = 6;
inline constexpr int kSinceService = 7;
inline constexpr int kToService = 8;
inline constexpr int kVersion15 = 9;
inline constexpr int kFirstBattery = 10;
inline constexpr int kLastBattery = 17;
inline constexpr int kPowerOnTime = 18;
inline constexpr int kFirstChair = 18;
inline constexpr int kDriveTime = 20;
inline constexpr int kDriveCycles = 23;
inline constexpr int kLastChair = 23;
} // namespace field

// The schedule types the module knows.
enum ScheduleType : std::uint32_t { kOff = 0, kDriveTime = 1, kOnTime = 2, kDriveCycles = 3 };

inline constexpr std::uint32_t kSecondsPerHour = 3600;

// What each field's value is divided by to be shown. Shared by every dialog the library opens:
// the schedule type and the debug mode change it until the library is unloaded.
class Divisors {
public:
    static std::uint32_t Of(int field);
    // Fields 7 and 8 count cycles for the type Drive Cycles, seconds for every other.
    static void FollowScheduleType(std::uint32_t type);
    // Every value in its stored unit, seconds included, from now on.
    static void EnterDebugMode();
    static bool InDebugMode();
    // As the library was loaded.
    static void ResetForTest();
};

// The text beside fields 6, 7 and 8 for the schedule type; empty for a type the module has no
// unit for.
const char* UnitText(std::uint32_t type);

struct ComboItem {
    std::string text;
    std::uint32_t data;
};
// The items of the combo with the control id (1026 to 1029).
const std::vector<ComboItem>& ComboItems(int controlId);

// The text as a value in the unit the multiplier gives: digits, at most one decimal point, blanks
// around them; empty is 0. Scaled exactly in decimal ("1.13" hours are 4068 s) and truncated;
// a value too large for any field comes back as the largest 64-bit number. No value: the text
// is not a non-negative number.
std::optional<std::uint64_t> ScaledValue(const std::string& text, std::uint32_t multiplier);

// The value as shown: "%d" below divisor 2, else "%.2f" of value / divisor, in every locale.
std::string ShownValue(std::uint32_t value, std::uint32_t divisor);

// The abstract field: shows a value, reads it back in a unit, and tells whether the technician
// changed it.
class ItemContainerIf {
public:
    virtual ~ItemContainerIf() = default;
    virtual void SetValue(std::uint32_t value, std::uint32_t divisor) = 0;
    // No value: what the field holds is no number that can be written.
    virtual std::optional<std::uint64_t> GetValue(std::uint32_t multiplier) const = 0;
    virtual void SetModified(bool modified) = 0;
    virtual bool GetModified() const = 0;
};

// The window's side of an edit box.
class TextControl {
public:
    virtual ~TextControl() = default;
    virtual std::string Text() const = 0;
    // Shows the text without it counting as typed.
    virtual void ShowText(const std::string& text) = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;
};

// The window's side of a drop-down list.
class ChoiceControl {
public:
    virtual ~ChoiceControl() = default;
    // The selected item's index; -1 for none.
    virtual int Selection() const = 0;
    virtual void Select(int index) = 0;
};

class EditBoxItem : public ItemContainerIf {
public:
    // Null: a field no control shows (the format versions), which keeps the value itself.
    explicit EditBoxItem(TextControl* control) : m_control(control) {}

    void SetValue(std::uint32_t value, std::uint32_t divisor) override;
    std::optional<std::uint64_t> GetValue(std::uint32_t multiplier) const override;
    void SetModified(bool modified) override;
    bool GetModified() const override;

private:
    TextControl* m_control;
    std::uint32_t m_kept = 0;
};

// Always written back: what it holds is the item chosen, or, while the value read has no item
// (a date never set, a type this tool does not know), that value unchanged and no item shown.
class ComboBoxItem : public ItemContainerIf {
public:
    ComboBoxItem(ChoiceControl& control, const std::vector<ComboItem>& items)
        : m_control(control), m_items(items) {}

    void SetValue(std::uint32_t value, std::uint32_t divisor) override;
    std::optional<std::uint64_t> GetValue(std::uint32_t multiplier) const override;
    void SetModified(bool) override {}
    bool GetModified() const override { return true; }

private:
    ChoiceControl& m_control;
    const std::vector<ComboItem>& m_items;
    std::uint32_t m_read = 0;
};

} // namespace caretrack
