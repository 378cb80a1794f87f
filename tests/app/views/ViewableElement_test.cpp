// The cells without their editors: which cell a display gets, the text and state it shows, its
// number, and the core's ISO-8859-1 at the border.
#include "views/ViewableElement.h"

#include "app/views/StandInDisplays.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using stand_in::Display;
using stand_in::Options;

TEST(CreateElement, MakesTheCellOfTheDisplaysItemType) {
    struct Case {
        ITEM_TYPE type;
        // A type_info cannot be copied, so the table points to it.
        const std::type_info* cell; // null: no cell
    };
    // Only types that stand for a kind of display get a cell. The FIRST and LAST values and a
    // parameter type give a null pointer, not an empty cell.
    const Case cases[] = {
        {ITEM_TYPE_VALUE_DISPLAY, &typeid(NumberElement)},
        {ITEM_TYPE_STRING_DISPLAY, &typeid(StringElement)},
        {ITEM_TYPE_TXT_DISPLAY, &typeid(StringElement)},
        {ITEM_TYPE_DISPLAY_FIRST, nullptr},
        {ITEM_TYPE_DISPLAY_LAST, nullptr},
        {ITEM_TYPE_VALUE_PARAM, nullptr},
    };
    for (const Case& c : cases) {
        Display display(c.type);
        const std::unique_ptr<ViewableElement> cell = CreateElement(&display);
        if (c.cell == nullptr) {
            EXPECT_EQ(cell, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(cell, nullptr) << c.type;
        // Through a reference to a polymorphic class, typeid gives the type of the object made and
        // not the declared ViewableElement.
        const ViewableElement& made = *cell;
        EXPECT_EQ(typeid(made), *c.cell) << c.type;
        EXPECT_EQ(cell->GetDisplay(), &display);
        EXPECT_EQ(cell->GetText(), "12");
    }

    // Tested apart from the table because a list cell needs a display with options, which Display
    // does not offer.
    Options options({"Off", "On"}, "On");
    const std::unique_ptr<ViewableElement> selection = CreateElement(&options);
    ASSERT_NE(selection, nullptr);
    const ViewableElement& madeSelection = *selection;
    EXPECT_EQ(typeid(madeSelection), typeid(SelectionElement));
    EXPECT_EQ(selection->GetText(), "On");
}

TEST(CreateElement, WithoutADisplayMakesAnEmptyTextCell) {
    // No display is different from a display of an unknown type: here a usable cell comes back, so
    // a caller can show a blank place without testing for null.
    const std::unique_ptr<ViewableElement> cell = CreateElement(nullptr);
    ASSERT_NE(cell, nullptr);
    const ViewableElement& made = *cell;
    EXPECT_EQ(typeid(made), typeid(StringElement));
    EXPECT_TRUE(cell->IsEmptyText());
    EXPECT_EQ(cell->GetText(), "");
    EXPECT_EQ(cell->GetState(), CellState::Normal);
    EXPECT_FALSE(cell->IsDirty());
    EXPECT_FALSE(StringElement(wxString("Name")).IsEmptyText());
}

TEST(ViewableElement, StateTakesOutsideLimitsBeforeNotEditableBeforeChanged) {
    struct Case {
        PARAM_CHANGE_INDICATOR indicator;
        bool editable;
        CellState state;
    };
    // The rows overlap on purpose to fix the order. A value changed by the user on a display that
    // is not editable is ReadOnly, not Changed, while one outside its limits is OutsideLimits
    // whether editable or not.
    const Case cases[] = {
        {PARAM_OUTSIDE_LIMITS, false, CellState::OutsideLimits},
        {PARAM_OUTSIDE_LIMITS, true, CellState::OutsideLimits},
        {PARAM_CHANGED_BY_USER, false, CellState::ReadOnly},
        {PARAM_UNCHANGED, false, CellState::ReadOnly},
        {PARAM_CHANGED_BY_USER, true, CellState::Changed},
        {PARAM_CHANGED_BY_PROGRAM, true, CellState::Changed},
        {PARAM_UNCHANGED, true, CellState::Normal},
    };
    for (const Case& c : cases) {
        Display display(ITEM_TYPE_VALUE_DISPLAY);
        display.state.indicator = c.indicator;
        display.state.editable = c.editable;
        EXPECT_EQ(NumberElement(&display).GetState(), c.state)
            << "indicator " << c.indicator << ", editable " << c.editable;
    }
}

TEST(ViewableElement, TextIsReadAgainFromTheDisplayEveryTime) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "1");
    NumberElement cell(&display);
    EXPECT_EQ(cell.GetText(), "1");
    // Changed behind the cell's back, with no call to tell it. A cell that kept its own copy of
    // the text would still answer "1".
    display.state.text = "2";
    EXPECT_EQ(cell.GetText(), "2");
}

TEST(ViewableElement, IsDirtyOnceAfterTheDisplayChanged) {
    Display display(ITEM_TYPE_VALUE_DISPLAY, "1");
    NumberElement cell(&display);
    cell.IsDirty(); // the first look only remembers
    EXPECT_FALSE(cell.IsDirty());
    display.state.text = "2";
    // Asking also remembers the new state, so the same change is reported once and the next call
    // is false. A caller that throws the answer away loses the change.
    EXPECT_TRUE(cell.IsDirty());
    EXPECT_FALSE(cell.IsDirty());
}

TEST(ViewableElement, NumbersCountUpAndTheCellAtTheWrapAndTheNextTakeZero) {
    // The counter is shared with every cell other tests made: find the wrap from wherever it is.
    std::uint32_t previous = StringElement(wxString()).GetNumber();
    // Counting from 1, the wrap comes after 31999 rounds, so 32001 are enough to meet it. The
    // limit keeps a counter that never wraps from looping forever.
    for (int made = 0; made <= 32000; ++made) {
        // Each round makes a cell and drops it at once. Its number is not given back, so the
        // counter still moves on.
        const std::uint32_t number = StringElement(wxString()).GetNumber();
        if (number == 0 && previous == 31999) {
            // The numbers around the wrap run 31999, 0, 0, 1. Two cells made one after the other
            // can thus share the number 0, and the number alone does not identify a cell there.
            EXPECT_EQ(StringElement(wxString()).GetNumber(), 0U) << "the cell after the wrap";
            EXPECT_EQ(StringElement(wxString()).GetNumber(), 1U);
            return;
        }
        ASSERT_EQ(number, previous + 1);
        previous = number;
    }
    FAIL() << "the numbers never wrapped";
}

TEST(ViewableElement, ShowsALatin1DisplayText) {
    // The display holds ü as the single byte FC. The expected text is built from UTF-8, so the
    // comparison is between characters and fails if the byte was read in another encoding.
    Display display(ITEM_TYPE_STRING_DISPLAY, "M\xFC"
                                              "ller");
    EXPECT_EQ(StringElement(&display).GetText(), wxString::FromUTF8("Müller"));
}

} // namespace
