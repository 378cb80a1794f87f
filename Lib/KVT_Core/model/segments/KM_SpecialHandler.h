// The segment handlers whose records name a special kind: key configuration, event and run-time
// logs, chunked segments, strings, file names and backups. Each moves its segment's bytes with
// its family's shared behaviours; what they do beyond that lives in their own overrides.
#pragma once

#include "KVT_Export.h"
#include "model/segments/KM_SegmentHandler.h"

#include <cstdint>

// The key-configuration segment, whose table sizes other items of the module.
class KVT_CORE_API KM_KeyConfigHandler : public KM_StdHandler {
public:
    KM_KeyConfigHandler();
};

// The controller's event ring.
class KVT_CORE_API KM_EventLogHandler : public KM_StdHandler {
public:
    KM_EventLogHandler();
};

// The TQ controller's run-time counter; its item type is the event log's.
class KVT_CORE_API KM_TQRunTimeLogHandler : public KM_StdHandler {
public:
    KM_TQRunTimeLogHandler();
};

// A segment sent in chunks; its item type is the standard handler's.
class KVT_CORE_API KM_PellixMultiSegHandler : public KM_StdHandler {
public:
    KM_PellixMultiSegHandler();
};

// A text of fixed size; copied from no other segment.
class KVT_CORE_API KM_StringHandler : public KM_SegmentHandlerABC {
public:
    KM_StringHandler();
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// Variable-length records that start empty and take what a block brings; copying into them
// copies nothing.
class KVT_CORE_API KM_StartsEmptyHandlerABC : public KM_VariableLengthHandlerABC {
public:
    bool InitSegment(KM_Segment& segment) override;
    bool ReadData(KM_Segment& segment, const std::uint8_t* input, std::uint32_t available,
                  std::uint32_t& consumed) override;
    bool CopySegment(KM_Segment& destination, std::uint32_t reserved,
                     const KM_Segment& source) override;
};

// The file-name record of a saved program.
class KVT_CORE_API KM_FilenameHandler : public KM_StartsEmptyHandlerABC {
public:
    KM_FilenameHandler();
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
};

// The system backup of another module's data.
class KVT_CORE_API KM_BackupHandler : public KM_StartsEmptyHandlerABC {
public:
    KM_BackupHandler();
    bool CanCopySegment(KM_Segment& destination, std::uint32_t reserved,
                        const KM_Segment& source) override;
};
