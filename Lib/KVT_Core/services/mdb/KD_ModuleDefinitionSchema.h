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

// The data blocks of the records the module builder reads: each record's size and where each of
// its attributes lies. The schema's tables place the attributes with these.

// "ModulePropertyWordsRec".
namespace ModulePropertyWordsRec {
inline constexpr uint16_t kSize = 86;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kIsBackedUp = 76;
inline constexpr uint16_t kHasSystemBackup = 78;
inline constexpr uint16_t kHasFileNameData = 80;
inline constexpr uint16_t kProperty = 74;
inline constexpr uint16_t kAllowExtendedCache = 84;
} // namespace ModulePropertyWordsRec

// "PublicTargetRec".
namespace PublicTargetRec {
inline constexpr uint16_t kSize = 266;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kPublicID = 74;
inline constexpr uint16_t kTarget = 202;
} // namespace PublicTargetRec

// "PublicLinkRec".
namespace PublicLinkRec {
inline constexpr uint16_t kSize = 204;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kModuleID = 74;
inline constexpr uint16_t kPublicID = 76;
} // namespace PublicLinkRec

// "TransferListRec".
namespace TransferListRec {
inline constexpr uint16_t kSize = 168;
inline constexpr uint16_t kDevice = 38;
inline constexpr uint16_t kTransferClass = 166;
} // namespace TransferListRec

// "SegmentHandlerRec".
namespace SegmentHandlerRec {
inline constexpr uint16_t kSize = 48;
inline constexpr uint16_t kHandlerType = 38;
inline constexpr uint16_t kVariant = 40;
inline constexpr uint16_t kOptions = 42;
inline constexpr uint16_t kEntries = 44;
inline constexpr uint16_t kUser = 46;
} // namespace SegmentHandlerRec

// "SegmentRec".
namespace SegmentRec {
inline constexpr uint16_t kSize = 106;
inline constexpr uint16_t kMaxSize = 38;
inline constexpr uint16_t kHandler = 40;
inline constexpr uint16_t kCanDefault = 104;
} // namespace SegmentRec

// "CopySetRec".
namespace CopySetRec {
inline constexpr uint16_t kSize = 84;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kStrID = 76;
inline constexpr uint16_t kEdit = 80;
} // namespace CopySetRec

// "TableRec".
namespace TableRec {
inline constexpr uint16_t kSize = 114;
inline constexpr uint16_t kSeg = 38;
inline constexpr uint16_t kBaseAddr = 102;
inline constexpr uint16_t kMaxRows = 104;
inline constexpr uint16_t kRowAddrInc = 106;
inline constexpr uint16_t kVariant = 108;
inline constexpr uint16_t kOptions = 110;
inline constexpr uint16_t kUser = 112;
} // namespace TableRec

// "DisplayGroupRec".
namespace DisplayGroupRec {
inline constexpr uint16_t kSize = 152;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kView = 74;
inline constexpr uint16_t kEdit = 76;
inline constexpr uint16_t kStrID = 80;
inline constexpr uint16_t kIconRef = 84;
inline constexpr uint16_t kHasHeaderRow = 148;
inline constexpr uint16_t kHasHeaderColumn = 150;
} // namespace DisplayGroupRec

// "IconRec".
namespace IconRec {
inline constexpr uint16_t kSize = 84;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kView = 74;
inline constexpr uint16_t kEdit = 76;
inline constexpr uint16_t kIconStr = 80;
} // namespace IconRec

// "MacroParam".
namespace MacroParam {
inline constexpr uint16_t kSize = 276;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kView = 74;
inline constexpr uint16_t kEdit = 76;
inline constexpr uint16_t kParamRef1 = 84;
inline constexpr uint16_t kParamRef2 = 148;
inline constexpr uint16_t kParamRef3 = 212;
inline constexpr uint16_t kErrorValue = 80;
} // namespace MacroParam

// "MacroVal".
namespace MacroVal {
inline constexpr uint16_t kSize = 40;
inline constexpr uint16_t kValue = 0;
inline constexpr uint16_t kParamRead1 = 4;
inline constexpr uint16_t kParamRead2 = 12;
inline constexpr uint16_t kParamRead3 = 20;
inline constexpr uint16_t kParamWrite1 = 28;
inline constexpr uint16_t kParamWrite2 = 32;
inline constexpr uint16_t kParamWrite3 = 36;
} // namespace MacroVal

// "Loc".
namespace Loc {
inline constexpr uint16_t kSize = 112;
inline constexpr uint16_t kSeg = 38;
inline constexpr uint16_t kAddr = 102;
inline constexpr uint16_t kBitPos = 104;
inline constexpr uint16_t kBitWidth = 106;
inline constexpr uint16_t kDefault = 108;
} // namespace Loc

// "Use".
namespace Use {
inline constexpr uint16_t kSize = 88;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kView = 74;
inline constexpr uint16_t kEdit = 76;
inline constexpr uint16_t kAbsMin = 80;
inline constexpr uint16_t kAbsMax = 84;
} // namespace Use

// "TypeConv" and "VerConv".
namespace Conv {
inline constexpr uint16_t kSize = 104;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kEntryRules = 74;
inline constexpr uint16_t kEntryRange = 80;
inline constexpr uint16_t kEntryValue = 76;
inline constexpr uint16_t kExitRules = 88;
inline constexpr uint16_t kExitRange = 96;
inline constexpr uint16_t kExitValue = 92;
} // namespace Conv

// "DataLoc".
namespace DataLoc {
inline constexpr uint16_t kSize = 106;
inline constexpr uint16_t kSeg = 38;
inline constexpr uint16_t kAddr = 102;
inline constexpr uint16_t kNumBytes = 104;
} // namespace DataLoc

// "DataUse".
namespace DataUse {
inline constexpr uint16_t kSize = 78;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kView = 74;
inline constexpr uint16_t kEdit = 76;
} // namespace DataUse

// "MinLimit" and "MaxLimit".
namespace Limit {
inline constexpr uint16_t kSize = 160;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kRef = 74;
inline constexpr uint16_t kScale = 144;
inline constexpr uint16_t kOffset = 152;
} // namespace Limit

// "AnaDisp".
namespace AnaDisp {
inline constexpr uint16_t kSize = 584;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kRef = 74;
inline constexpr uint16_t kShowIf = 138;
inline constexpr uint16_t kOverMax = 266;
inline constexpr uint16_t kUnderMin = 394;
inline constexpr uint16_t kEditStyle = 522;
inline constexpr uint16_t kRollOver = 524;
inline constexpr uint16_t kNameStr = 528;
inline constexpr uint16_t kInfoStr = 532;
inline constexpr uint16_t kOffset = 536;
inline constexpr uint16_t kScale = 544;
inline constexpr uint16_t kDisplayOffset = 552;
inline constexpr uint16_t kPrec = 560;
inline constexpr uint16_t kStep = 568;
inline constexpr uint16_t kJustify = 576;
inline constexpr uint16_t kUnitsStr = 580;
} // namespace AnaDisp

// "OptDisp".
namespace OptDisp {
inline constexpr uint16_t kSize = 412;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kRef = 74;
inline constexpr uint16_t kShowIf = 138;
inline constexpr uint16_t kNameStr = 396;
inline constexpr uint16_t kInfoStr = 400;
inline constexpr uint16_t kUnitsStr = 404;
inline constexpr uint16_t kDefault = 266;
inline constexpr uint16_t kDefaultStr = 408;
} // namespace OptDisp

// "StrDisp".
namespace StrDisp {
inline constexpr uint16_t kSize = 292;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kRef = 74;
inline constexpr uint16_t kShowIf = 138;
inline constexpr uint16_t kNameStr = 268;
inline constexpr uint16_t kInfoStr = 272;
inline constexpr uint16_t kIsFixedLength = 276;
inline constexpr uint16_t kSetMSBonLastChar = 278;
inline constexpr uint16_t kIsNullTerminated = 280;
inline constexpr uint16_t kPaddingChar = 284;
inline constexpr uint16_t kEncoding = 288;
} // namespace StrDisp

// "TxtDisp".
namespace TxtDisp {
inline constexpr uint16_t kSize = 356;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kShowIf = 88;
inline constexpr uint16_t kStr = 76;
inline constexpr uint16_t kInfoStr = 80;
inline constexpr uint16_t kUnitsStr = 84;
inline constexpr uint16_t kDefStr = 216;
inline constexpr uint16_t kView = 352;
} // namespace TxtDisp

// "RefDisp".
namespace RefDisp {
inline constexpr uint16_t kSize = 138;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kRef = 74;
} // namespace RefDisp

// "DisplayRow".
namespace DisplayRow {
inline constexpr uint16_t kSize = 148;
inline constexpr uint16_t kType = 38;
inline constexpr uint16_t kConditionRef = 74;
inline constexpr uint16_t kView = 138;
inline constexpr uint16_t kViewFilter = 140;
inline constexpr uint16_t kEdit = 142;
inline constexpr uint16_t kInfoStr = 144;
} // namespace DisplayRow

// "Transfer".
namespace Transfer {
inline constexpr uint16_t kSize = 74;
inline constexpr uint16_t kBlockRef = 0;
inline constexpr uint16_t kInCase = 64;
inline constexpr uint16_t kOutCase = 66;
inline constexpr uint16_t kCritical = 68;
inline constexpr uint16_t kVerify = 70;
inline constexpr uint16_t kNoCache = 72;
} // namespace Transfer

// "Ref".
namespace Ref {
inline constexpr uint16_t kSize = 64;
inline constexpr uint16_t kId = 0;
} // namespace Ref

// "Opt".
namespace Opt {
inline constexpr uint16_t kSize = 140;
inline constexpr uint16_t kStr = 0;
inline constexpr uint16_t kInfoStr = 4;
inline constexpr uint16_t kDefault = 8;
inline constexpr uint16_t kValue = 136;
} // namespace Opt

// "TransferCmd".
namespace TransferCmd {
inline constexpr uint16_t kSize = 268;
inline constexpr uint16_t kBlock = 0;
inline constexpr uint16_t kSubBlock = 2;
inline constexpr uint16_t kLastSubBlock = 4;
inline constexpr uint16_t kLength = 6;
inline constexpr uint16_t kReadCmd = 8;
inline constexpr uint16_t kWriteCmd = 136;
inline constexpr uint16_t kCommsOptions = 264;
inline constexpr uint16_t kIncludeInExtendedCache = 266;
} // namespace TransferCmd

// "TransferFraming" and "BlockFraming".
namespace Framing {
inline constexpr uint16_t kSize = 30;
inline constexpr uint16_t kHasLEN = 0;
inline constexpr uint16_t kByteLEN = 2;
inline constexpr uint16_t kChecksumInLEN = 4;
inline constexpr uint16_t kHasDFVN = 6;
inline constexpr uint16_t kHasPRN = 8;
inline constexpr uint16_t kHasCHK = 10;
inline constexpr uint16_t kLengthInCHK = 14;
inline constexpr uint16_t kCRCTypeCHK = 16;
inline constexpr uint16_t kFFFFCompareCHK = 18;
inline constexpr uint16_t kHasTransferLength = 20;
inline constexpr uint16_t kLengthInLEN = 22;
inline constexpr uint16_t kCMDInChkSum = 12;
inline constexpr uint16_t kSubBlockInChkSum = 24;
inline constexpr uint16_t kDataInWords = 26;
inline constexpr uint16_t kCritical = 28;
} // namespace Framing

// "Column".
namespace Column {
inline constexpr uint16_t kSize = 6;
inline constexpr uint16_t kAddr = 0;
inline constexpr uint16_t kBitPos = 2;
inline constexpr uint16_t kBitWidth = 4;
} // namespace Column
} // namespace KD_ModuleDefinitionLayout
