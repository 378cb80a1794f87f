// The module-definition schema: the constant tag table of the typed XML tree that every module
// definition file is read with, and the offsets of the values its readers take from data blocks.
#pragma once

#include "KVT_Export.h"
#include "services/xml/TagTree.h"

#include <cstdint>

// The 44 rows of the schema in their fixed order, ending with an empty-name row. A tree gets
// them after the file-information rows.
KVT_CORE_API const TAG_TYPE_T* GetModuleDefinitionTypeTable();

// Rows of the schema, before its end row.
inline constexpr uint32_t kModuleDefinitionTagCount = 44;

// Data sizes of the records that the definition itself reads whole.
inline constexpr uint16_t kModuleDefinitionHeaderSize = 392;
inline constexpr uint16_t kVersionNameSize = 112;
inline constexpr uint16_t kTypeNameRecSize = 48;
inline constexpr uint16_t kCommsProtocolRecSize = 60;

// Well-known group identifiers.
inline constexpr const char kModulePropertiesId[] = "ModuleProperties";

// Where the values lie that readers take straight from a data block.
namespace KD_ModuleDefinitionLayout {
inline constexpr uint16_t kHeaderModId = 128;           // ModuleDefinition.ModID, u16
inline constexpr uint16_t kHeaderStr = 132;             // ModuleDefinition.Str, u32
inline constexpr uint16_t kHeaderDefStr = 136;          // ModuleDefinition.DefStr, 128 bytes
inline constexpr uint16_t kHeaderDatabaseVersion = 264; // ModuleDefinition.DatabaseVersion
inline constexpr uint16_t kVersionPrimaryVer = 0;       // VersionName.PrimaryVer, u16
inline constexpr uint16_t kVersionAcceptsVer = 66;      // VersionName.AcceptsVer, range list
inline constexpr uint16_t kVersionStr = 104;            // VersionName.Str, u32
inline constexpr uint16_t kVersionInfoStr = 108;        // VersionName.InfoStr, u32
inline constexpr uint16_t kTypeLookupValue = 38;        // TypeNameRec.LookupValue, u16
inline constexpr uint16_t kTypeTypeNum = 40;            // TypeNameRec.TypeNum, u16
inline constexpr uint16_t kTypeInfoStr = 44;            // TypeNameRec.InfoStr, u32
inline constexpr uint16_t kItemStr = 64;                // Item.Str, u32
inline constexpr uint16_t kTextSize = 128;              // a 128-byte text field
inline constexpr uint16_t kVersionedVerSel = 0;         // every versioned record: VerSel, u16
inline constexpr uint16_t kVersionedVer = 2;            // every versioned record: Ver, range list
inline constexpr uint16_t kCommsBaudRate = 40;          // CommsProtocolRec.BaudRate, u32
inline constexpr uint16_t kCommsParity = 44;            // CommsProtocolRec.Parity, u16
inline constexpr uint16_t kCommsStopBits = 46;          // CommsProtocolRec.StopBits, u16
inline constexpr uint16_t kCommsByteSize = 48;          // CommsProtocolRec.ByteSize, u16
inline constexpr uint16_t kCommsProtocol = 50;          // CommsProtocolRec.Protocol, u16
inline constexpr uint16_t kCommsTXSetTopBit = 52;       // CommsProtocolRec.TXSetTopBit, u16
inline constexpr uint16_t kCommsRXClearTopBit = 54;     // CommsProtocolRec.RXClearTopBit, u16
inline constexpr uint16_t kCommsTryLogon = 56;          // CommsProtocolRec.TryLogon, u16
} // namespace KD_ModuleDefinitionLayout
