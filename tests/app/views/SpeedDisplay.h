// The parameter the information pane's tests select: a value display "Speed" over the first byte
// of a module's segment, with the limits 10 and 100 and the default 30.
#pragma once

#include "core/model/params/ParamModule.h"
#include "model/params/KM_ValueDisplay.h"

#include <cstdint>
#include <memory>

class SpeedDisplay {
public:
    SpeedDisplay() {
        KM_ValueParam* param = module.AddByte(kParamId, "SpeedParam", 0);
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Minimum, 10));
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 100));
        param->SetDefaultValue(30);
        auto made = std::make_unique<KM_ValueDisplay>();
        made->SetParamID(kParamId);
        made->SetDebugName("Speed");
        display = module.Add(20, std::move(made));
    }

    void Store(std::uint8_t value) { module.SetByte(0, value); }

    ParamModule module;
    KM_ValueDisplay* display = nullptr;

private:
    static constexpr std::uint16_t kParamId = 10;
};
