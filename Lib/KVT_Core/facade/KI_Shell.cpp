/*
 * Passes the GUI's module scan and log lines on to core singletons, and does nothing when
 * Instance() returns null.
 */
#include "facade/KI_Shell.h"

#include "platform/TickClock.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/mdb/KS_ModuleDatabase.h"

namespace KI_Shell {

bool ScanModuleDatabase() {
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    return database != nullptr && database->ScanModuleDatabase();
}

void LogGUI(const char* source, const std::string& text) {
    if (KS_Log* log = CSingleton<KS_GUILog>::Instance()) {
        // The cast to int makes tick counts above 2147483647 print as negative numbers.
        log->Msg(source, KS_LogType::All, "\t%10d : %s\n", static_cast<int>(GetTickCount()),
                 text.c_str());
    }
}

} // namespace KI_Shell
