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

} // namespace KM_ModuleMethods

// How a conversion runs. whenFound takes an eInterventionMode; another number lets the
// conversion go on without a line.
struct KM_ConversionOptions {
    std::uint32_t whenFound = KM_ModuleMethods::eStopConversion;
    // Flags a destination value outside its limits as one to adjust.
    bool checkLimits = false;
};

// What a conversion found that needs the technician: some parameter must be adjusted (0x20),
// approved (0x10) or cannot be modified (0x80).
struct KM_ConversionFindings {
    bool mustAdjust = false;
    bool mustApprove = false;
    bool cannotModify = false;

    bool Any() const { return mustAdjust || mustApprove || cannotModify; }
    // Keeps every finding of both.
    void Add(const KM_ConversionFindings& other) {
        mustAdjust = mustAdjust || other.mustAdjust;
        mustApprove = mustApprove || other.mustApprove;
        cannotModify = cannotModify || other.cannotModify;
    }
};

// What differs between the source and the destination module; it chooses the rules that run.
struct KM_ConversionChange {
    bool version = false;
    bool type = false;
};

namespace KM_ModuleMethods {

// Converts the source's value and data parameters into the destination. A failed conversion
// answers false and finds only cannotModify.
KVT_CORE_API bool CopyAndConvert(KM_Module* source, KM_Module* destination,
                                 const KM_ConversionOptions& options,
                                 KM_ConversionFindings& findings);
// The work of CopyAndConvert: the copy maps, the data parameters, then the value parameters.
KVT_CORE_API bool CopyAndConvertParameters(KM_Module* source, KM_Module* destination,
                                           const KM_ConversionOptions& options,
                                           KM_ConversionFindings& findings);
// Refers the map to the module's value parameters, then its data parameters, whose flags hold
// every bit of the mask.
KVT_CORE_API void AddItemsToCopyMap(KM_Module* module, ITEM_FLAGS mask, KM_ItemMap& map);
// Copies each data parameter of the destination map from the source's of the same ID. Source
// bytes that the destination refuses leave the destination's bytes, flag the destination
// must-adjust (0x20), log a warning and set mustAdjust; a data parameter never fails the
// conversion.
KVT_CORE_API bool CopyAndConvertData(KM_ItemMap& source, KM_ItemMap& destination, bool& mustAdjust);
// The value parameters: exit rules on the source, the copy, the entry rules and, when asked,
// the limits of the destination.
KVT_CORE_API bool CopyAndConvertItems(KM_ItemMap& source, KM_ItemMap& destination,
                                      KM_ConversionChange change,
                                      const KM_ConversionOptions& options,
                                      KM_ConversionFindings& findings);
// Copies every parameter of the destination map from its namesake by ID in the source map;
// what cannot be copied is logged and passed over.
KVT_CORE_API void CopyItem(KM_ItemMap& source, KM_ItemMap& destination);
// Hands every backed-up module property of the source to the destination.
KVT_CORE_API void CopyModuleProperties(KM_Module* source, KM_Module* destination);
// The module's first transfer list (ascending item ID) for the target and class.
KVT_CORE_API bool FindTransferList(KM_Module* module, KS_TransferIF* target,
                                   std::uint32_t transferClass, KM_TransferList** list);

} // namespace KM_ModuleMethods
