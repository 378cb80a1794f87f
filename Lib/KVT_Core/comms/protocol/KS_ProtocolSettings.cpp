/*
 * Builds the first record of a found module; the words after the version need filling with 0xFFFF
 * because MOD_INFO's own default for them is 0.
 */
#include "comms/protocol/KS_ProtocolSettings.h"

#include "services/mdb/KD_Iterator.h"

MOD_INFO MakeProtocolModInfo(std::uint16_t version) {
    MOD_INFO info;
    info.versions[0] = version;
    for (int word = 1; word < kVersionDescriptorWords; ++word) {
        info.versions[word] = 0xFFFF;
    }
    info.type = kModuleTypeUnknown;
    info.compatibleTypes = RANGE_LIST{};
    AddToRangeList(&info.compatibleTypes, RANGE_PAIR{kTypeAll, kTypeAll});
    return info;
}
