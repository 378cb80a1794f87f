// Carrying a module's settings into another module: the conversion between versions and types
// with the findings the technician must act on, the plain copy through copy sets, the copy of
// backed-up module properties and the search for a transfer list.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemTypes.h"

#include <cstdint>

class KM_ItemMap;
class KM_Module;
class KM_TransferList;
class KS_TransferIF;

namespace KM_ModuleMethods {

// What a conversion does when a parameter shows a finding.
enum eInterventionMode : std::uint32_t {
    eStopConversion = 0,
    eUserToIntervene = 1,
    eInvalidateCopySet = 2,
};

// Converts the source's value and data parameters into the destination. The findings say that
// some parameter must be adjusted (0x20), approved (0x10) or cannot be modified (0x80); a failed
// conversion answers false with false, false, true.
KVT_CORE_API bool CopyAndConvert(KM_Module* source, KM_Module* destination, std::uint32_t mode,
                                 bool& mustAdjust, bool& mustApprove, bool& cannotModify,
                                 bool checkLimits);
// The work of CopyAndConvert: the copy maps, the data parameters, then the value parameters.
KVT_CORE_API bool CopyAndConvertParameters(KM_Module* source, KM_Module* destination,
                                           std::uint32_t mode, bool& mustAdjust,
                                           bool& mustApprove, bool& cannotModify,
                                           bool checkLimits);
// Refers the map to the module's value parameters, then its data parameters, whose flags hold
// every bit of the mask.
KVT_CORE_API void AddItemsToCopyMap(KM_Module* module, ITEM_FLAGS mask, KM_ItemMap& map);
// Copies each data parameter of the destination map from the source's of the same ID. Source
// bytes that the destination refuses leave the destination's bytes, flag the destination
// must-adjust (0x20), log a warning and set mustAdjust; a data parameter never fails the
// conversion.
KVT_CORE_API bool CopyAndConvertData(KM_ItemMap& source, KM_ItemMap& destination,
                                     bool& mustAdjust);
// The value parameters: exit rules on the source, the copy, the entry rules and, when asked,
// the limits of the destination.
KVT_CORE_API bool CopyAndConvertItems(KM_ItemMap& source, KM_ItemMap& destination,
                                      bool byVersion, bool byType, bool checkLimits,
                                      std::uint32_t mode, bool& mustAdjust, bool& mustApprove,
                                      bool& cannotModify);
// Copies every parameter of the destination map from its namesake by ID in the source map;
// what cannot be copied is logged and passed over.
KVT_CORE_API void CopyItem(KM_ItemMap& source, KM_ItemMap& destination);
// Hands every backed-up module property of the source to the destination.
KVT_CORE_API void CopyModuleProperties(KM_Module* source, KM_Module* destination);
// The module's first transfer list (ascending item ID) for the target and class.
KVT_CORE_API bool FindTransferList(KM_Module* module, KS_TransferIF* target,
                                   std::uint32_t transferClass, KM_TransferList** list);

} // namespace KM_ModuleMethods
