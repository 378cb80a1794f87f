#include "services/mdb/KD_ModuleDefinitionSchema.h"

namespace {

// Value types of the schema beyond the built-in ones.

const TAG_ENUM_T kTypeNames[] = {{"Unknown", 253}, {"Null", 254}, {"All", 255}, {"", 0}};
const TAG_VALTYPE_T kTypes = {TAG_KIND_U16, 1, 8, 10, kTypeNames, 0};
const TAG_VALTYPE_T kTypeNum = {TAG_KIND_U16, 0, 0, 10, kTypeNames, 0};

const TAG_ENUM_T kBool3Names[] = {{"false", 0}, {"False", 0}, {"FALSE", 0},    {"true", 1},
                                  {"True", 1},  {"TRUE", 1},  {"0xFC_Len", 2}, {"", 0}};
const TAG_VALTYPE_T kBool3 = {TAG_KIND_U16, 0, 0, 0, kBool3Names, 0};

const TAG_ENUM_T kAccessNames[] = {{"D", 1},   {"M", 2},   {"N", 4},  {"S", 8},
                                   {"O", 16},  {"P", 32},  {"E", 64}, {"L", 128},
                                   {"F", 256}, {"G", 512}, {"", 0}};
const TAG_VALTYPE_T kAccess = {TAG_KIND_U16, 0, 0, 0, kAccessNames, 1};

const TAG_ENUM_T kRulesNames[] = {{"D", 1}, {"R", 2}, {"U", 4}, {"", 0}};
const TAG_VALTYPE_T kRules = {TAG_KIND_U16, 0, 0, 0, kRulesNames, 1};

const TAG_ENUM_T kPropertyNames[] = {
    {"NullProperty", 0}, {"IsMaster", 1}, {"BusRoot", 2}, {"BusProgrammable", 3}, {"", 0}};
const TAG_VALTYPE_T kProperty = {TAG_KIND_U16, 0, 0, 10, kPropertyNames, 0};

const TAG_ENUM_T kClassNames[] = {
    {"Info", 1}, {"PreInfo", 2}, {"Background", 3}, {"Prog", 4}, {"TPN", 5}, {"Diag", 6}, {"", 0}};
const TAG_VALTYPE_T kClass = {TAG_KIND_U16, 0, 0, 0, kClassNames, 0};

const TAG_ENUM_T kParityNames[] = {{"None", 0}, {"Odd", 1},   {"Even", 2},
                                   {"Mark", 3}, {"Space", 4}, {"", 0}};
const TAG_VALTYPE_T kParity = {TAG_KIND_U16, 0, 0, 0, kParityNames, 0};

const TAG_ENUM_T kStopBitsNames[] = {{"1", 0}, {"1.5", 1}, {"2", 2}, {"", 0}};
const TAG_VALTYPE_T kStopBits = {TAG_KIND_U16, 0, 0, 0, kStopBitsNames, 0};

// In this order: the writer prints the first name that has the value.
const TAG_ENUM_T kProtocolNames[] = {{"QV", 0},    {"KV", 3},    {"VJ", 2},    {"HY", 1},
                                     {"TQ", 4},    {"NP1", 5},   {"NP2", 6},   {"NP3", 7},
                                     {"NP4", 8},   {"NP5", 9},   {"SIM1", 10}, {"SIM2", 11},
                                     {"SIM3", 12}, {"SIM4", 13}, {"SIM5", 14}, {"", 0}};
const TAG_VALTYPE_T kProtocol = {TAG_KIND_U16, 0, 0, 0, kProtocolNames, 0};

const TAG_ENUM_T kHandlerNames[] = {{"NullType", 0},          {"StandardType", 1},
                                    {"StdVariableType", 11},  {"StringType", 13},
                                    {"AdjustType", 2},        {"HeaderType", 3},
                                    {"FilenameType", 7},      {"ProgramPropertiesType", 8},
                                    {"BackupType", 9},        {"KeyConfigType", 10},
                                    {"PellixSegType", 12},    {"EventLogType", 14},
                                    {"TQRunTimeLogType", 15}, {"", 0}};
const TAG_VALTYPE_T kHandler = {TAG_KIND_U16, 0, 0, 10, kHandlerNames, 0};

const TAG_ENUM_T kJustifyNames[] = {{"L", 0}, {"C", 1}, {"R", 2}, {"", 0}};
const TAG_VALTYPE_T kJustify = {TAG_KIND_U16, 0, 0, 0, kJustifyNames, 0};

const TAG_ENUM_T kEncodingNames[] = {{"ASCII-7", 0}, {"Hex", 1}, {"", 0}};
const TAG_VALTYPE_T kEncoding = {TAG_KIND_U16, 0, 0, 0, kEncodingNames, 0};

// Short names for the built-in types, as the schema's tables read.
const TAG_VALTYPE_T* const kId = &TagValType_Identifier;
const TAG_VALTYPE_T* const kT64 = &TagValType_Text64;
const TAG_VALTYPE_T* const kT128 = &TagValType_Text128;
const TAG_VALTYPE_T* const kDbl = &TagValType_Double;
const TAG_VALTYPE_T* const kU16 = &TagValType_U16Dec;
const TAG_VALTYPE_T* const kU32 = &TagValType_U32Dec;
const TAG_VALTYPE_T* const kH16 = &TagValType_U16Hex;
const TAG_VALTYPE_T* const kPair32 = &TagValType_U32DecPair;
const TAG_VALTYPE_T* const kVers = &TagValType_U16DecRangeList;
const TAG_VALTYPE_T* const kBool = &TagValType_Boolean;

constexpr const char* kRequired = nullptr;

// One attribute a line, as the schema's tables read.
// clang-format off
#define KD_END_OF_ATTRIBS {"", nullptr, nullptr, 0}
// Every versioned record starts with these two.
#define KD_VERSIONED                                                                           \
    {"VerSel", kU16, "0", KD_ModuleDefinitionLayout::kVersionedVerSel},                        \
        {"Ver", kVers, kRequired, KD_ModuleDefinitionLayout::kVersionedVer}

const TAG_ATTRIB_T kModuleDefinition[] = {
    {"xmlns", kT128, "", 0},
    {"ModID", kH16, kRequired, 128},
    {"Str", kU32, kRequired, 132},
    {"DefStr", kT128, "", 136},
    {"DatabaseVersion", kT128, "", 264},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kVersionName[] = {
    {"PrimaryVer", kU16, kRequired, 0},
    {"Id", kId, kRequired, 2},
    {"AcceptsVer", kVers, kRequired, 66},
    {"Str", kU32, kRequired, 104},
    {"InfoStr", kU32, "0", 108},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kSection[] = {{"Id", kId, kRequired, 0}, KD_END_OF_ATTRIBS};

// Item, ItemParam and ItemDataParam.
const TAG_ATTRIB_T kItem[] = {{"Id", kId, kRequired, 0}, {"Str", kU32, "0", 64}, KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTypeNameRec[] = {
    KD_VERSIONED,
    {"LookupValue", kU16, kRequired, 38},
    {"TypeNum", &kTypeNum, kRequired, 40},
    {"InfoStr", kU32, "0", 44},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kModulePropertyWordsRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"IsBackedUp", kBool, "false", 76},
    {"HasSystemBackup", kBool, "false", 78},
    {"HasFileNameData", kBool, "false", 80},
    {"Property", &kProperty, kRequired, 74},
    {"AllowExtendedCache", kBool, "true", 84},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kPublicTargetRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"PublicID", kT128, kRequired, 74},
    {"Target", kT64, kRequired, 202},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kPublicLinkRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"ModuleID", kH16, kRequired, 74},
    {"PublicID", kT128, kRequired, 76},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTransferListRec[] = {
    KD_VERSIONED,
    {"Device", kT128, kRequired, 38},
    {"TransferClass", &kClass, kRequired, 166},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kBlockRec[] = {KD_VERSIONED, KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kCommsProtocolRec[] = {
    KD_VERSIONED,
    {"BaudRate", kU32, "9600", KD_ModuleDefinitionLayout::kCommsBaudRate},
    {"Parity", &kParity, "None", KD_ModuleDefinitionLayout::kCommsParity},
    {"StopBits", &kStopBits, "1", KD_ModuleDefinitionLayout::kCommsStopBits},
    {"ByteSize", kU16, "8", KD_ModuleDefinitionLayout::kCommsByteSize},
    {"Protocol", &kProtocol, "QV", KD_ModuleDefinitionLayout::kCommsProtocol},
    {"TXSetTopBit", kBool, "true", KD_ModuleDefinitionLayout::kCommsTXSetTopBit},
    {"RXClearTopBit", kBool, "true", KD_ModuleDefinitionLayout::kCommsRXClearTopBit},
    {"TryLogon", kBool, "true", KD_ModuleDefinitionLayout::kCommsTryLogon},
    KD_END_OF_ATTRIBS};

// Init and Exit name the field of EnterWrite and come before it, so the stored script is always
// that of EnterWrite.
const TAG_ATTRIB_T kCommsScripts[] = {
    {"Init", kT128, "", 0},
    {"Exit", kT128, "", 0},
    {"EnterWrite", kT128, kRequired, 0},
    {"LeaveWrite", kT128, kRequired, 128},
    {"EnterRead", kT128, "", 256},
    {"LeaveRead", kT128, "", 384},
    {"OtherModule", kT128, "", 1408},
    {"Logon", kT128, kRequired, 512},
    {"GetLogonStr", kT128, kRequired, 768},
    {"Logoff", kT128, kRequired, 896},
    {"TestLogoff", kT128, kRequired, 1024},
    {"TestLogon", kT128, kRequired, 1152},
    {"ResetComs", kT128, kRequired, 640},
    {"EraseEvents", kT128, kRequired, 1280},
    {"GoToMaster", kT128, "", 1536},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kSegmentHandlerRec[] = {
    KD_VERSIONED,
    {"HandlerType", &kHandler, kRequired, 38},
    {"Variant", kU16, kRequired, 40},
    {"Options", kU16, kRequired, 42},
    {"Entries", kU16, kRequired, 44},
    {"User", kU16, kRequired, 46},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kSegmentRec[] = {
    KD_VERSIONED,
    {"MaxSize", kU16, kRequired, 38},
    {"Handler", kT64, kRequired, 40},
    {"CanDefault", kBool, "false", 104},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kCopySetRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"StrID", kU32, "0", 76},
    {"Edit", &kAccess, "DMNS", 80},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTableRec[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, 38},
    {"BaseAddr", kU16, kRequired, 102},
    {"MaxRows", kU16, kRequired, 104},
    {"RowAddrInc", kU16, kRequired, 106},
    {"Variant", kU16, kRequired, 108},
    {"Options", kU16, kRequired, 110},
    {"User", kU16, kRequired, 112},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kDisplayGroupRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"View", &kAccess, kRequired, 74},
    {"Edit", &kAccess, kRequired, 76},
    {"StrID", kU32, "0", 80},
    {"IconRef", kT64, "DefaultIcon", 84},
    {"HasHeaderRow", kBool, "true", 148},
    {"HasHeaderColumn", kBool, "false", 150},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kIconRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"View", &kAccess, kRequired, 74},
    {"Edit", &kAccess, kRequired, 76},
    {"IconStr", kU16, kRequired, 80},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kMacroParam[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"View", &kAccess, kRequired, 74},
    {"Edit", &kAccess, kRequired, 76},
    {"ParamRef1", kT64, kRequired, 84},
    {"ParamRef2", kT64, kRequired, 148},
    {"ParamRef3", kT64, kRequired, 212},
    {"ErrorValue", kU32, "0", 80},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kMacroVal[] = {
    {"Value", kU32, kRequired, 0},
    {"ParamRead1", kPair32, kRequired, 4},
    {"ParamRead2", kPair32, kRequired, 12},
    {"ParamRead3", kPair32, kRequired, 20},
    {"ParamWrite1", kU32, kRequired, 28},
    {"ParamWrite2", kU32, kRequired, 32},
    {"ParamWrite3", kU32, kRequired, 36},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kLoc[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, 38},
    {"Addr", kU16, kRequired, 102},
    {"BitPos", kU16, kRequired, 104},
    {"BitWidth", kU16, kRequired, 106},
    {"Default", kU32, "0", 108},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kUse[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"View", &kAccess, kRequired, 74},
    {"Edit", &kAccess, kRequired, 76},
    {"AbsMin", kU32, kRequired, 80},
    {"AbsMax", kU32, kRequired, 84},
    KD_END_OF_ATTRIBS};

// TypeConv and VerConv.
const TAG_ATTRIB_T kConv[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"EntryRules", &kRules, "", 74},
    {"EntryRange", kPair32, "0", 80},
    {"EntryValue", kU32, "0", 76},
    {"ExitRules", &kRules, "", 88},
    {"ExitRange", kPair32, "0", 96},
    {"ExitValue", kU32, "0", 92},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kDataLoc[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, 38},
    {"Addr", kU16, kRequired, 102},
    {"NumBytes", kU16, kRequired, 104},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kDataUse[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"View", &kAccess, kRequired, 74},
    {"Edit", &kAccess, kRequired, 76},
    KD_END_OF_ATTRIBS};

// MinLimit and MaxLimit.
const TAG_ATTRIB_T kLimit[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"Ref", kT64, kRequired, 74},
    {"Scale", kDbl, "1", 144},
    {"Offset", kDbl, "0", 152},
    KD_END_OF_ATTRIBS};

// EditStyle is kept in 16 bits: the record leaves two bytes at 522 for it before RollOver at
// 524 (the two bytes after RollOver only align NameStr), and a 32-bit store there would run into
// RollOver and let the two values corrupt each other.
const TAG_ATTRIB_T kAnaDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"Ref", kT64, kRequired, 74},
    {"ShowIf", kT128, "", 138},
    {"OverMax", kT128, "", 266},
    {"UnderMin", kT128, "", 394},
    {"EditStyle", kU16, "0", 522},
    {"RollOver", kBool, "false", 524},
    {"NameStr", kU32, "0", 528},
    {"InfoStr", kU32, "0", 532},
    {"Offset", kDbl, "0", 536},
    {"Scale", kDbl, "1", 544},
    {"DisplayOffset", kDbl, "0", 552},
    {"Prec", kU16, "0", 560},
    {"Step", kDbl, "1", 568},
    {"Justify", &kJustify, "L", 576},
    {"UnitsStr", kU32, "0", 580},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kOptDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"Ref", kT64, kRequired, 74},
    {"ShowIf", kT128, "1", 138},
    {"NameStr", kU32, kRequired, 396},
    {"InfoStr", kU32, kRequired, 400},
    {"UnitsStr", kU32, "0", 404},
    {"Default", kT128, "<MDF ERR>", 266},
    {"DefaultStr", kU32, "0", 408},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kStrDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"Ref", kT64, kRequired, 74},
    {"ShowIf", kT128, "1", 138},
    {"NameStr", kU32, kRequired, 268},
    {"InfoStr", kU32, kRequired, 272},
    {"IsFixedLength", kBool, "false", 276},
    {"SetMSBonLastChar", kBool, "false", 278},
    {"IsNullTerminated", kBool, "false", 280},
    {"PaddingChar", kU32, kRequired, 284},
    {"Encoding", &kEncoding, "ASCII-7", 288},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTxtDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"ShowIf", kT128, "1", 88},
    {"Str", kU32, kRequired, 76},
    {"InfoStr", kU32, "0", 80},
    {"UnitsStr", kU32, "0", 84},
    {"DefStr", kT128, "<TxtDisp>", 216},
    {"View", &kAccess, "DMNSOPELF", 352},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kRefDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, 38},
    {"Ref", kT64, kRequired, 74},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kDisplayRow[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", 38},
    {"ConditionRef", kT64, "0", 74},
    {"View", &kAccess, "DMNSOPELF", 138},
    {"ViewFilter", &kAccess, "DMNSOPELF", 140},
    {"Edit", &kAccess, "DMNSOPELF", 142},
    {"InfoStr", kU32, "0", 144},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTransfer[] = {
    {"BlockRef", kT64, kRequired, 0},
    {"InCase", kBool, "true", 64},
    {"OutCase", kBool, "true", 66},
    {"Critical", kBool, "false", 68},
    {"Verify", kBool, "false", 70},
    {"NoCache", kBool, "false", 72},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kRef[] = {{"Id", kT64, kRequired, 0}, KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kOpt[] = {
    {"Str", kU32, kRequired, 0},
    {"InfoStr", kU32, "0", 4},
    {"Default", kT128, "???", 8},
    {"Value", kU32, kRequired, 136},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kTransferCmd[] = {
    {"Block", kH16, kRequired, 0},
    {"SubBlock", kH16, kRequired, 2},
    {"LastSubBlock", kH16, "0x0000", 4},
    {"Length", kU16, "0", 6},
    {"ReadCmd", kT128, kRequired, 8},
    {"WriteCmd", kT128, kRequired, 136},
    {"CommsOptions", kH16, "0x0000", 264},
    {"IncludeInExtendedCache", kBool, "true", 266},
    KD_END_OF_ATTRIBS};

// TransferFraming and BlockFraming.
const TAG_ATTRIB_T kFraming[] = {
    {"HasLEN", kBool, "false", 0},
    {"ByteLEN", &kBool3, "false", 2},
    {"ChecksumInLEN", kBool, "true", 4},
    {"HasDFVN", kBool, "false", 6},
    {"HasPRN", kBool, "false", 8},
    {"HasCHK", kBool, "false", 10},
    {"LengthInCHK", kBool, "true", 14},
    {"CRCTypeCHK", kBool, "false", 16},
    {"FFFFCompareCHK", kBool, "true", 18},
    {"HasTransferLength", &kBool3, "false", 20},
    {"LengthInLEN", kBool, "true", 22},
    {"CMDInChkSum", kBool, "false", 12},
    {"SubBlockInChkSum", kBool, "false", 24},
    {"DataInWords", kBool, "true", 26},
    {"Critical", kBool, "false", 28},
    KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kColumn[] = {
    {"Addr", kU16, kRequired, 0},
    {"BitPos", kU16, kRequired, 2},
    {"BitWidth", kU16, kRequired, 4},
    KD_END_OF_ATTRIBS};

#undef KD_VERSIONED
#undef KD_END_OF_ATTRIBS

const TAG_TYPE_T kModuleDefinitionTable[] = {
    {"ModuleDefinition", 392, kModuleDefinition, TAG_CONTENT_NONE},
    {"VersionName", 112, kVersionName, TAG_CONTENT_NONE},
    {"Section", 64, kSection, TAG_CONTENT_NONE},
    {"Item", 68, kItem, TAG_CONTENT_NONE},
    {"ItemParam", 68, kItem, TAG_CONTENT_NONE},
    {"ItemDataParam", 68, kItem, TAG_CONTENT_NONE},
    {"TypeNameRec", 48, kTypeNameRec, TAG_CONTENT_NONE},
    {"ModulePropertyWordsRec", 86, kModulePropertyWordsRec, TAG_CONTENT_HEX_WORDS_LE},
    {"PublicTargetRec", 266, kPublicTargetRec, TAG_CONTENT_NONE},
    {"PublicLinkRec", 204, kPublicLinkRec, TAG_CONTENT_NONE},
    {"TransferListRec", 168, kTransferListRec, TAG_CONTENT_NONE},
    {"BlockRec", 40, kBlockRec, TAG_CONTENT_NONE},
    {"CommsProtocolRec", kCommsProtocolRecSize, kCommsProtocolRec, TAG_CONTENT_NONE},
    {"CommsScripts", 1664, kCommsScripts, TAG_CONTENT_NONE},
    {"SegmentHandlerRec", 48, kSegmentHandlerRec, TAG_CONTENT_NONE},
    {"SegmentRec", 106, kSegmentRec, TAG_CONTENT_NONE},
    {"CopySetRec", 84, kCopySetRec, TAG_CONTENT_NONE},
    {"TableRec", 114, kTableRec, TAG_CONTENT_NONE},
    {"DisplayGroupRec", 152, kDisplayGroupRec, TAG_CONTENT_NONE},
    {"IconRec", 84, kIconRec, TAG_CONTENT_NONE},
    {"MacroParam", 276, kMacroParam, TAG_CONTENT_NONE},
    {"MacroVal", 40, kMacroVal, TAG_CONTENT_NONE},
    {"Loc", 112, kLoc, TAG_CONTENT_NONE},
    {"Use", 88, kUse, TAG_CONTENT_NONE},
    {"TypeConv", 104, kConv, TAG_CONTENT_NONE},
    {"VerConv", 104, kConv, TAG_CONTENT_NONE},
    {"DataLoc", 106, kDataLoc, TAG_CONTENT_NONE},
    {"DataUse", 78, kDataUse, TAG_CONTENT_NONE},
    {"MinLimit", 160, kLimit, TAG_CONTENT_NONE},
    {"MaxLimit", 160, kLimit, TAG_CONTENT_NONE},
    {"AnaDisp", 584, kAnaDisp, TAG_CONTENT_NONE},
    {"OptDisp", 412, kOptDisp, TAG_CONTENT_NONE},
    {"StrDisp", 292, kStrDisp, TAG_CONTENT_NONE},
    {"TxtDisp", 356, kTxtDisp, TAG_CONTENT_NONE},
    {"RefDisp", 138, kRefDisp, TAG_CONTENT_NONE},
    {"DisplayRow", 148, kDisplayRow, TAG_CONTENT_NONE},
    {"Transfer", 74, kTransfer, TAG_CONTENT_NONE},
    {"IdRefList", 0, nullptr, TAG_CONTENT_NONE},
    {"Ref", 64, kRef, TAG_CONTENT_NONE},
    {"Opt", 140, kOpt, TAG_CONTENT_NONE},
    {"TransferCmd", 268, kTransferCmd, TAG_CONTENT_NONE},
    {"TransferFraming", 30, kFraming, TAG_CONTENT_NONE},
    {"BlockFraming", 30, kFraming, TAG_CONTENT_NONE},
    {"Column", 6, kColumn, TAG_CONTENT_NONE},
    {"", 0, nullptr, TAG_CONTENT_NONE}};

// clang-format on

static_assert(sizeof(kModuleDefinitionTable) / sizeof(kModuleDefinitionTable[0]) ==
              kModuleDefinitionTagCount + 1);

} // namespace

const TAG_TYPE_T* GetModuleDefinitionTypeTable() {
    return kModuleDefinitionTable;
}
