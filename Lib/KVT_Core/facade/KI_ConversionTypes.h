// The records the facade hands the GUI program's tools for converting a module, copying copy
// sets from a saved program and choosing what to copy.
#pragma once

#include "services/mdb/KS_ConversionStrings.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What a type or version conversion did.
enum CONVERSION_RESULT : std::int32_t {
    CONVERSION_DONE = 0,         // the current program was replaced by the converted one
    CONVERSION_NOT_OFFERED = 1,  // no such offer, or the module is not in the program
    CONVERSION_VALUES_ISSUE = 2, // values would not carry over; see the conversion failures
    CONVERSION_FAILED = 3,       // the converted program could not be made; nothing changed
};

// One module's conversion offers: its current type or version and the targets it may take, in
// the module database's order.
struct ConversionInfoStruct {
    std::string moduleName;
    std::string currentName;
    std::string currentDescription;
    std::vector<ConversionStrings> targets;
};

// What building and filling a converted program came to.
struct KI_ConversionFindings {
    bool built = false;
    bool copied = false;
    bool mustAdjust = false;
    bool mustApprove = false;
    bool cannotModify = false;
};

// One parameter whose value needs the user's attention after a conversion.
struct ConversionFailureStruct {
    // The most severe problem of the parameter.
    enum Issue : std::uint32_t { kToApprove = 0, kMustAdjust = 1, kCannotModify = 2 };

    std::uint32_t issue = kToApprove;
    std::string paramName;
    std::string value;
    std::string explanation;
};

// A copy set the user may copy from a saved program: its text and the items it copies.
struct CopySetEntry {
    std::string text;
    std::vector<std::uint16_t> itemIds;
};

// A module's copy sets by their debug names.
struct ModuleCopySets {
    std::string moduleName;
    std::uint16_t moduleId = 0;
    std::map<std::string, CopySetEntry> copySets;
};
