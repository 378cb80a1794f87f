// What the protocols record of each module found on the link, on its own for those who keep
// such records without talking to a controller.
#pragma once

#include "services/KS_RangeList.h"
#include "services/mdb/KD_VersionDescriptor.h"

#include <cstdint>
#include <map>

// One module found on the link.
struct MOD_INFO {
    std::uint16_t versions[kVersionDescriptorWords] = {};
    std::uint16_t type = 0;
    RANGE_LIST compatibleTypes;
};

// The modules of a system by module ID. Protocols only add modules whose ID is absent.
using MOD_TABLE = std::map<std::uint16_t, MOD_INFO>;
