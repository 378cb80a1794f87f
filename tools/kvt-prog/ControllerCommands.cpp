#include "ControllerCommands.h"

#include "ControllerSession.h"
#include "FileCommands.h"
#include "Report.h"

#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerOperation.h"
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
bool FinishRead(KI_OrvProg& facade, ControllerSession& session, KI_ReadOperation& read,
                bool diagnostics) {
    for (;;) {
        const std::optional<KI_OperationEvent> event = session.Next(read);
        if (!event) {
            return false;
        }
        switch (event->step) {
        case KI_OperationStep::Started:
            std::printf("read %s %lu bytes\n", diagnostics ? "diagnostics" : "program",
                        event->bytes);
            std::fflush(stdout);
            break;
        case KI_OperationStep::Done:
            WarnBlocksNotInSync(facade);
            if (!facade.ReadOkay()) {
                PrintError(facade);
                return false;
            }
            return true;
        default:
            TransferFailed(event->code);
            return false;
        }
    }
}

// Waits for the power cycle the write started; prints its end.
int FinishPowerCycle(ControllerSession& session, KI_WriteOperation& write) {
    std::printf("power cycle started\n");
    std::fflush(stdout);
    const std::optional<KI_OperationEvent> end = session.Next(write);
    if (!end || end->step != KI_OperationStep::PowerCycleDone) {
        if (end) {
            TransferFailed(end->code);
        }
        return kExitFailed;
    }
    std::printf("power cycle completed\n");
    return kExitDone;
}

// Hands the write over until it ends, and the power cycle after it; prints each step.
int FinishWrite(KI_OrvProg& facade, ControllerSession& session, KI_WriteOperation& write) {
    for (;;) {
        const std::optional<KI_OperationEvent> event = session.Next(write);
        if (!event) {
            return kExitFailed;
        }
        switch (event->step) {
        case KI_OperationStep::Started:
            continue;
        case KI_OperationStep::Done:
        case KI_OperationStep::ShortTransfer:
        case KI_OperationStep::PowerCycleStarted:
            break;
        default:
            TransferFailed(event->code);
            return kExitFailed;
        }
        WarnBlocksNotInSync(facade);
        std::printf("wrote %lu bytes\n", write.Announced());
        if (event->step != KI_OperationStep::PowerCycleStarted) {
            std::printf("power cycle none\n");
            return kExitDone;
        }
        return FinishPowerCycle(session, write);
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
    KI_ReadOperation read(facade, session.Observer(), ControllerSession::ObserverMessage(),
                          diagnostics ? TRANSFER_CLASS_DIAG : TRANSFER_CLASS_PROG);
    if (!session.WaitForSystem(read)) {
        return kExitNoSystem;
    }
    if (!read.Start()) {
        PrintError(facade);
        return kExitFailed;
    }
    if (!FinishRead(facade, session, read, diagnostics)) {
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
    KI_EraseOperation erase(facade, session.Observer(), ControllerSession::ObserverMessage());
    if (!session.WaitForSystem(erase)) {
        return kExitNoSystem;
    }
    if (!erase.Start()) {
        PrintError(facade);
        return kExitFailed;
    }
    const std::optional<KI_OperationEvent> event = session.Next(erase);
    if (!event) {
        return kExitFailed;
    }
    if (event->step != KI_OperationStep::Done) {
        TransferFailed(event->code);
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
    KI_WriteOperation write(facade, session.Observer(), ControllerSession::ObserverMessage(),
                            line.Flag("--power-cycle"));
    if (!session.WaitForSystem(write)) {
        return kExitNoSystem;
    }
    if (!write.Start()) {
        PrintError(facade);
        return kExitFailed;
    }
    // A module missing from the system: the rest is written, but the program is not.
    const bool partial = facade.GetLastError() != KP_Errors::eERROR_UNKNOWN;
    if (partial) {
        PrintError(facade);
    }
    const int status = FinishWrite(facade, session, write);
    return partial ? kExitFailed : status;
}
