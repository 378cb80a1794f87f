/*
 * Lays out the service values in their two blocks and converts between stored numbers and what the
 * technician sees. SetValue of a container divides a stored value into text or picks the matching
 * list item, and GetValue turns the text or the choice back into a number. The divisors sit in one
 * static table that the schedule type and the debug mode change. Text shown under one divisor
 * therefore has to be read back with that same divisor, or shown again after a change.
 */
#include "Caretrack/ServiceFields.h"

#include <charconv>
#include <limits>

namespace caretrack {

// A row's position is its field number: the constants in namespace field, the divisors and the
// group ranges all count on it, so a row can't be moved or inserted alone. Offsets run on without
// gaps, for example offset 9 plus width 4 gives 13 for the next row.
const std::array<ServiceField, kFieldCount> kServiceFields{{
    {0, 0, 1, 0, "Format version of block 14"},
    {0, 1, 1, 1029, "Service Schedule Type"},
    {0, 2, 1, 1026, "Last service date: day"},
    {0, 3, 1, 1027, "Last service date: month"},
    {0, 4, 1, 1028, "Last service date: year"},
    {0, 5, 2, 1004, "-"},
    {0, 7, 2, 1002, "Service schedule Due At"},
    {0, 9, 4, 1003, "Time since last service"},
    {0, 13, 4, 1008, "Time to next service"},
    {1, 0, 1, 0, "Format version of block 15"},
    {1, 1, 4, 1005, "Battery Time 0-25% Capacity"},
    {1, 5, 4, 1009, "Battery Time 25-50% Capacity"},
    {1, 9, 4, 1010, "Battery Time 50-75% Capacity"},
    {1, 13, 4, 1011, "Battery Time 75-100% Capacity"},
    {1, 17, 4, 1015, "High-load Discharge Time"},
    {1, 21, 4, 1014, "Charge Time"},
    {1, 25, 4, 1012, "Overcharge Cycles"},
    {1, 29, 4, 1024, "Overcharge Time"},
    {1, 33, 4, 1022, "Power On time"},
    {1, 37, 4, 1019, "Power Cycles"},
    {1, 41, 4, 1016, "Drive Time"},
    {1, 45, 4, 1020, "Power On Cycles"},
    {1, 49, 4, 1021, "Power Off Cycles"},
    {1, 53, 4, 1017, "Drive Cycles"},
}};

namespace {

// One divisor a field of kServiceFields, in its order; kept packed, where the formatter would
// give each number a line of its own.
// clang-format off
constexpr std::array<std::uint32_t, kFieldCount> kLoadedDivisors{
    1, 1, 1, 1, 1, 1, 1, kSecondsPerHour, kSecondsPerHour, 1, kSecondsPerHour, kSecondsPerHour,
    kSecondsPerHour, kSecondsPerHour, kSecondsPerHour, kSecondsPerHour, 1, kSecondsPerHour,
    kSecondsPerHour, 1, kSecondsPerHour, 1, 1, 1};
// clang-format on

struct DivisorTable {
    std::array<std::uint32_t, kFieldCount> divisors = kLoadedDivisors;
    bool debug = false;
};

// Built on first use and handed out by reference, so a change made through one caller is seen by
// the next.
DivisorTable& Table() {
    static DivisorTable s_table;
    return s_table;
}

std::vector<ComboItem> Numbered(std::uint32_t first, std::uint32_t last, std::uint32_t shownFrom) {
    std::vector<ComboItem> items;
    // The bound is inclusive: Numbered(8, 40, 2008) runs from "2008" with data 8 to "2040" with
    // data 40. A last of the largest 32-bit number would never end the loop.
    for (std::uint32_t data = first; data <= last; ++data) {
        items.push_back({std::to_string(shownFrom + data - first), data});
    }
    return items;
}

constexpr std::uint64_t kTooLarge = std::numeric_limits<std::uint64_t>::max();
// More integer digits than this make a value no field can hold, whatever the unit.
constexpr std::size_t kMostIntegerDigits = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// floor(0.digits × multiplier), by long multiplication from the last digit: what carries past
// the decimal point is the result, exact however many digits there are.
std::uint64_t FractionTimes(const std::string& digits, std::uint32_t multiplier) {
    std::uint64_t carry = 0;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        // For "13" and 3600 the last digit gives 3 * 3600 / 10 = 1080, then (3600 + 1080) / 10 =
        // 468. The carry stays below the multiplier, so a long fraction can't overflow it.
        carry = (static_cast<std::uint64_t>(*digit - '0') * multiplier + carry) / 10;
    }
    return carry;
}

} // namespace

std::uint32_t Divisors::Of(int field) {
    return Table().divisors.at(static_cast<std::size_t>(field));
}

void Divisors::FollowScheduleType(std::uint32_t type) {
    DivisorTable& table = Table();
    // In debug mode the divisor stays 1 whatever the type, so a later schedule change can't bring
    // hours back. The constant here is the schedule type 3, not the field number of the same name.
    const std::uint32_t divisor = table.debug || type == kDriveCycles ? 1 : kSecondsPerHour;
    table.divisors[field::kSinceService] = divisor;
    table.divisors[field::kToService] = divisor;
}

void Divisors::EnterDebugMode() {
    DivisorTable& table = Table();
    // The flag is needed beside the filled table, because FollowScheduleType would otherwise set
    // fields 7 and 8 to hours again.
    table.debug = true;
    table.divisors.fill(1);
}

bool Divisors::InDebugMode() {
    return Table().debug;
}

void Divisors::ResetForTest() {
    Table() = DivisorTable{};
}

const char* UnitText(std::uint32_t type) {
    switch (type) {
    case kDriveTime:
    case kOnTime:
        return "Hours";
    case kDriveCycles:
        return "Cycles";
    default:
        return "";
    }
}

// The lists are static, so the references that ComboBoxItem keeps stay valid. An item's position
// is also its index in the drop-down, and an id that isn't a date part gets the schedule types.
const std::vector<ComboItem>& ComboItems(int controlId) {
    static const std::vector<ComboItem> kTypes{{"Off", kOff},
                                               {"Drive Time", kDriveTime},
                                               {"On Time", kOnTime},
                                               {"Drive Cycles", kDriveCycles}};
    static const std::vector<ComboItem> kDays = Numbered(1, 31, 1);
    static const std::vector<ComboItem> kMonths{
        {"January", 1},   {"February", 2}, {"March", 3},     {"April", 4},
        {"May", 5},       {"June", 6},     {"July", 7},      {"August", 8},
        {"September", 9}, {"October", 10}, {"November", 11}, {"December", 12}};
    static const std::vector<ComboItem> kYears = Numbered(8, 40, 2008);
    switch (controlId) {
    case 1026:
        return kDays;
    case 1027:
        return kMonths;
    case 1028:
        return kYears;
    default:
        return kTypes;
    }
}

std::optional<std::uint64_t> ScaledValue(const std::string& text, std::uint32_t multiplier) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return 0;
    }
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string number = text.substr(first, last - first + 1);
    const std::size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    const auto allDigits = [](const std::string& digits) {
        for (const char c : digits) {
            if (!IsDigit(c)) {
                return false;
            }
        }
        return true;
    };
    // One side of the point may be empty, so "1." and ".5" pass, but a lone "." doesn't. A second
    // point ends up in the fraction and fails the digit test, as do signs and commas.
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
        return std::nullopt;
    }
    // Leading zeros don't count as digits. With at most 15 that do, the product at 3600 stays
    // below 3.6e18 and fits 64 bits.
    const std::size_t significant = whole.find_first_not_of('0');
    if (significant != std::string::npos && whole.size() - significant > kMostIntegerDigits) {
        return kTooLarge;
    }
    std::uint64_t wholeValue = 0;
    for (const char c : whole) {
        wholeValue = wholeValue * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return wholeValue * multiplier + FractionTimes(fraction, multiplier);
}

std::string ShownValue(std::uint32_t value, std::uint32_t divisor) {
    if (divisor < 2) {
        return std::to_string(value);
    }
    char text[32];
    const double shown = static_cast<double>(value) / divisor;
    // Unlike printf, to_chars writes a point in every locale, which is what ScaledValue expects
    // back.
    const auto end = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, 2);
    return std::string(text, end.ptr);
}

void EditBoxItem::SetValue(std::uint32_t value, std::uint32_t divisor) {
    if (m_control == nullptr) {
        // Division drops the remainder, so the value comes back whole only with a divisor of 1, or
        // of 0 here and a multiplier of 1.
        m_kept = divisor == 0 ? value : value / divisor;
        return;
    }
    m_control->ShowText(ShownValue(value, divisor));
}

std::optional<std::uint64_t> EditBoxItem::GetValue(std::uint32_t multiplier) const {
    if (m_control == nullptr) {
        return static_cast<std::uint64_t>(m_kept) * multiplier;
    }
    // Two decimals of an hour are steps of 36 seconds: 4070 s shows as "1.13" and reads back as
    // 4068. A caller that wants untouched values kept exact has to ask GetModified first.
    return ScaledValue(m_control->Text(), multiplier);
}

void EditBoxItem::SetModified(bool modified) {
    if (m_control != nullptr) {
        m_control->SetModified(modified);
    }
}

bool EditBoxItem::GetModified() const {
    return m_control != nullptr && m_control->Modified();
}

void ComboBoxItem::SetValue(std::uint32_t value, std::uint32_t) {
    // Kept before the search, so that GetValue can give back a value without an item: a year of 0
    // selects nothing and is still returned as 0. The divisor is ignored because items carry
    // stored values.
    m_read = value;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].data == value) {
            m_control.Select(static_cast<int>(i));
            return;
        }
    }
    m_control.Select(-1);
}

std::optional<std::uint64_t> ComboBoxItem::GetValue(std::uint32_t) const {
    const int selected = m_control.Selection();
    if (selected < 0 || static_cast<std::size_t>(selected) >= m_items.size()) {
        return m_read;
    }
    return m_items[static_cast<std::size_t>(selected)].data;
}

} // namespace caretrack
