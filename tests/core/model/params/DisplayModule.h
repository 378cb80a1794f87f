// Displays over the parameters of a ParamModule: helpers that add a display of a parameter to
// the module, and the text library in English with every text cache emptied.
#pragma once

#include "core/model/params/ParamModule.h"
#include "core/model/params/TextLibrary.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "services/StringCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TextLibrary().Use("English"));
        StringCache::ClearAll();
    }
    void TearDown() override { StringCache::ClearAll(); }

    // Adds the display of the parameter under the ID.
    template <class Display>
    Display* AddDisplay(std::uint16_t id, std::unique_ptr<Display> display, std::uint16_t paramId,
                        const std::string& showIf = "") {
        display->SetParamID(paramId);
        display->SetShowIf(showIf);
        display->SetDebugName("Display" + std::to_string(id));
        return m.Add(id, std::move(display));
    }

    static std::string ValueOf(KM_ParamDisplayABC& display,
                               PARAM_CHANGE_INDICATOR* indicator = nullptr) {
        std::string text = "(untouched)";
        PARAM_CHANGE_INDICATOR shown = PARAM_UNCHANGED;
        if (!display.GetValue(text, shown)) {
            return "(failed)";
        }
        if (indicator != nullptr) {
            *indicator = shown;
        }
        return text;
    }

    ParamModule m;
};
