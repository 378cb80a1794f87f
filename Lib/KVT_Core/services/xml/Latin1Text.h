// Expat hands over UTF-8; the core keeps ISO-8859-1. The one conversion between them, for the
// reader of typed XML files and for the tools that read such files on their own.
#pragma once

#include "KVT_Export.h"

#include <string>
#include <string_view>

// Appends the text's characters; false for a character above 0xFF or bytes that are not UTF-8
// (a stray continuation byte, an overlong or cut-off sequence), having appended those before it.
KVT_CORE_API bool AppendUtf8AsLatin1(std::string_view utf8, std::string* latin1);

// The whole text in place of latin1's; false as for AppendUtf8AsLatin1.
KVT_CORE_API bool Utf8ToLatin1(std::string_view utf8, std::string* latin1);

// For texts that are only shown or reported: a character ISO-8859-1 lacks shows as one "?", and
// so does each run of bytes that begins no UTF-8 character; what follows is read on.
KVT_CORE_API std::string Utf8ToLatin1Lossy(std::string_view utf8);
