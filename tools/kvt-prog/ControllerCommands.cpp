#include "ControllerCommands.h"

#include "ControllerSession.h"
#include "FileCommands.h"
#include "Report.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "facade/KI_OrvProg.h"
#include "services/KP_Errors.h"

#include <cstdio>
#include <optional>

namespace {

void TransferFailed(unsigned int code) {
    std::fprintf(stderr, "transfer failed %u\n", code);
}

// The blocks the transfer that just succeeded left out, being not critical.
void WarnBlocksNotInSync(const KI_OrvProg& facade) {
    for (const KS_BlockKey& block : facade.BlocksNotInSync()) {
        std::fprintf(stderr, "warning: module 0x%04X block %u sub-block %u not in sync\n",
                     static_cast<unsigned>(block.module), static_cast<unsigned>(block.block),
                     static_cast<unsigned>(block.subBlock));
    }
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
            WarnBlocksNotInSync(facade);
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

// Hands the write over until it ends, and the power cycle after it; prints each step.
int FinishWrite(KI_OrvProg& facade, ControllerSession& session, bool powerCycle) {
    long bytes = 0;
    for (;;) {
        const std::optional<Notification> notification =
            session.WaitFor({eCommsProgramWriteStarted, eCommsProgramWriteDone,
                             eCommsProgramWriteDonePowerCycleNext, eCommsProgramWriteFailed});
        if (!notification) {
            return kExitFailed;
        }
        if (notification->code == eCommsProgramWriteStarted) {
            bytes = notification->argument;
            continue;
        }
        if (notification->code == eCommsProgramWriteFailed) {
            TransferFailed(notification->code);
            return kExitFailed;
        }
        WarnBlocksNotInSync(facade);
        std::printf("wrote %ld bytes\n", bytes);
        const bool cycling = facade.PostWrite(
            notification->code == eCommsProgramWriteDonePowerCycleNext && powerCycle);
        if (!cycling) {
            std::printf("power cycle none\n");
            return kExitDone;
        }
        std::printf("power cycle started\n");
        std::fflush(stdout);
        const std::optional<Notification> end =
            session.WaitFor({eCommsPowerCycleDone, eCommsPowerCycleFailed});
        if (!end || end->code != eCommsPowerCycleDone) {
            if (end) {
                TransferFailed(end->code);
            }
            return kExitFailed;
        }
        std::printf("power cycle completed\n");
        return kExitDone;
    }
}

// Checks the command's words and starts up as the program does before it makes the facade.
// Nothing when the command may go on, else the status it ends with.
std::optional<int> PrepareCommand(const StartupOptions& startup, const CommandLine& line,
                                  std::size_t operands, ControllerOptions& options) {
    if (!line.Usable() || line.Operands().size() != operands ||
        !ReadControllerOptions(line, options)) {
        return kWrongWords;
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    return std::nullopt;
}

// Opens the comms logs and takes the command's TPN switch, before any connection.
void ReadyFacade(const StartupOptions& startup, const CommandLine& line, KI_OrvProg& facade) {
    OpenCommsLogs(startup, facade);
    facade.IncludeTPNStringsInTransfers(line.Flag("--tpn"));
}

} // namespace

int RunRead(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, ControllerFlags({"--diag", "--tpn"}), ControllerValueOptions());
    ControllerOptions options;
    if (const std::optional<int> status = PrepareCommand(startup, line, 1, options)) {
        return *status;
    }
    KI_OrvProg facade;
    ReadyFacade(startup, line, facade);
    ControllerSession session(facade, options);
    if (!session.Connect()) {
        return kExitFailed;
    }
    const bool diagnostics = line.Flag("--diag");
    if (!session.WaitForSystem(diagnostics)) {
        return kExitNoSystem;
    }
    session.BeginTransfer();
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
    if (const std::optional<int> status = PrepareCommand(startup, line, 0, options)) {
        return *status;
    }
    KI_OrvProg facade;
    ReadyFacade(startup, line, facade);
    ControllerSession session(facade, options);
    if (!session.Connect()) {
        return kExitFailed;
    }
    if (!session.WaitForSystem(true)) {
        return kExitNoSystem;
    }
    session.BeginTransfer();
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

int RunWrite(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, ControllerFlags({"--power-cycle", "--tpn"}),
                           ControllerValueOptions());
    ControllerOptions options;
    if (const std::optional<int> status = PrepareCommand(startup, line, 1, options)) {
        return *status;
    }
    KI_OrvProg facade;
    ReadyFacade(startup, line, facade);
    if (!facade.Open(line.Operands()[0].c_str())) {
        PrintError(facade);
        return kExitFailed;
    }
    ControllerSession session(facade, options);
    if (!session.Connect()) {
        return kExitFailed;
    }
    if (!session.WaitForSystem(true)) {
        return kExitNoSystem;
    }
    const bool powerCycle = line.Flag("--power-cycle");
    session.BeginTransfer();
    if (!facade.Write(powerCycle)) {
        PrintError(facade);
        return kExitFailed;
    }
    // A module missing from the system: the rest is written, but the program is not.
    const bool partial = facade.GetLastError() != KP_Errors::eERROR_UNKNOWN;
    if (partial) {
        PrintError(facade);
    }
    const int status = FinishWrite(facade, session, powerCycle);
    return partial ? kExitFailed : status;
}
