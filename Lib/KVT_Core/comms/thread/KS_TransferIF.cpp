/*
 * Gives the default answers for targets that do not override them: no power cycle, no scan, unread
 * blocks ignored, every module type accepted.
 */
#include "comms/thread/KS_TransferIF.h"

bool KS_TransferIF::PowerCycle(bool /*fast*/) {
    return false;
}

bool KS_TransferIF::AddModuleToScan(std::uint16_t /*moduleId*/, MOD_INFO /*info*/) {
    return false;
}

void KS_TransferIF::BlockLeftUnread(std::uint16_t /*moduleId*/, std::uint16_t /*block*/,
                                    std::uint16_t /*subBlock*/) {}

bool KS_TransferIF::GetSelectedModuleCompatibleTypes(RANGE_LIST& types) {
    // Drops whatever ranges the caller's list held before.
    types = RANGE_LIST{};
    AddToRangeList(&types, RANGE_PAIR{kTypeAll, kTypeAll});
    return true;
}
