/*
 * Sets up the singletons the tool shares before a facade is made, then opens the facade's own
 * logs. StartUp goes through the logs, the base directory, the mode and the module database in
 * that order and stops at the first failure, with what was set before left in place. OpenCommsLogs
 * is separate because it needs the facade; like StartUp, it opens no logs when the log folder is
 * empty.
 */
#include "shared/Startup.h"

#include "facade/KI_OrvProg.h"
#include "services/CSingleton.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdio>
#include <filesystem>

namespace {

bool OpenLog(KS_Log* log, const std::string& folder, const char* fileName) {
    // A null log counts as a failure, and the file is named only after its directory has been
    // accepted.
    return log != nullptr && log->SetLogDirectory(folder) && log->SetLogFile(fileName, false);
}

} // namespace

bool StartUp(const StartupOptions& options) {
    if (!options.logFolder.empty() &&
        (!OpenLog(CSingleton<KS_Log>::Instance(), options.logFolder, "Log.xml") ||
         !OpenLog(CSingleton<KS_VerifyLog>::Instance(), options.logFolder, "Verify.xml"))) {
        std::fprintf(stderr, "%s: cannot write the logs in %s\n", options.tool,
                     options.logFolder.c_str());
        return false;
    }
    // ScanModuleDatabase below is given no folder, so the base directory has to be set first.
    CSingleton<KS_Librarian>::Instance()->SetBaseDirectory(options.dataFolder);
    CSingleton<KS_Security>::Instance()->SetUiMode(static_cast<eUIMODE>(options.mode));
    if (!CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase()) {
        std::fprintf(stderr, "%s: no module definitions in %s\n", options.tool,
                     (std::filesystem::path(options.dataFolder) / "MDB").c_str());
        return false;
    }
    return true;
}

void OpenCommsLogs(const StartupOptions& options, KI_OrvProg& facade) {
    if (!options.logFolder.empty()) {
        facade.OpenLogFiles(options.logFolder);
    }
}
