// A schema for tests of the typed XML tree: one record tag that carries every value kind and
// shape, and one tag per content type.
#pragma once

#include "services/xml/TagTree.h"

#include <cstdint>

namespace tagtree_test {

// Numbers without a name here stay numbers: with kTypeNum, 255 is written as All but 7 as 7.
inline constexpr TAG_ENUM_T kTypeNames[] = {{"Unknown", 253}, {"Null", 254}, {"All", 255}, {"", 0}};
// The values are single bits, so names can be combined: DMNS is 1 + 2 + 4 + 8 = 15. The highest
// bit, 512, still fits the 16-bit kind.
inline constexpr TAG_ENUM_T kAccessBits[] = {{"D", 1},   {"M", 2},   {"N", 4},  {"S", 8},
                                             {"O", 16},  {"P", 32},  {"E", 64}, {"L", 128},
                                             {"F", 256}, {"G", 512}, {"", 0}};
// QV has the value 0, which is why an unknown protocol name reads back as QV.
inline constexpr TAG_ENUM_T kProtocolNames[] = {{"QV", 0}, {"KV", 3}, {"HY", 1}, {"", 0}};

inline constexpr TAG_VALTYPE_T kS8 = {TAG_KIND_S8, 0, 0, 10, nullptr, 0};
inline constexpr TAG_VALTYPE_T kS16 = {TAG_KIND_S16, 0, 0, 10, nullptr, 0};
inline constexpr TAG_VALTYPE_T kS32 = {TAG_KIND_S32, 0, 0, 10, nullptr, 0};
inline constexpr TAG_VALTYPE_T kTypes = {TAG_KIND_U16, 1, 8, 10, kTypeNames, 0};
inline constexpr TAG_VALTYPE_T kTypeNum = {TAG_KIND_U16, 0, 0, 10, kTypeNames, 0};
// Base 0 with a name table means that digits are not read as numbers. The last field makes the
// names flags that add up.
inline constexpr TAG_VALTYPE_T kAccess = {TAG_KIND_U16, 0, 0, 0, kAccessBits, 1};
inline constexpr TAG_VALTYPE_T kProtocol = {TAG_KIND_U16, 0, 0, 0, kProtocolNames, 0};
inline constexpr TAG_VALTYPE_T kHexList = {TAG_KIND_U32, 0, 3, 16, nullptr, 0};

// Offsets of the record's values.
enum RecOffset : uint16_t {
    // An offset must leave room for the value before it. One-byte values are followed by a spare
    // byte, as between kSmall at 264 and kMedium at 266, so that wider values stay aligned.
    kId = 0,
    kName = 64,
    kLong = 128,
    kScale = 256,
    kSmall = 264,
    kMedium = 266,
    kLarge = 268,
    kByte = 272,
    kWord = 274,
    kLongWord = 276,
    kPair16 = 280,
    kPair32 = 284,
    kHex8 = 292,
    kHex16 = 294,
    kHex32 = 296,
    kFlag = 300,
    // A list takes a header of 4 bytes and then its full capacity: 4 + 8 ranges of 4 bytes = 36,
    // so the next value starts at 338.
    kVer = 302,
    // The trailing underscore keeps this name apart from the constant kTypes, which is in the same
    // namespace.
    kTypes_ = 338,
    kAccess_ = 374,
    kTypeNum_ = 376,
    kProtocol_ = 378,
    // Three 32-bit values after the 4-byte header take 16 bytes, which gives the record size of
    // 396.
    kHexList_ = 380,
    kRecSize = 396,
};

inline const TAG_ATTRIB_T kDocAttribs[] = {
    {"xmlns", &TagValType_Text128, "", 0},
    {"", nullptr, nullptr, 0},
};

// The columns are name, value type, default text and offset. Id and Word have a null default.
inline const TAG_ATTRIB_T kRecAttribs[] = {
    {"Id", &TagValType_Identifier, nullptr, kId},
    {"Name", &TagValType_Text64, "", kName},
    {"Long", &TagValType_Text128, "", kLong},
    {"Scale", &TagValType_Double, "1", kScale},
    {"Small", &kS8, "0", kSmall},
    {"Medium", &kS16, "0", kMedium},
    {"Large", &kS32, "0", kLarge},
    {"Byte", &TagValType_U8Dec, "0", kByte},
    {"Word", &TagValType_U16Dec, nullptr, kWord},
    {"LongWord", &TagValType_U32Dec, "0", kLongWord},
    {"Pair16", &TagValType_U16DecPair, "0", kPair16},
    {"Pair32", &TagValType_U32DecPair, "0", kPair32},
    {"Hex8", &TagValType_U8Hex, "0x00", kHex8},
    {"Hex16", &TagValType_U16Hex, "0x0000", kHex16},
    {"Hex32", &TagValType_U32Hex, "0x00000000", kHex32},
    {"Flag", &TagValType_Boolean, "false", kFlag},
    {"Ver", &TagValType_U16DecRangeList, "", kVer},
    {"Types", &kTypes, "All", kTypes_},
    {"Access", &kAccess, "DMNS", kAccess_},
    {"TypeNum", &kTypeNum, "0", kTypeNum_},
    {"Protocol", &kProtocol, "QV", kProtocol_},
    {"HexList", &kHexList, "", kHexList_},
    {"", nullptr, nullptr, 0},
};

inline const TAG_ATTRIB_T kGroupAttribs[] = {
    {"Id", &TagValType_Identifier, nullptr, 0},
    {"", nullptr, nullptr, 0},
};

// Row order matters: tests expect Doc at index 1, Group at 2 and DecWordsLE at 11, with the next
// table starting at 12. A row added here moves some of these numbers.
inline const TAG_TYPE_T kSchema[] = {
    {"Doc", 128, kDocAttribs, TAG_CONTENT_NONE},
    {"Group", 64, kGroupAttribs, TAG_CONTENT_NONE},
    {"Rec", kRecSize, kRecAttribs, TAG_CONTENT_NONE},
    {"Plain", 0, nullptr, TAG_CONTENT_NONE},
    {"Text", 0, nullptr, TAG_CONTENT_TEXT},
    {"HexBytes", 0, nullptr, TAG_CONTENT_HEX_BYTES},
    {"DecBytes", 0, nullptr, TAG_CONTENT_DEC_BYTES},
    {"HexWordsBE", 0, nullptr, TAG_CONTENT_HEX_WORDS_BE},
    {"DecWordsBE", 0, nullptr, TAG_CONTENT_DEC_WORDS_BE},
    {"HexWordsLE", 0, nullptr, TAG_CONTENT_HEX_WORDS_LE},
    {"DecWordsLE", 0, nullptr, TAG_CONTENT_DEC_WORDS_LE},
    {"", 0, nullptr, 0},
};

} // namespace tagtree_test
