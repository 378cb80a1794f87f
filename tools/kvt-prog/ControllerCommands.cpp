#include "ControllerCommands.h"

#include "ControllerSession.h"
#include "FileCommands.h"
#include "Report.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_OrvProg.h"

#include <cstdio>

namespace {

void TransferFailed(unsigned int code) {
    std::fprintf(stderr, "transfer failed %u\n", code);
}

// Hands the read over until it ends; prints its start. False when it failed or did not end.
bool FinishRead(KI_OrvProg& facade, ControllerSession& session, bool diagnostics) {
    for (;;) {
        const std::optional<Notification> notification = session.WaitFor(
            {eCommsProgramReadStarted, eCommsProgramReadDone, eCommsProgramReadFailed});
        if (!notification) {
            return false;
        }
        switch (notification->code) {
        case eCommsProgramReadStarted:
            std::printf("read %s %ld bytes\n", diagnostics ? "diagnostics" : "program",
                        notification->argument);
            std::fflush(stdout);
            break;
        case eCommsProgramReadDone:
            if (!facade.ReadOkay()) {
                PrintError(facade);
                return false;
            }
            return true;
        default:
            TransferFailed(notification->code);
            return false;
        }
    }
}

} // namespace

int RunRead(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, ControllerFlags({"--diag", "--tpn"}), ControllerValueOptions());
    ControllerOptions options;
    if (!line.Usable() || line.Operands().size() != 1 || !ReadControllerOptions(line, options)) {
        return kExitUsage;
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    OpenCommsLogs(startup, facade);
    facade.IncludeTPNStringsInTransfers(line.Flag("--tpn"));
    ControllerSession session(facade, options);
    if (!session.Connect()) {
        return kExitFailed;
    }
    if (!session.WaitForSystem()) {
        return kExitNoSystem;
    }
    const bool diagnostics = line.Flag("--diag");
    if (!facade.Read(diagnostics ? TRANSFER_CLASS_DIAG : TRANSFER_CLASS_PROG)) {
        PrintError(facade);
        return kExitFailed;
    }
    if (!FinishRead(facade, session, diagnostics)) {
        return kExitFailed;
    }
    const std::string& out = line.Operands()[0];
    if (!(diagnostics ? facade.SaveDiagnostic(out.c_str()) : facade.Save(out.c_str()))) {
        PrintError(facade);
        return kExitFailed;
    }
    std::printf("saved %s\n", out.c_str());
    return kExitDone;
}

int RunErase(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, ControllerFlags({}), ControllerValueOptions());
    ControllerOptions options;
    if (!line.Usable() || !line.Operands().empty() || !ReadControllerOptions(line, options)) {
        return kExitUsage;
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    OpenCommsLogs(startup, facade);
    ControllerSession session(facade, options);
    if (!session.Connect()) {
        return kExitFailed;
    }
    if (!session.WaitForSystem()) {
        return kExitNoSystem;
    }
    if (!facade.EraseEventLog()) {
        PrintError(facade);
        return kExitFailed;
    }
    const std::optional<Notification> notification =
        session.WaitFor({eCommsEventLogsErased, eCommsEventLogEraseFailed});
    if (!notification) {
        return kExitFailed;
    }
    if (notification->code != eCommsEventLogsErased) {
        TransferFailed(notification->code);
        return kExitFailed;
    }
    std::printf("erased\n");
    return kExitDone;
}
