// Texts a user types into a display cell, converted by value, string and hex displays: the
// first bytes choose the value format, the data parameter's size, the value parameter's bit
// field, limits and ShowIf rule; the rest is the text. A value display over the value parameter
// takes the text as the user's entry and shows the value again with its limits and colour.
// Checks that an accepted value prints again, that no display writes outside its parameter,
// that none shows more than its bytes, and that an entry the value display accepts is the
// number the text gives and keeps the parameter's limits.
#include "model/items/KM_Module.h"
#include "model/params/KM_DataDisplay.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_Limit.h"
#include "model/params/KM_ValueDisplay.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"
#include "support/ModuleItems.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t kSegmentSize = 40;
constexpr std::uint8_t kGuard = 0xA5;

double FormatNumber(std::uint8_t byte) {
    static const double kNumbers[] = {1.0, 0.1, 0.5, -1.0, 0.0, 2.5, -0.25, 1e-9, 1e9, 100.0};
    return kNumbers[byte % (sizeof kNumbers / sizeof kNumbers[0])];
}

struct ValueField {
    KM_BitLocation location;
    std::uint32_t minimum;
    std::uint32_t maximum;
    bool linkedMaximum;
};

// Byte 6: the field's width (1 to 32 bits) and bit position; byte 7: the index of its least
// significant byte (0 to 7, so a wide field may begin before the segment) and in bit 7 a
// maximum taken from the "Top" parameter; bytes 8 and 9: the minimum and the maximum (0xFF:
// none but the field's own).
ValueField FieldOf(const std::uint8_t* head) {
    ValueField field;
    field.location = KM_BitLocation{head[7] % 8u, static_cast<std::uint8_t>(head[6] % 8u),
                                    static_cast<std::uint8_t>(1u + head[6] / 8u)};
    field.minimum = head[8];
    field.maximum = head[9] == 0xFF ? 0xFFFFFFFFu : head[9] * 257u;
    field.linkedMaximum = (head[7] & 0x80) != 0;
    return field;
}

// Drives a value display over a value parameter of the segment, the way a cell does: the entry,
// then the value, limits, colour and visibility shown again.
void EnterValue(KM_Module& module, KM_Segment& bytes, const ValueField& field,
                const KM_ValueFormat& format, const std::string& showIf, const std::string& text) {
    constexpr std::uint16_t kValueId = 5;
    constexpr std::uint16_t kTopId = 6;
    auto top = std::make_unique<KM_ValueParam>();
    top->SetDebugName("Top");
    top->SetSegmentID(1);
    top->SetLocation(KM_BitLocation{kSegmentSize - 1, 0, 8});
    top->InitItem(&module, kTopId);
    module.AddItem(std::move(top));

    auto param = std::make_unique<KM_ValueParam>();
    param->SetDebugName("Speed");
    param->SetSegmentID(1);
    param->SetLocation(field.location);
    // As the builder gives every value parameter: the largest value its field holds.
    const std::uint8_t width = field.location.bitWidth;
    param->AddLimit(std::make_unique<KM_FixedLimit>(
        KM_LimitABC::Maximum,
        width >= 32 ? 0xFFFFFFFFu : static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1)));
    param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, field.minimum));
    if (field.linkedMaximum) {
        param->AddLimit(std::make_unique<KM_LinkedLimit>(KM_LimitABC::Maximum, &module.GetItemMap(),
                                                         kTopId, 2.0, 1.0));
    } else {
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, field.maximum));
    }
    param->InitItem(&module, kValueId);
    KM_ValueParam* value = param.get();
    module.AddItem(std::move(param));

    auto made = std::make_unique<KM_ValueDisplay>();
    made->SetParamID(kValueId);
    made->SetFormat(format);
    made->SetShowIf(showIf);
    made->SetOverMaxText("over");
    made->SetUnderMinText("under");
    made->InitItem(&module, 7);
    KM_ValueDisplay* display = made.get();
    module.AddItem(std::move(made));

    std::uint8_t before[kSegmentSize];
    bytes.GetData(before, kSegmentSize);
    std::uint32_t entered = 0;
    const bool converted = display->ToRawValue(text, entered);
    if (display->SetValue(text)) {
        std::uint32_t stored = 0;
        std::uint32_t maximum = 0;
        std::uint32_t minimum = 0;
        if (!converted || !value->GetValue(stored) || stored != entered ||
            (value->GetLimitValues(maximum, minimum) && (stored < minimum || stored > maximum))) {
            std::abort();
        }
    }
    // Only the bytes of the field may change: the byte index names its least significant byte,
    // the more significant ones lie before it.
    std::uint8_t after[kSegmentSize];
    bytes.GetData(after, kSegmentSize);
    const std::uint32_t last = field.location.byteIndex;
    const std::uint32_t span = (field.location.bitPos + field.location.bitWidth + 7u) / 8u;
    for (std::uint32_t index = 0; index < kSegmentSize; ++index) {
        const bool inField = index <= last && index + span > last;
        if (!inField && after[index] != before[index]) {
            std::abort();
        }
    }
    std::string shown;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    display->GetValue(shown, indicator);
    KM_LimitTexts limits;
    display->GetLimits(limits);
    (void)display->Colour();
    (void)display->CanView();
    (void)display->CanEdit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 11;
    if (size < kHead) {
        return 0;
    }
    // Byte 10: the ShowIf rule's length; the rule comes before the text.
    const std::size_t ruleLength = std::min<std::size_t>(data[10], size - kHead);
    const std::string showIf(reinterpret_cast<const char*>(data + kHead), ruleLength);
    const std::string text(reinterpret_cast<const char*>(data + kHead + ruleLength),
                           size - kHead - ruleLength);

    const KM_ValueFormat format{FormatNumber(data[0]), FormatNumber(data[1]), FormatNumber(data[2]),
                                static_cast<std::uint16_t>(data[3]), FormatNumber(data[4])};
    KM_ValueDisplay value;
    value.SetFormat(format);
    std::uint32_t raw = 0;
    if (value.ToRawValue(text, raw)) {
        std::string shown;
        if (!value.FromRawValue(raw, shown)) {
            std::abort();
        }
    }

    KS_Security::DisableScope accessOff;
    KM_Module module;
    KM_Segment* bytes = module_items::AddSegment(module, 1, kSegmentSize);
    bytes->SetDataActualSize(kSegmentSize);
    std::uint8_t guarded[kSegmentSize];
    std::memset(guarded, kGuard, sizeof guarded);
    bytes->SetData(guarded, kSegmentSize);

    const std::uint32_t paramSize = data[5] % 32; // at 4 .. 4 + 31, inside the guard bytes
    auto param = std::make_unique<KM_DataParam>();
    param->InitItem(&module, 2);
    param->SetLocation(1, 4, paramSize);
    module.AddItem(std::move(param));

    auto stringDisplay = std::make_unique<KM_StringDisplay>();
    stringDisplay->InitItem(&module, 3);
    stringDisplay->SetParamID(2);
    stringDisplay->SetNullTerminated((data[5] & 0x20) != 0);
    stringDisplay->SetMsbOnLastChar((data[5] & 0x40) != 0);
    stringDisplay->SetFillChar(data[4]);
    auto hexDisplay = std::make_unique<KM_HexDisplay>();
    hexDisplay->InitItem(&module, 4);
    hexDisplay->SetParamID(2);
    KM_ParamDisplayABC* display = (data[5] & 0x80) != 0
                                      ? static_cast<KM_ParamDisplayABC*>(stringDisplay.get())
                                      : hexDisplay.get();
    display->SetValue(text);
    std::string shown;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    display->GetValue(shown, indicator);
    if (shown.size() > 2 * std::size_t{paramSize}) {
        std::abort();
    }
    std::uint8_t after[kSegmentSize];
    bytes->GetData(after, kSegmentSize);
    for (std::uint32_t index = 0; index < kSegmentSize; ++index) {
        const bool inside = index >= 4 && index < 4 + paramSize;
        if (!inside && after[index] != kGuard) {
            std::abort();
        }
    }
    EnterValue(module, *bytes, FieldOf(data), format, showIf, text);
    // A limit or a rule that failed leaves its context; a cell's user interface takes it.
    (void)KP_Errors::GetAdditionalErrorInfo();
    return 0;
}
