// The target a program is written to or read from, block by block: a saved program file or the
// controller behind the comms thread. Neither the program layer nor the data model knows which.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"
#include "services/KS_RangeList.h"
#include "services/mdb/KD_Iterator.h"

#include <cstdint>
#include <string>

// What a block hands to the target with each of its sub-blocks.
struct BLOCK_INFO {
    std::string WriteCmd;
    std::string ReadCmd;
    std::uint16_t FormatType = 0;
};

// A block's switches in its transfer list, passed to the target unchanged.
struct TRANSFER_ENTRY {
    bool InCase = true;    // takes part when reading
    bool OutCase = true;   // takes part when writing
    bool Critical = false; // a failure stops the whole list
    bool Verify = false;   // the target reads a written block back
    bool NoCache = false;  // the target keeps no copy of the block
};

class KVT_CORE_API KS_TransferIF {
public:
    // Values that StartTransfer takes; any other value is an invalid direction.
    enum Direction : std::int32_t { eOutput = 1, eInput = 2, eInputPreload = 3 };

    // "Controller" or "File"; transfer lists compare it with their device.
    virtual void GetName(std::string& name) = 0;
    // False when the target cannot take part now; the caller then abandons its operation.
    virtual bool StartTransfer(std::int32_t direction) = 0;
    virtual bool EndTransfer() = 0;
    // Power-cycles the system after a write. A target without one answers false.
    virtual bool PowerCycle(bool fast);
    virtual std::int32_t GetDirection() = 0;
    virtual bool GetMasterModule(std::uint16_t& moduleId) = 0;
    // Makes the module the one the block operations address; version 0xFFFF takes any version,
    // null types any type.
    virtual bool SelectModule(std::uint16_t moduleId, std::uint16_t version, std::int32_t direction,
                              const RANGE_LIST* compatibleTypes) = 0;
    virtual bool DeselectModule(std::uint16_t moduleId) = 0;
    // Asks the target to look for the module on the link. A target without a link answers false.
    virtual bool AddModuleToScan(std::uint16_t moduleId, MOD_INFO info);
    virtual bool GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) = 0;
    // By default the selected module accepts every type: the single range 0x00FF-0x00FF.
    virtual bool GetSelectedModuleCompatibleTypes(RANGE_LIST& types);
    virtual bool
    GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) = 0;
    virtual bool
    SetSelectedModuleVerDescriptor(const std::uint16_t descriptor[kVersionDescriptorWords]) = 0;
    // Hands one framed sub-block of the selected module to the target.
    virtual bool OutputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                             const TRANSFER_ENTRY& entry, const std::uint8_t* data,
                             std::uint32_t length) = 0;
    // Copies one framed sub-block of the selected module into the buffer; length is what was
    // copied.
    virtual bool InputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                            const TRANSFER_ENTRY& entry, std::uint8_t* buffer,
                            std::uint32_t bufferSize, std::uint32_t& length) = 0;
    // Announces a block that will be input (length at most 0xFFFF), so the target may fetch it
    // ahead.
    virtual void ScheduleInputBlock(std::uint16_t block, std::uint16_t subBlock,
                                    const BLOCK_INFO& info, const TRANSFER_ENTRY& entry,
                                    std::uint32_t length) = 0;
    virtual bool MarkMasterModule(std::uint16_t moduleId) = 0;
    // The target holds, or will hold, the block for input.
    virtual bool BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                                    std::uint16_t subBlock) = 0;
    // An input left the sub-block's data to nothing: the target did not hold it and no copy
    // (the master's system backup) filled it. A target that keeps the blocks a transfer left
    // not in sync adds it to them; by default nothing is kept.
    virtual void BlockLeftUnread(std::uint16_t moduleId, std::uint16_t block,
                                 std::uint16_t subBlock);
    virtual void Abort() = 0;

protected:
    KS_TransferIF() = default;
    KS_TransferIF(const KS_TransferIF&) = default;
    KS_TransferIF& operator=(const KS_TransferIF&) = default;
    // Targets are never deleted through the interface.
    ~KS_TransferIF() = default;
};
