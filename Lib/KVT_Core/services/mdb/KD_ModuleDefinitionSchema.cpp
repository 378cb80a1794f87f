/*
 * Describes, purely as data, the elements of a module definition and how their attributes are laid
 * out in fixed binary records. Each attribute row gives a name, a value type, a default text and
 * the byte offset of the stored value; each element row joins a record size to one such list. The
 * tag tree receives the table through GetModuleDefinitionTypeTable and uses it to turn attribute
 * text into blocks, which KD_ModuleDefinition then reads back by offset. Offsets and sizes here
 * must therefore agree with the layout constants used by those readers. Lists of names, attributes
 * and elements all end with a row whose name is empty.
 */
#include "services/mdb/KD_ModuleDefinitionSchema.h"

namespace {

namespace L = KD_ModuleDefinitionLayout;

// Value types of the schema beyond the built-in ones.

const TAG_ENUM_T kTypeNames[] = {{"Unknown", 253}, {"Null", 254}, {"All", 255}, {"", 0}};
// Used for the Type attribute that selects which module types a record applies to. It shares its
// names with kTypeNum, but differs in the second and third fields, so the two are not
// interchangeable.
const TAG_VALTYPE_T kTypes = {TAG_KIND_U16, 1, 8, 10, kTypeNames, 0};
// For TypeNum, which BuildTypes reads back as one 16-bit number. The words stand for ordinary
// values of that field, so a type numbered 255 cannot be told from All.
const TAG_VALTYPE_T kTypeNum = {TAG_KIND_U16, 0, 0, 10, kTypeNames, 0};

// Several spellings share a value, and the lower-case one comes first because the writer prints
// the first match: a file's "TRUE" is stored as 1 and written back as "true". The third state, 2,
// means that a plain zero or non-zero test is not enough for these fields.
const TAG_ENUM_T kBool3Names[] = {{"false", 0}, {"False", 0}, {"FALSE", 0},    {"true", 1},
                                  {"True", 1},  {"TRUE", 1},  {"0xFC_Len", 2}, {"", 0}};
const TAG_VALTYPE_T kBool3 = {TAG_KIND_U16, 0, 0, 0, kBool3Names, 0};

// Each letter is one bit, so letters combine by adding: "DMNS" is 1 + 2 + 4 + 8 = 15, and
// "DMNSOPELF" is 511, which is every letter except G (512). A new letter needs the next free power
// of two, 1024, which still fits the 16-bit field.
const TAG_ENUM_T kAccessNames[] = {{"D", 1},   {"M", 2},   {"N", 4},  {"S", 8},
                                   {"O", 16},  {"P", 32},  {"E", 64}, {"L", 128},
                                   {"F", 256}, {"G", 512}, {"", 0}};
// The closing 1 appears only here and in kRules, the two types whose names are bits to be
// combined; the other types hold one name at a time.
const TAG_VALTYPE_T kAccess = {TAG_KIND_U16, 0, 0, 0, kAccessNames, 1};

// Bits again, so "DR" is 1 + 2 = 3. The values are unrelated to those of the same letters
// elsewhere: R is 2 here and also 2 in kJustifyNames, but D is a rule here and an access letter in
// kAccessNames.
const TAG_ENUM_T kRulesNames[] = {{"D", 1}, {"R", 2}, {"U", 4}, {"", 0}};
const TAG_VALTYPE_T kRules = {TAG_KIND_U16, 0, 0, 0, kRulesNames, 1};

// Consecutive numbers and not bits, so a record carries exactly one property; 3 is BusProgrammable
// and not IsMaster with BusRoot.
const TAG_ENUM_T kPropertyNames[] = {
    {"NullProperty", 0}, {"IsMaster", 1}, {"BusRoot", 2}, {"BusProgrammable", 3}, {"", 0}};
const TAG_VALTYPE_T kProperty = {TAG_KIND_U16, 0, 0, 10, kPropertyNames, 0};

// Numbering starts at 1, so a zero in the field matches none of the names.
const TAG_ENUM_T kClassNames[] = {
    {"Info", 1}, {"PreInfo", 2}, {"Background", 3}, {"Prog", 4}, {"TPN", 5}, {"Diag", 6}, {"", 0}};
const TAG_VALTYPE_T kClass = {TAG_KIND_U16, 0, 0, 0, kClassNames, 0};

// The numbers equal the Win32 parity constants, NOPARITY 0 to SPACEPARITY 4, so they must not be
// renumbered to suit the list.
const TAG_ENUM_T kParityNames[] = {{"None", 0}, {"Odd", 1},   {"Even", 2},
                                   {"Mark", 3}, {"Space", 4}, {"", 0}};
const TAG_VALTYPE_T kParity = {TAG_KIND_U16, 0, 0, 0, kParityNames, 0};

// The stored number is a code and not the count of stop bits: "1" is stored as 0, "1.5" as 1 and
// "2" as 2. Code that takes the field for a count would be wrong for one stop bit.
const TAG_ENUM_T kStopBitsNames[] = {{"1", 0}, {"1.5", 1}, {"2", 2}, {"", 0}};
const TAG_VALTYPE_T kStopBits = {TAG_KIND_U16, 0, 0, 0, kStopBitsNames, 0};

// In this order: the writer prints the first name that has the value.
const TAG_ENUM_T kProtocolNames[] = {{"QV", 0},    {"KV", 3},    {"VJ", 2},    {"HY", 1},
                                     {"TQ", 4},    {"NP1", 5},   {"NP2", 6},   {"NP3", 7},
                                     {"NP4", 8},   {"NP5", 9},   {"SIM1", 10}, {"SIM2", 11},
                                     {"SIM3", 12}, {"SIM4", 13}, {"SIM5", 14}, {"", 0}};
// The names are not in order of value: KV is 3 and HY is 1. Code that uses the field must go by
// the number and not by the position in the list.
const TAG_VALTYPE_T kProtocol = {TAG_KIND_U16, 0, 0, 0, kProtocolNames, 0};

// Ordered by kind and not by number; each value occurs once, and 4, 5 and 6 have no name. When
// adding a handler, check the whole list for a free value and not just the last row.
const TAG_ENUM_T kHandlerNames[] = {{"NullType", 0},          {"StandardType", 1},
                                    {"StdVariableType", 11},  {"StringType", 13},
                                    {"AdjustType", 2},        {"HeaderType", 3},
                                    {"FilenameType", 7},      {"ProgramPropertiesType", 8},
                                    {"BackupType", 9},        {"KeyConfigType", 10},
                                    {"PellixSegType", 12},    {"EventLogType", 14},
                                    {"TQRunTimeLogType", 15}, {"", 0}};
const TAG_VALTYPE_T kHandler = {TAG_KIND_U16, 0, 0, 10, kHandlerNames, 0};

// Here the letters are alternatives and not bits, so L is 0 and a text such as "LR" has no
// meaning.
const TAG_ENUM_T kJustifyNames[] = {{"L", 0}, {"C", 1}, {"R", 2}, {"", 0}};
const TAG_VALTYPE_T kJustify = {TAG_KIND_U16, 0, 0, 0, kJustifyNames, 0};

// "ASCII-7" is 0, which is also what StrDisp gets when the attribute is left out.
const TAG_ENUM_T kEncodingNames[] = {{"ASCII-7", 0}, {"Hex", 1}, {"", 0}};
const TAG_VALTYPE_T kEncoding = {TAG_KIND_U16, 0, 0, 0, kEncodingNames, 0};

// Short names for the built-in types, as the schema's tables read.
const TAG_VALTYPE_T* const kId = &TagValType_Identifier;
// Takes 64 bytes in a record. The attributes that refer to other elements, such as Seg, Handler
// and Ref, use it: they hold the target's name as text, and nothing in these tables checks that
// the target exists.
const TAG_VALTYPE_T* const kT64 = &TagValType_Text64;
// Takes 128 bytes, as the header shows: DefStr at 136 is followed by DatabaseVersion at 264.
const TAG_VALTYPE_T* const kT128 = &TagValType_Text128;
const TAG_VALTYPE_T* const kDbl = &TagValType_Double;
// Decimal and hexadecimal types differ in the text form, not in the stored width: kU16 and kH16
// both fill two bytes. Addresses use kU16, so address 0x100 is written as 256.
const TAG_VALTYPE_T* const kU16 = &TagValType_U16Dec;
const TAG_VALTYPE_T* const kU32 = &TagValType_U32Dec;
const TAG_VALTYPE_T* const kH16 = &TagValType_U16Hex;
// Two 32-bit numbers in one attribute. Its default in kConv is the single number "0", so the text
// need not spell out both.
const TAG_VALTYPE_T* const kPair32 = &TagValType_U32DecPair;
// Stored as a RANGE_LIST inside the record, which is how BuildVersionTable copies AcceptsVer out
// again.
const TAG_VALTYPE_T* const kVers = &TagValType_U16DecRangeList;
const TAG_VALTYPE_T* const kBool = &TagValType_Boolean;

// A null default marks an attribute the element must give. This is not the same as "", which is a
// real default of empty text, as for DefStr.
constexpr const char* kRequired = nullptr;

// One attribute a line, as the schema's tables read.
// clang-format off
#define KD_END_OF_ATTRIBS {"", nullptr, nullptr, 0}
// Every versioned record starts with these two.
#define KD_VERSIONED                                                                           \
    {"VerSel", kU16, "0", KD_ModuleDefinitionLayout::kVersionedVerSel},                        \
        {"Ver", kVers, kRequired, KD_ModuleDefinitionLayout::kVersionedVer}

// The record is 392 bytes: 128 for xmlns, 2 for ModID and 2 unused so that Str is aligned at 132,
// then two texts of 128 from 136 and 264. FindHeader asks for the whole record at once, so any
// change of size must reach kModuleDefinitionHeaderSize too.
const TAG_ATTRIB_T kModuleDefinition[] = {
    {"xmlns", kT128, "", 0},
    {"ModID", kH16, kRequired, 128},
    {"Str", kU32, kRequired, 132},
    {"DefStr", kT128, "", 136},
    {"DatabaseVersion", kT128, "", 264},
    KD_END_OF_ATTRIBS};

// Id follows the two bytes of PrimaryVer directly, so AcceptsVer starts at 2 + 64 = 66 and has
// room up to Str at 104. Only InfoStr may be left out; a version without an information text gets
// 0.
const TAG_ATTRIB_T kVersionName[] = {
    {"PrimaryVer", kU16, kRequired, 0},
    {"Id", kId, kRequired, 2},
    {"AcceptsVer", kVers, kRequired, 66},
    {"Str", kU32, kRequired, 104},
    {"InfoStr", kU32, "0", 108},
    KD_END_OF_ATTRIBS};

// Nothing but the identifier, which fills the whole 64-byte record.
const TAG_ATTRIB_T kSection[] = {{"Id", kId, kRequired, 0}, KD_END_OF_ATTRIBS};

// Item, ItemParam and ItemDataParam.
const TAG_ATTRIB_T kItem[] = {{"Id", kId, kRequired, 0}, {"Str", kU32, "0", 64}, KD_END_OF_ATTRIBS};

// The two versioned fields take the first 38 bytes. TypeNum ends at 42, and two bytes stay unused
// so that the 32-bit InfoStr lies at 44, which gives 48 in all. The type's name is not here:
// BuildTypes takes it from the enclosing Item.
const TAG_ATTRIB_T kTypeNameRec[] = {
    KD_VERSIONED,
    {"LookupValue", kU16, kRequired, 38},
    {"TypeNum", &kTypeNum, kRequired, 40},
    {"InfoStr", kU32, "0", 44},
    KD_END_OF_ATTRIBS};

// The one element of the table with content of its own, hexadecimal words in little-endian order;
// the attributes only describe those words. AllowExtendedCache is true when left out, while the
// other three flags are false.
const TAG_ATTRIB_T kModulePropertyWordsRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::ModulePropertyWordsRec::kType},
    {"IsBackedUp", kBool, "false", L::ModulePropertyWordsRec::kIsBackedUp},
    {"HasSystemBackup", kBool, "false", L::ModulePropertyWordsRec::kHasSystemBackup},
    {"HasFileNameData", kBool, "false", L::ModulePropertyWordsRec::kHasFileNameData},
    {"Property", &kProperty, kRequired, L::ModulePropertyWordsRec::kProperty},
    {"AllowExtendedCache", kBool, "true", L::ModulePropertyWordsRec::kAllowExtendedCache},
    KD_END_OF_ATTRIBS};

// PublicID has the same width here as in kPublicLinkRec; widen both together, or one record could
// hold an id that the other cannot.
const TAG_ATTRIB_T kPublicTargetRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::PublicTargetRec::kType},
    {"PublicID", kT128, kRequired, L::PublicTargetRec::kPublicID},
    {"Target", kT64, kRequired, L::PublicTargetRec::kTarget},
    KD_END_OF_ATTRIBS};

// Names a target by module and public id, so it needs ModuleID in addition; the number is
// hexadecimal like ModID in the header.
const TAG_ATTRIB_T kPublicLinkRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::PublicLinkRec::kType},
    {"ModuleID", kH16, kRequired, L::PublicLinkRec::kModuleID},
    {"PublicID", kT128, kRequired, L::PublicLinkRec::kPublicID},
    KD_END_OF_ATTRIBS};

// Both attributes are required, so a list entry cannot fall back on a default device or class.
const TAG_ATTRIB_T kTransferListRec[] = {
    KD_VERSIONED,
    {"Device", kT128, kRequired, L::TransferListRec::kDevice},
    {"TransferClass", &kClass, kRequired, L::TransferListRec::kTransferClass},
    KD_END_OF_ATTRIBS};

// Carries only the version selection. The versioned fields end at 38, and the record is rounded up
// to 40 bytes.
const TAG_ATTRIB_T kBlockRec[] = {KD_VERSIONED, KD_END_OF_ATTRIBS};

// An element that gives only Ver gets the QV protocol at 9600 baud, 8 data bits, no parity and one
// stop bit. As stored, that is 9600, 8, 0, 0 and 0, since the last three are codes.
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

// Has no defaults beyond the versioned fields; even an unused Variant, Options or User must be
// written in the file.
const TAG_ATTRIB_T kSegmentHandlerRec[] = {
    KD_VERSIONED,
    {"HandlerType", &kHandler, kRequired, L::SegmentHandlerRec::kHandlerType},
    {"Variant", kU16, kRequired, L::SegmentHandlerRec::kVariant},
    {"Options", kU16, kRequired, L::SegmentHandlerRec::kOptions},
    {"Entries", kU16, kRequired, L::SegmentHandlerRec::kEntries},
    {"User", kU16, kRequired, L::SegmentHandlerRec::kUser},
    KD_END_OF_ATTRIBS};

// Handler is text naming a handler and not a number from kHandlerNames; the HandlerType code is in
// kSegmentHandlerRec.
const TAG_ATTRIB_T kSegmentRec[] = {
    KD_VERSIONED,
    {"MaxSize", kU16, kRequired, L::SegmentRec::kMaxSize},
    {"Handler", kT64, kRequired, L::SegmentRec::kHandler},
    {"CanDefault", kBool, "false", L::SegmentRec::kCanDefault},
    KD_END_OF_ATTRIBS};

// Without attributes of its own the record applies to All types and has the Edit mask "DMNS", that
// is 15; this is narrower than the 511 that a DisplayRow gets.
const TAG_ATTRIB_T kCopySetRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::CopySetRec::kType},
    {"StrID", kU32, "0", L::CopySetRec::kStrID},
    {"Edit", &kAccess, "DMNS", L::CopySetRec::kEdit},
    KD_END_OF_ATTRIBS};

// Seg is a name of 64 bytes, while the other values are 16-bit numbers, so neither an address nor
// a row count can exceed 65535.
const TAG_ATTRIB_T kTableRec[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, L::TableRec::kSeg},
    {"BaseAddr", kU16, kRequired, L::TableRec::kBaseAddr},
    {"MaxRows", kU16, kRequired, L::TableRec::kMaxRows},
    {"RowAddrInc", kU16, kRequired, L::TableRec::kRowAddrInc},
    {"Variant", kU16, kRequired, L::TableRec::kVariant},
    {"Options", kU16, kRequired, L::TableRec::kOptions},
    {"User", kU16, kRequired, L::TableRec::kUser},
    KD_END_OF_ATTRIBS};

// View and Edit must be given here, unlike in kDisplayRow, where both have defaults. A group
// without IconRef gets the name "DefaultIcon", and by default it has a header row but no header
// column.
const TAG_ATTRIB_T kDisplayGroupRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::DisplayGroupRec::kType},
    {"View", &kAccess, kRequired, L::DisplayGroupRec::kView},
    {"Edit", &kAccess, kRequired, L::DisplayGroupRec::kEdit},
    {"StrID", kU32, "0", L::DisplayGroupRec::kStrID},
    {"IconRef", kT64, "DefaultIcon", L::DisplayGroupRec::kIconRef},
    {"HasHeaderRow", kBool, "true", L::DisplayGroupRec::kHasHeaderRow},
    {"HasHeaderColumn", kBool, "false", L::DisplayGroupRec::kHasHeaderColumn},
    KD_END_OF_ATTRIBS};

// IconStr is 16 bits wide, where text ids such as StrID, NameStr and InfoStr take 32; a reader of
// this record must load two bytes only.
const TAG_ATTRIB_T kIconRec[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::IconRec::kType},
    {"View", &kAccess, kRequired, L::IconRec::kView},
    {"Edit", &kAccess, kRequired, L::IconRec::kEdit},
    {"IconStr", kU16, kRequired, L::IconRec::kIconStr},
    KD_END_OF_ATTRIBS};

// The three references are all required, so a macro that needs fewer must still fill each of them.
const TAG_ATTRIB_T kMacroParam[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::MacroParam::kType},
    {"View", &kAccess, kRequired, L::MacroParam::kView},
    {"Edit", &kAccess, kRequired, L::MacroParam::kEdit},
    {"ParamRef1", kT64, kRequired, L::MacroParam::kParamRef1},
    {"ParamRef2", kT64, kRequired, L::MacroParam::kParamRef2},
    {"ParamRef3", kT64, kRequired, L::MacroParam::kParamRef3},
    {"ErrorValue", kU32, "0", L::MacroParam::kErrorValue},
    KD_END_OF_ATTRIBS};

// Has no version or type fields of its own. For each of the three parameters the read side is a
// pair of numbers and the write side a single one, so the two sides differ in width.
const TAG_ATTRIB_T kMacroVal[] = {
    {"Value", kU32, kRequired, L::MacroVal::kValue},
    {"ParamRead1", kPair32, kRequired, L::MacroVal::kParamRead1},
    {"ParamRead2", kPair32, kRequired, L::MacroVal::kParamRead2},
    {"ParamRead3", kPair32, kRequired, L::MacroVal::kParamRead3},
    {"ParamWrite1", kU32, kRequired, L::MacroVal::kParamWrite1},
    {"ParamWrite2", kU32, kRequired, L::MacroVal::kParamWrite2},
    {"ParamWrite3", kU32, kRequired, L::MacroVal::kParamWrite3},
    KD_END_OF_ATTRIBS};

// Position and width are in bits, which lets several values share one address; kDataLoc is the
// counterpart that counts whole bytes. Default is 0 when left out.
const TAG_ATTRIB_T kLoc[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, L::Loc::kSeg},
    {"Addr", kU16, kRequired, L::Loc::kAddr},
    {"BitPos", kU16, kRequired, L::Loc::kBitPos},
    {"BitWidth", kU16, kRequired, L::Loc::kBitWidth},
    {"Default", kU32, "0", L::Loc::kDefault},
    KD_END_OF_ATTRIBS};

// AbsMin and AbsMax are unsigned 32-bit numbers and have no defaults, so every use states its
// bounds.
const TAG_ATTRIB_T kUse[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::Use::kType},
    {"View", &kAccess, kRequired, L::Use::kView},
    {"Edit", &kAccess, kRequired, L::Use::kEdit},
    {"AbsMin", kU32, kRequired, L::Use::kAbsMin},
    {"AbsMax", kU32, kRequired, L::Use::kAbsMax},
    KD_END_OF_ATTRIBS};

// TypeConv and VerConv.
const TAG_ATTRIB_T kConv[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::Conv::kType},
    {"EntryRules", &kRules, "", L::Conv::kEntryRules},
    {"EntryRange", kPair32, "0", L::Conv::kEntryRange},
    {"EntryValue", kU32, "0", L::Conv::kEntryValue},
    {"ExitRules", &kRules, "", L::Conv::kExitRules},
    {"ExitRange", kPair32, "0", L::Conv::kExitRange},
    {"ExitValue", kU32, "0", L::Conv::kExitValue},
    KD_END_OF_ATTRIBS};

// Gives a length in bytes where kLoc gives a bit position and width, and has no default value.
const TAG_ATTRIB_T kDataLoc[] = {
    KD_VERSIONED,
    {"Seg", kT64, kRequired, L::DataLoc::kSeg},
    {"Addr", kU16, kRequired, L::DataLoc::kAddr},
    {"NumBytes", kU16, kRequired, L::DataLoc::kNumBytes},
    KD_END_OF_ATTRIBS};

// The same selection as kUse but without AbsMin and AbsMax.
const TAG_ATTRIB_T kDataUse[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::DataUse::kType},
    {"View", &kAccess, kRequired, L::DataUse::kView},
    {"Edit", &kAccess, kRequired, L::DataUse::kEdit},
    KD_END_OF_ATTRIBS};

// MinLimit and MaxLimit.
const TAG_ATTRIB_T kLimit[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::Limit::kType},
    {"Ref", kT64, kRequired, L::Limit::kRef},
    {"Scale", kDbl, "1", L::Limit::kScale},
    {"Offset", kDbl, "0", L::Limit::kOffset},
    KD_END_OF_ATTRIBS};

// EditStyle is kept in 16 bits: the record leaves two bytes at 522 for it before RollOver at
// 524 (the two bytes after RollOver only align NameStr), and a 32-bit store there would run into
// RollOver and let the two values corrupt each other.
const TAG_ATTRIB_T kAnaDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::AnaDisp::kType},
    {"Ref", kT64, kRequired, L::AnaDisp::kRef},
    {"ShowIf", kT128, "", L::AnaDisp::kShowIf},
    {"OverMax", kT128, "", L::AnaDisp::kOverMax},
    {"UnderMin", kT128, "", L::AnaDisp::kUnderMin},
    {"EditStyle", kU16, "0", L::AnaDisp::kEditStyle},
    {"RollOver", kBool, "false", L::AnaDisp::kRollOver},
    {"NameStr", kU32, "0", L::AnaDisp::kNameStr},
    {"InfoStr", kU32, "0", L::AnaDisp::kInfoStr},
    {"Offset", kDbl, "0", L::AnaDisp::kOffset},
    {"Scale", kDbl, "1", L::AnaDisp::kScale},
    {"DisplayOffset", kDbl, "0", L::AnaDisp::kDisplayOffset},
    {"Prec", kU16, "0", L::AnaDisp::kPrec},
    {"Step", kDbl, "1", L::AnaDisp::kStep},
    {"Justify", &kJustify, "L", L::AnaDisp::kJustify},
    {"UnitsStr", kU32, "0", L::AnaDisp::kUnitsStr},
    KD_END_OF_ATTRIBS};

// NameStr and InfoStr are required here, though kAnaDisp lets both default to 0. ShowIf is text,
// so its default is the character "1" and not the number 1.
const TAG_ATTRIB_T kOptDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::OptDisp::kType},
    {"Ref", kT64, kRequired, L::OptDisp::kRef},
    {"ShowIf", kT128, "1", L::OptDisp::kShowIf},
    {"NameStr", kU32, kRequired, L::OptDisp::kNameStr},
    {"InfoStr", kU32, kRequired, L::OptDisp::kInfoStr},
    {"UnitsStr", kU32, "0", L::OptDisp::kUnitsStr},
    {"Default", kT128, "<MDF ERR>", L::OptDisp::kDefault},
    {"DefaultStr", kU32, "0", L::OptDisp::kDefaultStr},
    KD_END_OF_ATTRIBS};

// PaddingChar is a decimal character code, so a space is written as 32. The three flags are
// independent of each other, and this table does not stop a file from setting them all.
const TAG_ATTRIB_T kStrDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::StrDisp::kType},
    {"Ref", kT64, kRequired, L::StrDisp::kRef},
    {"ShowIf", kT128, "1", L::StrDisp::kShowIf},
    {"NameStr", kU32, kRequired, L::StrDisp::kNameStr},
    {"InfoStr", kU32, kRequired, L::StrDisp::kInfoStr},
    {"IsFixedLength", kBool, "false", L::StrDisp::kIsFixedLength},
    {"SetMSBonLastChar", kBool, "false", L::StrDisp::kSetMSBonLastChar},
    {"IsNullTerminated", kBool, "false", L::StrDisp::kIsNullTerminated},
    {"PaddingChar", kU32, kRequired, L::StrDisp::kPaddingChar},
    {"Encoding", &kEncoding, "ASCII-7", L::StrDisp::kEncoding},
    KD_END_OF_ATTRIBS};

// Has no Ref, since it shows a fixed text and no value. View defaults to every access letter
// except G.
const TAG_ATTRIB_T kTxtDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::TxtDisp::kType},
    {"ShowIf", kT128, "1", L::TxtDisp::kShowIf},
    {"Str", kU32, kRequired, L::TxtDisp::kStr},
    {"InfoStr", kU32, "0", L::TxtDisp::kInfoStr},
    {"UnitsStr", kU32, "0", L::TxtDisp::kUnitsStr},
    {"DefStr", kT128, "<TxtDisp>", L::TxtDisp::kDefStr},
    {"View", &kAccess, "DMNSOPELF", L::TxtDisp::kView},
    KD_END_OF_ATTRIBS};

// Type must be given, while the other display records with a Ref, AnaDisp, OptDisp and StrDisp,
// take All when it is missing.
const TAG_ATTRIB_T kRefDisp[] = {
    KD_VERSIONED,
    {"Type", &kTypes, kRequired, L::RefDisp::kType},
    {"Ref", kT64, kRequired, L::RefDisp::kRef},
    KD_END_OF_ATTRIBS};

// ConditionRef is a text field, so a row without a condition holds the text "0"; a test for it
// must compare text and not a number. The three masks all default to 511, so leaving them out
// restricts nothing except G.
const TAG_ATTRIB_T kDisplayRow[] = {
    KD_VERSIONED,
    {"Type", &kTypes, "All", L::DisplayRow::kType},
    {"ConditionRef", kT64, "0", L::DisplayRow::kConditionRef},
    {"View", &kAccess, "DMNSOPELF", L::DisplayRow::kView},
    {"ViewFilter", &kAccess, "DMNSOPELF", L::DisplayRow::kViewFilter},
    {"Edit", &kAccess, "DMNSOPELF", L::DisplayRow::kEdit},
    {"InfoStr", kU32, "0", L::DisplayRow::kInfoStr},
    KD_END_OF_ATTRIBS};

// When only BlockRef is given, InCase and OutCase are both on and the other three flags are off.
const TAG_ATTRIB_T kTransfer[] = {
    {"BlockRef", kT64, kRequired, L::Transfer::kBlockRef},
    {"InCase", kBool, "true", L::Transfer::kInCase},
    {"OutCase", kBool, "true", L::Transfer::kOutCase},
    {"Critical", kBool, "false", L::Transfer::kCritical},
    {"Verify", kBool, "false", L::Transfer::kVerify},
    {"NoCache", kBool, "false", L::Transfer::kNoCache},
    KD_END_OF_ATTRIBS};

// Id is text of type kT64 and not kId as in Section and Item, because it points to another element
// and does not name this one.
const TAG_ATTRIB_T kRef[] = {{"Id", kT64, kRequired, L::Ref::kId}, KD_END_OF_ATTRIBS};

const TAG_ATTRIB_T kOpt[] = {
    {"Str", kU32, kRequired, L::Opt::kStr},
    {"InfoStr", kU32, "0", L::Opt::kInfoStr},
    {"Default", kT128, "???", L::Opt::kDefault},
    {"Value", kU32, kRequired, L::Opt::kValue},
    KD_END_OF_ATTRIBS};

// The block numbers and CommsOptions are hexadecimal, but Length is decimal: a length of 16 bytes
// is written 16 and not 0x10. Both commands are required, even for a block that is used in one
// direction only.
const TAG_ATTRIB_T kTransferCmd[] = {
    {"Block", kH16, kRequired, L::TransferCmd::kBlock},
    {"SubBlock", kH16, kRequired, L::TransferCmd::kSubBlock},
    {"LastSubBlock", kH16, "0x0000", L::TransferCmd::kLastSubBlock},
    {"Length", kU16, "0", L::TransferCmd::kLength},
    {"ReadCmd", kT128, kRequired, L::TransferCmd::kReadCmd},
    {"WriteCmd", kT128, kRequired, L::TransferCmd::kWriteCmd},
    {"CommsOptions", kH16, "0x0000", L::TransferCmd::kCommsOptions},
    {"IncludeInExtendedCache", kBool, "true", L::TransferCmd::kIncludeInExtendedCache},
    KD_END_OF_ATTRIBS};

// TransferFraming and BlockFraming.
const TAG_ATTRIB_T kFraming[] = {
    {"HasLEN", kBool, "false", L::Framing::kHasLEN},
    {"ByteLEN", &kBool3, "false", L::Framing::kByteLEN},
    {"ChecksumInLEN", kBool, "true", L::Framing::kChecksumInLEN},
    {"HasDFVN", kBool, "false", L::Framing::kHasDFVN},
    {"HasPRN", kBool, "false", L::Framing::kHasPRN},
    {"HasCHK", kBool, "false", L::Framing::kHasCHK},
    {"LengthInCHK", kBool, "true", L::Framing::kLengthInCHK},
    {"CRCTypeCHK", kBool, "false", L::Framing::kCRCTypeCHK},
    {"FFFFCompareCHK", kBool, "true", L::Framing::kFFFFCompareCHK},
    {"HasTransferLength", &kBool3, "false", L::Framing::kHasTransferLength},
    {"LengthInLEN", kBool, "true", L::Framing::kLengthInLEN},
    {"CMDInChkSum", kBool, "false", L::Framing::kCMDInChkSum},
    {"SubBlockInChkSum", kBool, "false", L::Framing::kSubBlockInChkSum},
    {"DataInWords", kBool, "true", L::Framing::kDataInWords},
    {"Critical", kBool, "false", L::Framing::kCritical},
    KD_END_OF_ATTRIBS};

// The same bit addressing as kLoc but without a segment or versions; the segment is named in
// kTableRec.
const TAG_ATTRIB_T kColumn[] = {
    {"Addr", kU16, kRequired, L::Column::kAddr},
    {"BitPos", kU16, kRequired, L::Column::kBitPos},
    {"BitWidth", kU16, kRequired, L::Column::kBitWidth},
    KD_END_OF_ATTRIBS};

#undef KD_VERSIONED
#undef KD_END_OF_ATTRIBS

// Each size must reach past the end of the record's last field, because values are stored at the
// offsets of its attribute list. Elements that share a list, such as TypeConv and VerConv, must
// also share a size. IdRefList has neither attributes nor a record. There are 44 elements and the
// closing row, 45 in all; a new element also needs kModuleDefinitionTagCount raised, or the
// assertion below stops the build.
const TAG_TYPE_T kModuleDefinitionTable[] = {
    {"ModuleDefinition", 392, kModuleDefinition, TAG_CONTENT_NONE},
    {"VersionName", 112, kVersionName, TAG_CONTENT_NONE},
    {"Section", 64, kSection, TAG_CONTENT_NONE},
    {"Item", 68, kItem, TAG_CONTENT_NONE},
    {"ItemParam", 68, kItem, TAG_CONTENT_NONE},
    {"ItemDataParam", 68, kItem, TAG_CONTENT_NONE},
    {"TypeNameRec", 48, kTypeNameRec, TAG_CONTENT_NONE},
    {"ModulePropertyWordsRec", L::ModulePropertyWordsRec::kSize, kModulePropertyWordsRec, TAG_CONTENT_HEX_WORDS_LE},
    {"PublicTargetRec", L::PublicTargetRec::kSize, kPublicTargetRec, TAG_CONTENT_NONE},
    {"PublicLinkRec", L::PublicLinkRec::kSize, kPublicLinkRec, TAG_CONTENT_NONE},
    {"TransferListRec", L::TransferListRec::kSize, kTransferListRec, TAG_CONTENT_NONE},
    {"BlockRec", 40, kBlockRec, TAG_CONTENT_NONE},
    {"CommsProtocolRec", kCommsProtocolRecSize, kCommsProtocolRec, TAG_CONTENT_NONE},
    {"CommsScripts", 1664, kCommsScripts, TAG_CONTENT_NONE},
    {"SegmentHandlerRec", L::SegmentHandlerRec::kSize, kSegmentHandlerRec, TAG_CONTENT_NONE},
    {"SegmentRec", L::SegmentRec::kSize, kSegmentRec, TAG_CONTENT_NONE},
    {"CopySetRec", L::CopySetRec::kSize, kCopySetRec, TAG_CONTENT_NONE},
    {"TableRec", L::TableRec::kSize, kTableRec, TAG_CONTENT_NONE},
    {"DisplayGroupRec", L::DisplayGroupRec::kSize, kDisplayGroupRec, TAG_CONTENT_NONE},
    {"IconRec", L::IconRec::kSize, kIconRec, TAG_CONTENT_NONE},
    {"MacroParam", L::MacroParam::kSize, kMacroParam, TAG_CONTENT_NONE},
    {"MacroVal", L::MacroVal::kSize, kMacroVal, TAG_CONTENT_NONE},
    {"Loc", L::Loc::kSize, kLoc, TAG_CONTENT_NONE},
    {"Use", L::Use::kSize, kUse, TAG_CONTENT_NONE},
    {"TypeConv", L::Conv::kSize, kConv, TAG_CONTENT_NONE},
    {"VerConv", L::Conv::kSize, kConv, TAG_CONTENT_NONE},
    {"DataLoc", L::DataLoc::kSize, kDataLoc, TAG_CONTENT_NONE},
    {"DataUse", L::DataUse::kSize, kDataUse, TAG_CONTENT_NONE},
    {"MinLimit", L::Limit::kSize, kLimit, TAG_CONTENT_NONE},
    {"MaxLimit", L::Limit::kSize, kLimit, TAG_CONTENT_NONE},
    {"AnaDisp", L::AnaDisp::kSize, kAnaDisp, TAG_CONTENT_NONE},
    {"OptDisp", L::OptDisp::kSize, kOptDisp, TAG_CONTENT_NONE},
    {"StrDisp", L::StrDisp::kSize, kStrDisp, TAG_CONTENT_NONE},
    {"TxtDisp", L::TxtDisp::kSize, kTxtDisp, TAG_CONTENT_NONE},
    {"RefDisp", L::RefDisp::kSize, kRefDisp, TAG_CONTENT_NONE},
    {"DisplayRow", L::DisplayRow::kSize, kDisplayRow, TAG_CONTENT_NONE},
    {"Transfer", L::Transfer::kSize, kTransfer, TAG_CONTENT_NONE},
    {"IdRefList", 0, nullptr, TAG_CONTENT_NONE},
    {"Ref", L::Ref::kSize, kRef, TAG_CONTENT_NONE},
    {"Opt", L::Opt::kSize, kOpt, TAG_CONTENT_NONE},
    {"TransferCmd", L::TransferCmd::kSize, kTransferCmd, TAG_CONTENT_NONE},
    {"TransferFraming", L::Framing::kSize, kFraming, TAG_CONTENT_NONE},
    {"BlockFraming", L::Framing::kSize, kFraming, TAG_CONTENT_NONE},
    {"Column", L::Column::kSize, kColumn, TAG_CONTENT_NONE},
    {"", 0, nullptr, TAG_CONTENT_NONE}};

// clang-format on

static_assert(sizeof(kModuleDefinitionTable) / sizeof(kModuleDefinitionTable[0]) ==
              kModuleDefinitionTagCount + 1);

} // namespace

// Returns the one constant table that all definitions share; it lives as long as the program, so
// the caller must not free it. The KD_ModuleDefinition constructor adds it to each tree after the
// file-information types.
const TAG_TYPE_T* GetModuleDefinitionTypeTable() {
    return kModuleDefinitionTable;
}
