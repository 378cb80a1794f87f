// Where the module builder's log lines come from.
#pragma once

#include "services/KS_Log.h"

inline constexpr const char kBuilderSource[] = "Lib\\KVT_Core\\KM_ModuleBuilder";
