// The communication settings of a module type as its definition stores them, the protocol
// families, and the record of one module found on the link with the tables made of it.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ModuleInfo.h"
#include "services/KS_RangeList.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

// Protocol families as the Protocol field holds them.
enum ProtocolFamily : std::uint16_t {
    eProtocolQV = 0,
    eProtocolHY = 1,
    eProtocolVJ = 2,
    eProtocolKV = 3,
    eProtocolTQ = 4,
    eProtocolNP1 = 5,
    eProtocolNP2 = 6,
    eProtocolNP3 = 7,
    eProtocolNP4 = 8,
    eProtocolNP5 = 9,
    eProtocolSIM1 = 10,
    eProtocolSIM2 = 11,
    eProtocolSIM3 = 12,
    eProtocolSIM4 = 13,
    eProtocolSIM5 = 14,
};

// Values of the Parity and StopBits fields.
enum CommsParity : std::uint16_t {
    eParityNone = 0,
    eParityOdd = 1,
    eParityEven = 2,
    eParityMark = 3,
    eParitySpace = 4
};
enum CommsStopBits : std::uint16_t { eStopBitsOne = 0, eStopBitsOneAndHalf = 1, eStopBitsTwo = 2 };

// The QV operations that check the family take KV as QV.
inline bool IsQVFamily(std::uint16_t family) {
    return family == eProtocolQV || family == eProtocolKV;
}

#pragma pack(push, 1)

// The data block of a CommsProtocolRec, copied from the definition unchanged.
struct COMMS_PROTOCOL_DATA {
    std::uint16_t VerSel = 0;
    RANGE_LIST Ver;
    std::uint8_t reserved1[2] = {};
    std::uint32_t BaudRate = 0;
    std::uint16_t Parity = 0;
    std::uint16_t StopBits = 0;
    std::uint16_t ByteSize = 0;
    std::uint16_t Protocol = 0;
    std::uint16_t TXSetTopBit = 0;
    std::uint16_t RXClearTopBit = 0;
    std::uint16_t TryLogon = 0;
    std::uint8_t reserved2[2] = {};
};

#pragma pack(pop)

static_assert(std::is_standard_layout_v<COMMS_PROTOCOL_DATA> &&
              std::is_trivially_copyable_v<COMMS_PROTOCOL_DATA>);
static_assert(sizeof(COMMS_PROTOCOL_DATA) == kCommsProtocolRecSize);
static_assert(offsetof(COMMS_PROTOCOL_DATA, VerSel) == KD_ModuleDefinitionLayout::kVersionedVerSel);
static_assert(offsetof(COMMS_PROTOCOL_DATA, Ver) == KD_ModuleDefinitionLayout::kVersionedVer);
static_assert(offsetof(COMMS_PROTOCOL_DATA, BaudRate) == KD_ModuleDefinitionLayout::kCommsBaudRate);
static_assert(offsetof(COMMS_PROTOCOL_DATA, Parity) == KD_ModuleDefinitionLayout::kCommsParity);
static_assert(offsetof(COMMS_PROTOCOL_DATA, StopBits) == KD_ModuleDefinitionLayout::kCommsStopBits);
static_assert(offsetof(COMMS_PROTOCOL_DATA, ByteSize) == KD_ModuleDefinitionLayout::kCommsByteSize);
static_assert(offsetof(COMMS_PROTOCOL_DATA, Protocol) == KD_ModuleDefinitionLayout::kCommsProtocol);
static_assert(offsetof(COMMS_PROTOCOL_DATA, TXSetTopBit) ==
              KD_ModuleDefinitionLayout::kCommsTXSetTopBit);
static_assert(offsetof(COMMS_PROTOCOL_DATA, RXClearTopBit) ==
              KD_ModuleDefinitionLayout::kCommsRXClearTopBit);
static_assert(offsetof(COMMS_PROTOCOL_DATA, TryLogon) == KD_ModuleDefinitionLayout::kCommsTryLogon);

// Type of a module whose type is not known yet.
inline constexpr std::uint16_t kModuleTypeUnknown = 254;

// A module as a protocol first records it: the version learned at log-on followed by seven
// 0xFFFF, type not yet known, compatible with every type.
KVT_CORE_API MOD_INFO MakeProtocolModInfo(std::uint16_t version);
