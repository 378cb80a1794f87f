// The interface texts the program's windows and commands show, one constant per text id, each id
// once. A text is looked up by its constant (InterfaceText(text_ids::kOk)); a window that shows
// the same words another one shows uses the same constant. tests/app/ui/InterfaceTexts_test.cpp
// reads this table and checks that the English and German text files hold every text, and that
// each id below BuiltInTexts::kEnd has a built-in English text: a text named anywhere else
// escapes that check. Every line between the namespace's braces is a comment or one constant.
#pragma once

#include <cstdint>

namespace text_ids {

// ---- The menu bar: the menus, their items and the tool bar's tips ----------------------------
inline constexpr std::uint32_t kFileMenu = 1;
inline constexpr std::uint32_t kOpenItem = 2;
inline constexpr std::uint32_t kSaveItem = 3;
inline constexpr std::uint32_t kSaveAsItem = 4;
inline constexpr std::uint32_t kPrintItem = 5;
inline constexpr std::uint32_t kExitItem = 6;
inline constexpr std::uint32_t kToolsMenu = 7;
inline constexpr std::uint32_t kReadItem = 8;
inline constexpr std::uint32_t kWriteItem = 9;
inline constexpr std::uint32_t kDiagnoseItem = 10;
inline constexpr std::uint32_t kEraseLogItem = 11;
inline constexpr std::uint32_t kChangeVersionItem = 12;
inline constexpr std::uint32_t kChangeTypeItem = 13;
inline constexpr std::uint32_t kOptionsItem = 14;
inline constexpr std::uint32_t kPlugInsMenu = 15;
inline constexpr std::uint32_t kHelpMenu = 16;
inline constexpr std::uint32_t kAboutItem = 19;
inline constexpr std::uint32_t kProgramDescriptionItem = 115;
// Also the find dialog's caption.
inline constexpr std::uint32_t kFindParameterItem = 116;
inline constexpr std::uint32_t kCheckWebUpdatesItem = 117;
inline constexpr std::uint32_t kAddModuleItem = 138;
inline constexpr std::uint32_t kCloseItem = 139;
inline constexpr std::uint32_t kRemoveModuleItem = 140;
inline constexpr std::uint32_t kProgramUpgradeItem = 162;
// Also the caption of its boxes.
inline constexpr std::uint32_t kAddRemoveZemaItem = 164;
inline constexpr std::uint32_t kNewItem = 167;
inline constexpr std::uint32_t kOpenTip = 20;
inline constexpr std::uint32_t kSaveTip = 21;
inline constexpr std::uint32_t kReadTip = 22;
inline constexpr std::uint32_t kWriteTip = 23;
inline constexpr std::uint32_t kDiagnoseTip = 24;

// ---- Words several windows share --------------------------------------------------------------
inline constexpr std::uint32_t kOk = 53;
inline constexpr std::uint32_t kCancel = 55;
inline constexpr std::uint32_t kModule = 59;
inline constexpr std::uint32_t kConvert = 60;
inline constexpr std::uint32_t kValue = 68;
// The question before a document or a description is left with changes: "%1" names it.
inline constexpr std::uint32_t kSaveChanges = 52;

// ---- The main window, its start and its panes -------------------------------------------------
inline constexpr std::uint32_t kProgramName = 58;
// The title of a document that has no file: a new program, or one read from a controller.
inline constexpr std::uint32_t kUntitled = 61;
inline constexpr std::uint32_t kPortNotAvailable = 62;
inline constexpr std::uint32_t kNameColumn = 70;
inline constexpr std::uint32_t kDefaultLabel = 80;
inline constexpr std::uint32_t kRangeLabel = 81;
inline constexpr std::uint32_t kOutOfRange = 131;

// ---- The program's access levels, from the engineering level down ----------------------------
inline constexpr std::uint32_t kEngineeringLevel = 25;
inline constexpr std::uint32_t kAdvancedLevel = 26;
inline constexpr std::uint32_t kStandardLevel = 27;
inline constexpr std::uint32_t kLiteLevel = 28;

// ---- Read, write, diagnose and erase on the controller, and their progress --------------------
inline constexpr std::uint32_t kReading = 47;
inline constexpr std::uint32_t kWriting = 48;
inline constexpr std::uint32_t kPowerCycling = 198;
inline constexpr std::uint32_t kEraseQuestion = 49;
inline constexpr std::uint32_t kEraseDone = 50;
inline constexpr std::uint32_t kEraseFailed = 51;
inline constexpr std::uint32_t kReadCancelled = 90;
inline constexpr std::uint32_t kReadFailed = 91;
inline constexpr std::uint32_t kReadSuccess = 92;
inline constexpr std::uint32_t kWriteCancelled = 94;
inline constexpr std::uint32_t kWriteFailed = 95;
inline constexpr std::uint32_t kWriteSuccess = 96;
inline constexpr std::uint32_t kDiagnoseStartFailure = 97;
inline constexpr std::uint32_t kDiagnoseCancelled = 98;
inline constexpr std::uint32_t kDiagnoseFailed = 99;
inline constexpr std::uint32_t kDiagnoseSuccess = 100;
inline constexpr std::uint32_t kErasing = 104;
inline constexpr std::uint32_t kConnecting = 105;
inline constexpr std::uint32_t kConnected = 106;
inline constexpr std::uint32_t kConnectFailed = 107;
inline constexpr std::uint32_t kPartialWrite = 114;
inline constexpr std::uint32_t kWriteAndCycleDone = 196;
inline constexpr std::uint32_t kCycleFailed = 197;

// ---- Type and version conversion, and the ZEMA module ----------------------------------------
inline constexpr std::uint32_t kTypeConversion = 71;
inline constexpr std::uint32_t kVersionConversion = 72;
inline constexpr std::uint32_t kTypeConverted = 73;
inline constexpr std::uint32_t kNoTypeConversion = 74;
inline constexpr std::uint32_t kVersionConverted = 75;
inline constexpr std::uint32_t kNoVersionConversion = 76;
inline constexpr std::uint32_t kCurrentType = 111;
inline constexpr std::uint32_t kCurrentVersion = 112;
inline constexpr std::uint32_t kConvertFrom = 109;
inline constexpr std::uint32_t kConvertTo = 110;
inline constexpr std::uint32_t kConversionFailed = 163;
inline constexpr std::uint32_t kZemaAdded = 165;
inline constexpr std::uint32_t kZemaRemoved = 166;

// ---- The conversion report --------------------------------------------------------------------
inline constexpr std::uint32_t kReportFrom = 64;
inline constexpr std::uint32_t kReportTo = 65;
inline constexpr std::uint32_t kReportIssues = 66;
inline constexpr std::uint32_t kReportParameter = 67;
inline constexpr std::uint32_t kReportExplanation = 69;
inline constexpr std::uint32_t kReportNote = 191;
inline constexpr std::uint32_t kReportLegendApprove = 192;
inline constexpr std::uint32_t kReportLegendAdjust = 193;
inline constexpr std::uint32_t kReportLegendCannot = 194;

// ---- The plug-ins' refusals -------------------------------------------------------------------
inline constexpr std::uint32_t kPlugInModeFailure = 84;
inline constexpr std::uint32_t kPlugInVersionFailure = 85;
inline constexpr std::uint32_t kPlugInPortFailure = 87;
inline constexpr std::uint32_t kPlugInUnknownFailure = 88;

// ---- The conditions of use, asked at every start ---------------------------------------------
inline constexpr std::uint32_t kConditionsCaption = 42;
inline constexpr std::uint32_t kConditionsQuestion = 43;
inline constexpr std::uint32_t kConditionsYes = 44;
inline constexpr std::uint32_t kConditionsNo = 45;
inline constexpr std::uint32_t kConditionsTitle = 113;
inline constexpr std::uint32_t kConditions = 200;

// ---- The about dialog -------------------------------------------------------------------------
inline constexpr std::uint32_t kAboutCaption = 34;
inline constexpr std::uint32_t kAboutCopy = 152;
inline constexpr std::uint32_t kAboutDatabases = 153;

// ---- The options dialog -----------------------------------------------------------------------
inline constexpr std::uint32_t kOptionsCaption = 37;
inline constexpr std::uint32_t kOptionsLanguage = 38;
inline constexpr std::uint32_t kOptionsMode = 39;
inline constexpr std::uint32_t kOptionsPort = 40;
inline constexpr std::uint32_t kOptionsTpnStrings = 41;
inline constexpr std::uint32_t kOptionsPowerCycle = 195;

// ---- The programme copy -----------------------------------------------------------------------
inline constexpr std::uint32_t kCopyCaption = 155;
inline constexpr std::uint32_t kCopyButton = 156;
inline constexpr std::uint32_t kCopySourceGroup = 157;
inline constexpr std::uint32_t kCopySetsGroup = 158;
inline constexpr std::uint32_t kCopySelectAll = 159;
inline constexpr std::uint32_t kCopyDeselectAll = 160;
inline constexpr std::uint32_t kCopyChooseSource = 161;

// ---- The system builder -----------------------------------------------------------------------
inline constexpr std::uint32_t kBuilderSelectConfiguration = 169;
inline constexpr std::uint32_t kBuilderNext = 171;
inline constexpr std::uint32_t kBuilderModuleCaption = 172;
inline constexpr std::uint32_t kBuilderSelectType = 173;
inline constexpr std::uint32_t kBuilderHistory = 174;
inline constexpr std::uint32_t kBuilderWrongConfiguration = 177;
inline constexpr std::uint32_t kBuilderTemplateInstructions = 178;
inline constexpr std::uint32_t kBuilderTemplateName = 179;
inline constexpr std::uint32_t kBuilderTemplateDescription = 180;
inline constexpr std::uint32_t kBuilderTypeInstructions = 181;
inline constexpr std::uint32_t kBuilderName = 182;
inline constexpr std::uint32_t kBuilderDescription = 183;
inline constexpr std::uint32_t kBuilderDefaultType = 184;
inline constexpr std::uint32_t kBuilderDefaultTypeDescription = 185;
inline constexpr std::uint32_t kBuilderSourceTemplate = 186;
inline constexpr std::uint32_t kBuilderFinished = 187;
inline constexpr std::uint32_t kBuilderImported = 188;
inline constexpr std::uint32_t kBuilderImport = 189;

// ---- The web update check, its proxy log-on and the update dialog with its rows ---------------
inline constexpr std::uint32_t kUpdateNoVersion = 118;
inline constexpr std::uint32_t kUpdateAllCurrent = 119;
inline constexpr std::uint32_t kUpdateCannotConnect = 132;
inline constexpr std::uint32_t kUpdateGettingInformation = 154;
inline constexpr std::uint32_t kProxyCaption = 133;
inline constexpr std::uint32_t kProxyExplanation = 134;
inline constexpr std::uint32_t kProxyUserName = 135;
inline constexpr std::uint32_t kProxyPassword = 77;
inline constexpr std::uint32_t kUpdateCaption = 142;
inline constexpr std::uint32_t kUpdateExplanation = 120;
inline constexpr std::uint32_t kUpdateName = 122;
inline constexpr std::uint32_t kUpdateOldVersion = 123;
inline constexpr std::uint32_t kUpdateNewVersion = 124;
inline constexpr std::uint32_t kUpdateQuitForProgram = 125;
inline constexpr std::uint32_t kUpdateQuitForData = 126;
inline constexpr std::uint32_t kUpdateDownload = 148;
inline constexpr std::uint32_t kUpdateDownloadAll = 149;
inline constexpr std::uint32_t kUpdateNotInstalled = 137;
inline constexpr std::uint32_t kUpdateDatabaseFor = 143;
inline constexpr std::uint32_t kUpdateProgrammeTemplate = 144;
inline constexpr std::uint32_t kUpdateGenericStrings = 145;
inline constexpr std::uint32_t kUpdateCommonStrings = 146;
inline constexpr std::uint32_t kUpdateFor = 147;
inline constexpr std::uint32_t kUpdateApplication = 150;
inline constexpr std::uint32_t kUpdatePlugIn = 151;
inline constexpr std::uint32_t kUpdateSystemTemplate = 190;

} // namespace text_ids
