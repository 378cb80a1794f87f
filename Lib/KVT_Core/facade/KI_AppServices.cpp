/*
 * Forwards plain function calls to the core's process-wide service objects, so that a caller needs
 * none of their headers. Most functions fetch their singleton on each call and do nothing when it
 * is null; the warning hook goes to a static function instead. Nothing is kept here between calls.
 */
#include "facade/KI_AppServices.h"

#include "platform/TickClock.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/files/KS_FileInfo.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <utility>

namespace KI_AppServices {

bool ScanModuleDatabase() {
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    // A missing database answers false, the same as a scan that registered nothing.
    return database != nullptr && database->ScanModuleDatabase();
}

void LogGUI(const char* source, const std::string& text) {
    if (KS_Log* log = CSingleton<KS_GUILog>::Instance()) {
        // The cast gives %d the int it expects. A tick of 12345 is written as five blanks and
        // 12345.
        log->Msg(source, KS_LogType::All, "\t%10d : %s\n", static_cast<int>(GetTickCount()),
                 text.c_str());
    }
}

void LogGUIZeroPadded(const char* source, const std::string& text) {
    if (KS_Log* log = CSingleton<KS_GUILog>::Instance()) {
        // Here a tick of 12345 is written as 0000012345.
        log->Msg(source, KS_LogType::All, "\t%010d : %s\n", static_cast<int>(GetTickCount()),
                 text.c_str());
    }
}

void LogGUILine(const char* source, const std::string& line) {
    if (KS_Log* log = CSingleton<KS_GUILog>::Instance()) {
        log->Msg(source, KS_LogType::All, "%s", line.c_str());
    }
}

namespace {

// Folder and file name are set before the filter. A null log is skipped, so the remaining logs are
// still set up.
void SetUpLog(KS_Log* log, const std::string& folder, const char* fileName, std::uint32_t filter) {
    if (log != nullptr) {
        log->SetLogDirectory(folder);
        log->SetLogFile(fileName, false);
        log->SetMsgFilter(filter);
    }
}

} // namespace

void SetUpLogs(const std::string& folder, std::uint32_t logFilter, std::uint32_t verifyLogFilter,
               std::uint32_t guiLogFilter) {
    SetUpLog(CSingleton<KS_Log>::Instance(), folder, "Log.xml", logFilter);
    SetUpLog(CSingleton<KS_VerifyLog>::Instance(), folder, "Verify.xml", verifyLogFilter);
    SetUpLog(CSingleton<KS_GUILog>::Instance(), folder, "GUI.xml", guiLogFilter);
}

void SetUiMode(std::uint32_t mode) {
    if (KS_Security* security = CSingleton<KS_Security>::Instance()) {
        security->SetUiMode(static_cast<eUIMODE>(mode));
    }
}

void SetWarningHook(WarningHook hook) {
    // The hook is taken by value and moved on, which spares a second copy of what it captured.
    KS_FileInfo::SetWarningHook(std::move(hook));
}

} // namespace KI_AppServices
