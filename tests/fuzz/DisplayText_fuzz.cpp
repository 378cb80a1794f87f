// Texts a user types into a display cell, converted by value, string and hex displays: the
// first bytes choose the value format and the data parameter's size, the rest is the text.
// Checks that an accepted value prints again, that no display writes outside its parameter and
// that none shows more than its bytes.
#include "model/items/KM_Module.h"
#include "model/params/KM_DataDisplay.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueDisplay.h"
#include "model/segments/KM_Segment.h"
#include "services/KS_Security.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);

    KM_ValueDisplay value;
    value.SetFormat({FormatNumber(data[0]), FormatNumber(data[1]), FormatNumber(data[2]),
                     static_cast<std::uint16_t>(data[3]), FormatNumber(data[4])});
    std::uint32_t raw = 0;
    if (value.ToRawValue(text, raw)) {
        std::string shown;
        if (!value.FromRawValue(raw, shown)) {
            std::abort();
        }
    }

    KS_Security::DisableScope accessOff;
    KM_Module module;
    auto segment = std::make_unique<KM_Segment>(0, kSegmentSize, false);
    segment->InitItem(&module, 1);
    KM_Segment* bytes = segment.get();
    module.AddItem(std::move(segment));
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
    return 0;
}
