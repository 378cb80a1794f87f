// The schema of saved programs and diagnostics ("SystemProgram") and the reader of a program's
// properties, which the saved-file container also uses to describe a program file.
#pragma once

#include "KVT_Export.h"
#include "services/xml/TagTree.h"

#include <cstdint>

// The data block of a ProgramProperties element. The booleans are stored as 16-bit values at the
// start of their 32-bit fields.
struct PROGRAM_PROPERTIES {
    std::uint16_t MasterModule;
    std::uint32_t IsStandard;
    std::uint32_t IsTemplate;
    std::uint32_t HasValidLinkage;
};

// The namespace that a SystemProgram element carries; nothing checks it on reading.
KVT_CORE_API extern const char kSystemProgramNamespace[];

// The type-range list of ModuleData's AllowedTypes: up to eight ranges, with the names
// "Unknown" 253, "Null" 254 and "All" 255.
KVT_CORE_API extern const TAG_VALTYPE_T TagValType_TypeRangeList;

// The constant tag table of saved programs and diagnostics, ending with an empty-name row.
KVT_CORE_API const TAG_TYPE_T* GetSystemProgramTypeTable();

// Copies the data block of the tree's first ProgramProperties element (depth first) into the
// record; false, with the record untouched, when there is none.
KVT_CORE_API bool GetProgramProperties(TAG_TREE* tree, PROGRAM_PROPERTIES* properties);
// Copies the record into the data block of the tree's first ProgramProperties element; false
// when there is none.
KVT_CORE_API bool SetProgramProperties(TAG_TREE* tree, const PROGRAM_PROPERTIES* properties);
