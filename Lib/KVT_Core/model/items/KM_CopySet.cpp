/*
 * Tags a new copy set with its item type.
 */
#include "model/items/KM_CopySet.h"

KM_CopySet::KM_CopySet() {
    SetItemType(ITEM_TYPE_COPY_SET);
}
