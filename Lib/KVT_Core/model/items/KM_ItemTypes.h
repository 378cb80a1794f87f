// The vocabularies every item of the data model shares: the numeric kind of an item, its state
// bits, and the two classes of its texts.
#pragma once

#include <cstdint>

// The kind of an item. The safe casts accept ranges of this code, so every kind keeps its number
// inside its family's range; codes not named here are reserved.
enum ITEM_TYPE : std::int32_t {
    ITEM_TYPE_NONE = 0,
    ITEM_TYPE_FIRST = 1,

    // Parameters 2-7; value parameters 3-5.
    ITEM_TYPE_PARAM_FIRST = 2,
    ITEM_TYPE_CHANGED_PARAM = 3,
    ITEM_TYPE_VALUE_PARAM = 4,
    ITEM_TYPE_MACRO_PARAM = 5,
    ITEM_TYPE_DATA_PARAM = 6,
    ITEM_TYPE_PARAM_LAST = 7,
    ITEM_TYPE_VALUE_PARAM_FIRST = 3,
    ITEM_TYPE_VALUE_PARAM_LAST = 5,

    // Parameter displays 8-13.
    ITEM_TYPE_DISPLAY_FIRST = 8,
    ITEM_TYPE_OPTION_DISPLAY = 9,
    ITEM_TYPE_VALUE_DISPLAY = 10,
    ITEM_TYPE_STRING_DISPLAY = 11, // string and hexadecimal displays
    ITEM_TYPE_TXT_DISPLAY = 12,
    ITEM_TYPE_DISPLAY_LAST = 13,

    // Module properties 16-20.
    ITEM_TYPE_PROPERTY_FIRST = 16,
    ITEM_TYPE_PROPERTY_WORDS = 17,
    ITEM_TYPE_PROPERTY_STRING = 18,
    ITEM_TYPE_PROPERTY_ITEM_ID = 19,
    ITEM_TYPE_PROPERTY_LAST = 20,

    ITEM_TYPE_PUBLIC_TARGET = 22,
    ITEM_TYPE_PUBLIC_LINK = 23,
    ITEM_TYPE_BITMAP = 24,
    ITEM_TYPE_ICON = 25,
    ITEM_TYPE_TABLE = 26,
    ITEM_TYPE_NET_VAR = 27,

    // Items with a child list 28-35.
    ITEM_TYPE_WITH_LIST_FIRST = 28,
    ITEM_TYPE_COPY_SET = 29,
    ITEM_TYPE_DISPLAY_GROUP = 30,
    ITEM_TYPE_DISPLAY_ROW = 31,
    ITEM_TYPE_TRANSFER_LIST = 32,
    ITEM_TYPE_BLOCK = 33,
    ITEM_TYPE_SEGMENT = 34,
    ITEM_TYPE_WITH_LIST_LAST = 35,

    // A display group with its own code, outside the child-list family.
    ITEM_TYPE_MODULE_HEADER = 36,

    // Segment handlers 37-50.
    ITEM_TYPE_HANDLER_FIRST = 37,
    ITEM_TYPE_FIXED_LENGTH_HANDLER = 38,
    ITEM_TYPE_VARIABLE_LENGTH_HANDLER = 39,
    ITEM_TYPE_STD_HANDLER = 40, // also the multi-segment chunk handler
    ITEM_TYPE_STD_VARIABLE_LENGTH_HANDLER = 41,
    ITEM_TYPE_STRING_HANDLER = 42,
    ITEM_TYPE_ADJUST_HANDLER = 43,
    ITEM_TYPE_HEADER_HANDLER = 44,
    ITEM_TYPE_FILENAME_HANDLER = 45,
    ITEM_TYPE_PROG_PROP_HANDLER = 46,
    ITEM_TYPE_BACKUP_HANDLER = 47,
    ITEM_TYPE_KEY_CONFIG_HANDLER = 48,
    ITEM_TYPE_EVENT_LOG_HANDLER = 49, // also the run-time log handler
    ITEM_TYPE_HANDLER_LAST = 50,

    ITEM_TYPE_LAST = 52,
};

// The state bits of an item, changed only through KM_ItemABC::ModifyFlags.
using ITEM_FLAGS = std::uint32_t;
namespace KM_ItemFlag {
inline constexpr ITEM_FLAGS Exists = 0x01;         // set by every item's constructor
inline constexpr ITEM_FLAGS DataPresent = 0x08;    // the segment's or block's data is present
inline constexpr ITEM_FLAGS MustApprove = 0x10;    // the user must approve a converted value
inline constexpr ITEM_FLAGS MustAdjust = 0x20;     // the user must adjust the value
inline constexpr ITEM_FLAGS NewValue = 0x40;       // the conversion wrote a new value
inline constexpr ITEM_FLAGS CannotModify = 0x80;   // the value cannot be brought into line
inline constexpr ITEM_FLAGS Transferred = 0x200;   // the block moved in the current transfer
inline constexpr ITEM_FLAGS ChangedByUser = 0x400; // the user changed it through a display
// The keep mask that sets one bit; it also drops every bit above 0xFFFF.
inline constexpr ITEM_FLAGS KeepLow = 0xFFFF;
} // namespace KM_ItemFlag

// Which of an item's texts a look-up is for; passed along, it does not change the look-up.
enum TEXT_CLASS : std::int32_t {
    TEXT_CLASS_NAME = 1,
    TEXT_CLASS_DESCRIPTION = 2,
};
