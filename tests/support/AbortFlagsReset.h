// Leaves the process-wide abort flags cleared when a test that raised them ends, however it ends.
#pragma once

#include "comms/protocol/KS_AbortFlags.h"

struct AbortFlagsReset {
    AbortFlagsReset() = default;
    AbortFlagsReset(const AbortFlagsReset&) = delete;
    AbortFlagsReset& operator=(const AbortFlagsReset&) = delete;
    ~AbortFlagsReset() {
        AbortInhibited = false;
        AbortRequested = false;
    }
};
