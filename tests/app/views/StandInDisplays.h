// Parameter displays that stand in for a program's: each holds its text and change indicator,
// says whether it may be edited, accepts or refuses what is set, and counts the sets, so a cell
// test sees exactly what a cell asks of its display.
#pragma once

#include "model/params/KM_OptionDisplay.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace stand_in {

// What every stand-in keeps; the display classes below share it.
struct DisplayState {
    std::string text;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    bool editable = true;
    bool accepts = true;
    PARAM_COLOUR colour = PARAM_COLOUR_BLACK;
    std::vector<std::string> sets; // every text SetValue was given, accepted or not
};

template <class Base> class StandIn : public Base {
public:
    DisplayState state;

    bool CanEdit() const override { return state.editable; }
    PARAM_COLOUR Colour() const override { return state.colour; }
    bool GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) override {
        text = state.text;
        indicator = state.indicator;
        // As a program's display, the first look is what IsDirty compares with.
        this->TakeFirstSnapshot(text, indicator);
        return true;
    }
    bool SetValue(const std::string& text) override {
        state.sets.push_back(text);
        if (!state.accepts) {
            return false;
        }
        state.text = text;
        state.indicator = PARAM_CHANGED_BY_USER;
        return true;
    }

protected:
    void TakeType(ITEM_TYPE type) { this->SetItemType(type); }
};

// A display of any item type (value, string, text, or one no cell shows).
class Display : public StandIn<KM_ParamDisplayABC> {
public:
    explicit Display(ITEM_TYPE type, std::string text = "12") {
        TakeType(type);
        state.text = std::move(text);
    }
};

// An option display with its option texts; its value is one of them (or any text).
class Options : public StandIn<KM_OptionDisplay> {
public:
    Options(std::initializer_list<const char*> options, std::string current) {
        std::uint32_t value = 0;
        for (const char* option : options) {
            OPTION_ENTRY entry;
            entry.value = value++;
            entry.text = option;
            AddOption(entry);
        }
        state.text = std::move(current);
    }
};

} // namespace stand_in
