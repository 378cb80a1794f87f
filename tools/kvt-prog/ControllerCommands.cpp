#include "ControllerCommands.h"

#include "ControllerSession.h"
#include "FileCommands.h"
#include "Report.h"

#include "facade/KI_OrvProg.h"

#include <cstdio>
#include <optional>

namespace {

void TransferFailed(unsigned int code) {
    std::fprintf(stderr, "transfer failed %u\n", code);
}

// The blocks the transfer that just succeeded left out, being not critical.
void WarnBlocksNotInSync(const KI_CommandOutcome& outcome) {
    for (const KS_BlockKey& block : outcome.blocksLeftOut) {
        std::fprintf(stderr, "warning: %s not in sync\n", KI_BlockLeftOutText(block).c_str());
    }
}

// Hands the read over until it ends; prints its start. False when it failed or did not end.
bool FinishRead(KI_OrvProg& facade, ControllerSession& session, bool diagnostics) {
    for (;;) {
        const std::optional<KI_OperationEvent> event = session.Next();
        if (!event) {
            return false;
        }
        switch (event->step) {
        case KI_OperationStep::Started:
            std::printf("read %s %lu bytes\n", diagnostics ? "diagnostics" : "program",
                        event->bytes);
            std::fflush(stdout);
            break;
        case KI_OperationStep::Done: {
            const KI_CommandOutcome outcome = session.Outcome();
            WarnBlocksNotInSync(outcome);
            if (!outcome.readOk) {
                PrintError(facade);
                return false;
            }
            return true;
        }
        default:
            TransferFailed(event->code);
            return false;
        }
    }
}

// Waits for the power cycle the write started; prints its end.
int FinishPowerCycle(ControllerSession& session) {
    std::printf("power cycle started\n");
    std::fflush(stdout);
    const std::optional<KI_OperationEvent> end = session.Next();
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
int FinishWrite(ControllerSession& session) {
    for (;;) {
        const std::optional<KI_OperationEvent> event = session.Next();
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
        const KI_CommandOutcome outcome = session.Outcome();
        WarnBlocksNotInSync(outcome);
        std::printf("wrote %lu bytes\n", outcome.announced);
        if (event->step != KI_OperationStep::PowerCycleStarted) {
            std::printf("power cycle none\n");
            return kExitDone;
        }
        return FinishPowerCycle(session);
    }
}

// A write that brought only part of the program to the system: the module missing was told
// when it started; a short transfer is told now.
void TellShortTransfer(const KI_CommandOutcome& outcome) {
    if (outcome.partial == KI_PartialWrite::ShortTransfer) {
        std::fprintf(stderr, "partial write: %lu of %lu bytes moved\n", outcome.moved,
                     outcome.announced);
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
    const KI_ControllerCommand command =
        diagnostics ? KI_ControllerCommand::Diagnose : KI_ControllerCommand::Read;
    if (!session.WaitForSystem(command)) {
        return kExitNoSystem;
    }
    if (!session.Start(command)) {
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
    if (!session.WaitForSystem(KI_ControllerCommand::Erase)) {
        return kExitNoSystem;
    }
    if (!session.Start(KI_ControllerCommand::Erase)) {
        PrintError(facade);
        return kExitFailed;
    }
    const std::optional<KI_OperationEvent> event = session.Next();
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
    if (!session.WaitForSystem(KI_ControllerCommand::Write)) {
        return kExitNoSystem;
    }
    if (!session.Start(KI_ControllerCommand::Write, line.Flag("--power-cycle"))) {
        PrintError(facade);
        return kExitFailed;
    }
    // A module missing from the system: the rest is written, but the program is not.
    const bool moduleMissing = session.Outcome().partial == KI_PartialWrite::ModuleMissing;
    if (moduleMissing) {
        PrintError(facade);
    }
    const int status = FinishWrite(session);
    const KI_CommandOutcome outcome = session.Outcome();
    TellShortTransfer(outcome);
    return outcome.partial != KI_PartialWrite::None ? kExitFailed : status;
}
