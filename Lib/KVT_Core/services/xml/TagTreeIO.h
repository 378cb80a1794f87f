// Reading an XML file into a typed XML tree (through Expat) and writing a tree back as XML, one
// element per line. The caller opens and closes the file.
#pragma once

#include "KVT_Export.h"
#include "services/xml/TagTree.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>

// Elements nested deeper than this end the read as a parser failure (TAGTREE_ERR_PARSER).
inline constexpr uint16_t kTagReadMaxDepth = 256;

// Reads the whole stream into a tree that has no root. True when the read recorded no error;
// the tree keeps what was built in any case (TagTree_GetErrorInfo tells what went wrong).
KVT_CORE_API bool TagTree_Read(TAG_TREE* tree, std::FILE* file, bool stopAtFirstError);
KVT_CORE_API bool TagTree_Read(TAG_TREE* tree, std::istream* stream, bool stopAtFirstError);

// Writes the first output line, the second line and the tree. True when every element and line
// was written.
KVT_CORE_API bool TagTree_Write(TAG_TREE* tree, const char* secondLine, std::FILE* file);
KVT_CORE_API bool TagTree_Write(TAG_TREE* tree, const char* secondLine, std::ostream* stream);
