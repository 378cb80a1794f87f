// A copy set: the items that are copied together from one module to another, with the name the
// user sees and the access needed to copy them.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"

class KVT_CORE_API KM_CopySet : public KM_ItemWithListABC {
public:
    KM_CopySet();
};
