// Conversions between the texts of a typed XML file and their binary form: attribute values by
// value type, and element content by content type. Pure functions, shared by reader and writer.
#pragma once

#include "KVT_Export.h"
#include "services/xml/TagTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A token of an attribute text holds at most this many characters.
inline constexpr std::size_t kTagTokenMax = 126;

// Bytes of one value of the type's kind (one end of a pair); 0 for an unknown kind.
KVT_CORE_API std::size_t TagValue_ValueSize(const TAG_VALTYPE_T& type);
// Bytes the type takes at an attribute's offset: a value, a pair, or a list with its two words.
KVT_CORE_API std::size_t TagValue_StorageSize(const TAG_VALTYPE_T& type);

// Parses one token into one value slot. consumed tells how far the text was used.
KVT_CORE_API bool TagValue_ParseToken(const TAG_VALTYPE_T& type, std::string_view token,
                                      uint8_t* slot, std::size_t* consumed);
// Formats one value slot; false when the value cannot be formatted.
KVT_CORE_API bool TagValue_FormatValue(const TAG_VALTYPE_T& type, const uint8_t* slot,
                                       std::string* text);

// Converts a whole attribute text (none: absent without default) into the storage at
// storage[0 .. available). False when it does not convert or the storage is too small.
KVT_CORE_API bool TagValue_ConvertAttribute(const TAG_VALTYPE_T& type, const char* text,
                                            uint8_t* storage, std::size_t available);
// The same for a text whose length the caller knows already.
KVT_CORE_API bool TagValue_ConvertAttributeText(const TAG_VALTYPE_T& type, std::string_view text,
                                                uint8_t* storage, std::size_t available);
// Formats the attribute stored at storage[0 .. available), unescaped.
KVT_CORE_API bool TagValue_FormatAttribute(const TAG_VALTYPE_T& type, const uint8_t* storage,
                                           std::size_t available, std::string* text);

// Converts element text of content types 2 to 7 into bytes; false when it does not convert.
KVT_CORE_API bool TagValue_ConvertContent(uint32_t contentType, std::string_view text,
                                          std::vector<uint8_t>* bytes);
// Formats content of types 2 to 7 as the writer prints it at the given content depth; false
// for another type or an odd length of words.
KVT_CORE_API bool TagValue_FormatContent(uint32_t contentType, const uint8_t* bytes,
                                         std::size_t length, uint16_t depth, std::string* text);

// Where an escaped text stands: a reader keeps the line breaks and tabs of element text but
// turns those of an attribute value into blanks, and turns a carriage return of either into a
// line feed.
enum class TagEscapeContext { Attribute, ElementText };

// The text with ", &, ', < and > replaced by their entities and every white-space character that
// a reader would change by a character reference, so that the text reads back as it is. False
// when the text holds a character that XML cannot carry at all (the control characters other
// than tab, line feed and carriage return, and the zero byte), or when memory is short.
KVT_CORE_API bool TagValue_Escape(std::string_view text, std::string* escaped,
                                  TagEscapeContext context);
