#include "model/segments/KM_SpecialHandler.h"

#include "model/segments/KM_Segment.h"

KM_KeyConfigHandler::KM_KeyConfigHandler() {
    SetItemType(ITEM_TYPE_KEY_CONFIG_HANDLER);
}

KM_EventLogHandler::KM_EventLogHandler() {
    SetItemType(ITEM_TYPE_EVENT_LOG_HANDLER);
}

KM_TQRunTimeLogHandler::KM_TQRunTimeLogHandler() {
    SetItemType(ITEM_TYPE_EVENT_LOG_HANDLER);
}

KM_PellixMultiSegHandler::KM_PellixMultiSegHandler() {
    SetItemType(ITEM_TYPE_STD_HANDLER);
}

KM_StringHandler::KM_StringHandler() {
    SetItemType(ITEM_TYPE_STRING_HANDLER);
}

bool KM_StringHandler::InitSegment(KM_Segment& segment) {
    return StandardInit(segment);
}

bool KM_StringHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                std::uint32_t available, std::uint32_t& consumed) {
    return FixedRead(segment, input, available, consumed);
}

bool KM_StringHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                      const KM_Segment& /*source*/) {
    return true;
}

bool KM_StringHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                   const KM_Segment& /*source*/) {
    return false;
}

bool KM_StartsEmptyHandlerABC::InitSegment(KM_Segment& segment) {
    return SizeTo(segment, 0);
}

bool KM_StartsEmptyHandlerABC::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                        std::uint32_t available, std::uint32_t& consumed) {
    return VariableRead(segment, input, available, consumed);
}

bool KM_StartsEmptyHandlerABC::CopySegment(KM_Segment& /*destination*/,
                                           std::uint32_t /*reserved*/,
                                           const KM_Segment& /*source*/) {
    return true;
}

KM_FilenameHandler::KM_FilenameHandler() {
    SetItemType(ITEM_TYPE_FILENAME_HANDLER);
}

bool KM_FilenameHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                        const KM_Segment& /*source*/) {
    return true;
}

KM_BackupHandler::KM_BackupHandler() {
    SetItemType(ITEM_TYPE_BACKUP_HANDLER);
}

bool KM_BackupHandler::CanCopySegment(KM_Segment& destination, std::uint32_t /*reserved*/,
                                      const KM_Segment& source) {
    return Fits(destination, source);
}
