// kvt-bench-comms: how close a read and a verified write of a whole controller system come to
// the time the wire needs. It logs on, runs an information read so that the background scan
// finds every module, builds each module from the module database, reads the program blocks of
// every module through the comms thread's transfer interface, changes their values and writes
// them back with verification. Per pass it prints one line: system, pass, baud, bytes each way,
// wire time (characters x their bits / baud), measured time (StartTransfer to the completion
// code), their ratio and the share of that time spent in the pauses the scripts prescribe.
//
//   kvt-bench-comms [--system qv|tq] [--fast] [--port N] [--logs DIR] [--blocks N]
//                   [--unthrottled] [--mdb FOLDER] [--type N]
//
// Without --port it serves the sample system from an in-process controller simulator at the
// real line speed (the simulator's throttle; --unthrottled drops it, for a quick run that
// checks no time). --port N talks to whatever system is on port N instead.

#include "CommsBenchSupport.h"

#include "Simulator.h"
#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "comms/thread/KS_CommsThread.h"
#include "comms/transport/KS_EmulatorInterface.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "platform/TickClock.h"
#include "services/CSingleton.h"
#include "services/KP_CommsLogStream.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace comms_bench;

namespace {

constexpr MessageId kObserverMessage = 0x8201;
constexpr MessageId kStatusMessage = 0x8202;
// The serial port number the in-process simulator's pseudo-terminal is given.
constexpr std::int32_t kSimulatorPort = 200;
// The sample system's module types are built as type 1 unless told otherwise.
constexpr std::uint16_t kDefaultType = 1;
// Longer than any pass of the sample system takes at 9600 baud.
constexpr std::chrono::seconds kPassLimit{900};
constexpr std::chrono::seconds kLogonLimit{60};

struct Options {
    bool tq = false;
    bool fast = false;
    std::optional<std::int32_t> port; // none: the in-process simulator
    std::string logs;
    int blocks = 0; // 0: every block
    bool throttle = true;
    std::string mdb;
    std::uint16_t type = kDefaultType;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kvt-bench-comms [--system qv|tq] [--fast] [--port N] [--logs DIR]\n"
                 "                       [--blocks N] [--unthrottled] [--mdb FOLDER] [--type N]\n");
}

bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (option == "--system" && hasValue) {
            const std::string system = argv[++i];
            if (system != "qv" && system != "tq")
                return std::nullopt;
            options.tq = system == "tq";
        } else if (option == "--fast") {
            options.fast = true;
        } else if (option == "--port" && hasValue &&
                   ParseNumber(argv[++i], std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), number)) {
            // Any number: the comms thread says why one is no port.
            options.port = static_cast<std::int32_t>(number);
        } else if (option == "--logs" && hasValue) {
            options.logs = argv[++i];
        } else if (option == "--blocks" && hasValue && ParseNumber(argv[++i], 1, 100000, number)) {
            options.blocks = static_cast<int>(number);
        } else if (option == "--unthrottled") {
            options.throttle = false;
        } else if (option == "--mdb" && hasValue) {
            options.mdb = argv[++i];
        } else if (option == "--type" && hasValue && ParseNumber(argv[++i], 0, 255, number)) {
            options.type = static_cast<std::uint16_t>(number);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

fs::path ProgramFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

bool ScanDatabase(const fs::path& folder) {
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    librarian->SetBaseDirectory(folder.parent_path().string());
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
    return CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase();
}

// One module of the system, built from its definition, with its program transfer list.
struct BuiltModule {
    std::uint16_t id = 0;
    KM_Module* module = nullptr;
    KM_TransferList* list = nullptr;
    ~BuiltModule() { KM_ModuleBuilder::DestroyModule(&module); }
};

// Builds the selected module as the program layer does: its version descriptor from the
// target, then its type.
bool BuildModule(KS_CommsThread& thread, std::uint16_t moduleId, std::uint16_t type,
                 BuiltModule& built) {
    std::uint16_t descriptor[kVersionDescriptorWords];
    if (!thread.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eInputPreload, nullptr) ||
        !thread.GetSelectedModuleVerDescriptor(descriptor)) {
        std::fprintf(stderr, "kvt-bench-comms: module 0x%04X is not connected\n", moduleId);
        return false;
    }
    bool invalid = false;
    built.id = moduleId;
    // A module whose type parameter links to another module's (the seating module takes the
    // master's) cannot store its type outside a program, but is typed, its defaults set.
    if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, true, &built.module) ||
        (!KM_ModuleBuilder::AddTypeSpecificInformationToModule(built.module, type, true,
                                                               &invalid) &&
         built.module->GetType() != type)) {
        std::fprintf(stderr, "kvt-bench-comms: module 0x%04X version %u type %u not built\n",
                     moduleId, descriptor[0], type);
        return false;
    }
    if (!KM_ModuleMethods::FindTransferList(built.module, &thread, TRANSFER_CLASS_PROG,
                                            &built.list)) {
        std::fprintf(stderr, "kvt-bench-comms: module 0x%04X has no program transfer list\n",
                     moduleId);
        return false;
    }
    return true;
}

// The blocks of the list that take part in a transfer of that direction (a block only written
// is never read, and one only read never written, as the program layer moves them), at most the
// limit (0: all).
std::vector<std::pair<KM_Block*, TRANSFER_ENTRY>> BlocksOf(const BuiltModule& built,
                                                           std::int32_t direction, int limit) {
    std::vector<std::pair<KM_Block*, TRANSFER_ENTRY>> blocks;
    const auto& entries = built.list->GetEntries();
    for (int i = 0; i < built.list->GetNumChildren(); ++i) {
        if (limit > 0 && static_cast<int>(blocks.size()) >= limit) {
            break;
        }
        if (static_cast<std::size_t>(i) >= entries.size()) {
            break;
        }
        const TRANSFER_ENTRY& entry = entries[static_cast<std::size_t>(i)];
        const bool takesPart = direction == KS_TransferIF::eOutput ? entry.OutCase : entry.InCase;
        auto* block = dynamic_cast<KM_Block*>(built.module->GetItem(built.list->GetChild(i)));
        if (takesPart && block != nullptr && block->GetTransferCmd() != nullptr) {
            blocks.emplace_back(block, entry);
        }
    }
    return blocks;
}

// Changes one byte of every segment the blocks hold, so that the write finds every block
// changed against what the cache read. A segment the read did not fill (a block that is only
// written, such as the program properties) is given its whole size, as a program carries it.
void ChangeValues(const BuiltModule& built, int limit) {
    for (const auto& [block, entry] : BlocksOf(built, KS_TransferIF::eOutput, limit)) {
        for (int i = 0; i < block->GetNumChildren(); ++i) {
            auto* segment = dynamic_cast<KM_Segment*>(built.module->GetItem(block->GetChild(i)));
            if (segment == nullptr || segment->GetDataActualSize() == 0) {
                continue;
            }
            std::vector<std::uint8_t> bytes(segment->GetDataActualSize(), 0);
            if (segment->HasData()) {
                segment->GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            }
            bytes.back() = static_cast<std::uint8_t>(bytes.back() ^ 0x01);
            segment->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
    }
}

struct PassResult {
    bool ok = false;
    std::uint32_t code = 0;
    double seconds = 0;
    double pauseSeconds = 0;
    ByteCounts bytes;
    std::vector<std::string> notInSync;
    // Blocks the link delivered but the module did not take (the read's second bracket).
    std::vector<std::string> notTaken;
};

class Bench {
public:
    // With the simulator in this process, the bytes each way are the simulator's counts (the
    // emulator link traces none); else the comms log's.
    Bench(const Options& options, PauseCountingClock& clock, const fs::path& logs,
          kvt_sim::Simulator* simulator)
        : m_options(options), m_clock(clock), m_commsLog(logs / kCommsLogFileName),
          m_simulator(simulator) {
        m_thread.Context().SetStatusWindow(m_status.Handle(), kStatusMessage);
        m_thread.AddObserver(m_codes.Handle());
        m_thread.SetObserverMessage(kObserverMessage);
    }
    ~Bench() {
        m_modules.clear();
        m_thread.Stop();
        m_thread.Context().SetStatusWindow(kNoWindow, 0);
        m_thread.RemoveObserver(m_codes.Handle());
    }

    bool LogOn(std::int32_t port) {
        if (!m_thread.Start(port)) {
            std::fprintf(stderr, "kvt-bench-comms: port %d does not open: %s\n", port,
                         m_thread.StartFailure().c_str());
            return false;
        }
        if (WaitForCode(m_codes, {eCommsLogonComplete}, kLogonLimit) == 0) {
            std::fprintf(stderr, "kvt-bench-comms: no system answers on port %d\n", port);
            return false;
        }
        m_thread.Context().m_blockCache->SetKeep(true);
        OfferTheFamilyToTheScan();
        return true;
    }

    // A program names the modules it is made of, and the program layer offers them to the
    // background scan, which connects every one that answers. The bench's program is the whole
    // system: every module type of the master's protocol family.
    void OfferTheFamilyToTheScan() {
        std::uint16_t master = 0;
        KS_CommsProtocolABC masterType;
        const KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
        if (database == nullptr || !m_thread.GetMasterModule(master) ||
            !masterType.LoadProtocol(master)) {
            return;
        }
        for (int index = 0; index < database->NumModules(); ++index) {
            std::uint16_t moduleId = 0;
            KS_CommsProtocolABC candidate;
            if (database->GetModuleID(index, moduleId) && moduleId != master &&
                candidate.LoadProtocol(moduleId) &&
                candidate.GetProtocol() == masterType.GetProtocol()) {
                m_thread.AddModuleToScan(moduleId, MOD_INFO{});
            }
        }
    }

    // The information read of the master's information blocks, then the background scan until
    // it has found the bus (eCommsScanFinished).
    bool InformationRead() {
        std::uint16_t master = 0;
        if (!m_thread.GetMasterModule(master)) {
            std::fprintf(stderr, "kvt-bench-comms: no master module\n");
            return false;
        }
        BuiltModule built;
        if (!BuildModule(m_thread, master, m_options.type, built)) {
            return false;
        }
        if (!m_thread.StartTransfer(KS_TransferIF::eInputPreload)) {
            return false;
        }
        m_thread.SetTransferMessages(eCommsInfoReadStarted, eCommsInfoReadDone,
                                     eCommsInfoReadFailed);
        m_thread.SelectModule(master, 0xFFFF, KS_TransferIF::eInputPreload, nullptr);
        KM_MapIterator items(built.module->GetItemMap());
        for (bool more = items.First(); more && !items.IsDone(); items.Next()) {
            auto* list = dynamic_cast<KM_TransferList*>(items.GetCurrentItem());
            if (list != nullptr && list->Matches(&m_thread, TRANSFER_CLASS_INFO)) {
                list->ClearTransferFlags();
                list->DoTransfer(m_thread);
            }
        }
        m_thread.EndTransfer();
        const std::uint32_t code = WaitForCode(
            m_codes, {eCommsInfoReadDone, eCommsInfoReadFailed, eCommsNoSystem}, kLogonLimit);
        if (code != eCommsInfoReadDone) {
            std::fprintf(stderr, "kvt-bench-comms: the information read ended with code %u\n",
                         code);
            return false;
        }
        if (WaitForCode(m_codes, {eCommsScanFinished, eCommsNoSystem}, kLogonLimit) !=
            eCommsScanFinished) {
            std::fprintf(stderr, "kvt-bench-comms: the background scan did not finish\n");
            return false;
        }
        return true;
    }

    bool BuildSystem() {
        for (const auto& [moduleId, info] : m_thread.Context().ConnectedModulesSnapshot()) {
            auto built = std::make_unique<BuiltModule>();
            if (!BuildModule(m_thread, moduleId, m_options.type, *built)) {
                return false;
            }
            m_modules.push_back(std::move(built));
        }
        return !m_modules.empty();
    }

    PassResult ReadPass() {
        PassResult result = TimedTransfer(
            KS_TransferIF::eInputPreload,
            {eCommsProgramReadStarted, eCommsProgramReadDone, eCommsProgramReadFailed},
            [&](KM_Block& block, TRANSFER_ENTRY entry) {
                return block.TransferBlock(m_thread, entry);
            });
        if (result.ok) {
            // The blocks read into the modules, as the program layer takes them on success.
            result.ok = m_thread.StartTransfer(KS_TransferIF::eInput);
            m_thread.ClearTransferMessages();
            ForEachBlock(KS_TransferIF::eInput, [&](KM_Block& block, TRANSFER_ENTRY entry) {
                if (!block.TransferBlock(m_thread, entry)) {
                    std::uint16_t number = 0;
                    std::uint16_t subBlock = 0;
                    block.GetBlockIDs(number, subBlock);
                    result.notTaken.push_back(KeyName({m_currentModule, number, subBlock}));
                }
                return true;
            });
            result.ok = result.ok && result.notTaken.empty();
            m_thread.EndTransfer();
        }
        return result;
    }

    PassResult WritePass() {
        for (const auto& built : m_modules) {
            ChangeValues(*built, m_options.blocks);
        }
        return TimedTransfer(
            KS_TransferIF::eOutput,
            {eCommsProgramWriteStarted, eCommsProgramWriteDone, eCommsProgramWriteFailed},
            [&](KM_Block& block, TRANSFER_ENTRY entry) {
                entry.Verify = true;
                return block.TransferBlock(m_thread, entry);
            });
    }

    // The line speed and the bits each character takes on it.
    LineSettings Line() {
        LineSettings line;
        m_fastMode = TakeStatusText(m_status, KS_StatusText::kFastMode) || m_fastMode;
        if (const KS_CommsProtocolABC* protocol = m_thread.Context().Protocol()) {
            line = LineSettingsOf(*protocol->GetProtocolData(), m_fastMode);
        }
        return line;
    }

private:
    struct Mark {
        Clock::time_point start;
        std::uint64_t pauseMicros = 0;
        std::uintmax_t logOffset = 0;
        ByteCounts simulatorBytes;
    };

    ByteCounts SimulatorBytes() const {
        ByteCounts counts;
        if (m_simulator != nullptr) {
            counts.transmitted = m_simulator->BytesIn().size();
            counts.received = m_simulator->BytesOut().size();
        }
        return counts;
    }

    struct Codes {
        std::uint32_t start;
        std::uint32_t success;
        std::uint32_t failure;
    };

    // One pass: StartTransfer, every block handed over, EndTransfer, and the wait for the
    // completion code, timed from the start to that code.
    template <typename Action>
    PassResult TimedTransfer(std::int32_t direction, const Codes& codes, Action action) {
        PassResult result;
        const Mark mark = Begin();
        if (!m_thread.StartTransfer(direction)) {
            return result;
        }
        m_thread.SetTransferMessages(codes.start, codes.success, codes.failure);
        ForEachBlock(direction, action);
        m_thread.EndTransfer();
        result.code =
            WaitForCode(m_codes, {codes.success, codes.failure, eCommsNoSystem}, kPassLimit);
        End(mark, result);
        result.ok = result.code == codes.success && result.notInSync.empty();
        return result;
    }

    template <typename Action> void ForEachBlock(std::int32_t direction, Action action) {
        for (const auto& built : m_modules) {
            if (!m_thread.SelectModule(built->id, 0xFFFF, direction, nullptr)) {
                continue;
            }
            built->list->ClearTransferFlags();
            m_currentModule = built->id;
            for (const auto& [block, entry] : BlocksOf(*built, direction, m_options.blocks)) {
                if (!action(*block, entry)) {
                    std::uint16_t number = 0;
                    std::uint16_t subBlock = 0;
                    block->GetBlockIDs(number, subBlock);
                    std::fprintf(stderr,
                                 "kvt-bench-comms: block 0x%02X of module 0x%04X not handed over\n",
                                 number, built->id);
                }
                Remember(built->id, *block);
            }
        }
        m_thread.DeselectModule(0);
    }

    void Remember(std::uint16_t moduleId, KM_Block& block) {
        const TRANSFER_CMD* command = block.GetTransferCmd();
        for (std::uint32_t sub = command->SubBlock; sub <= command->LastSubBlock; ++sub) {
            m_scheduled.push_back({moduleId, command->Block, static_cast<std::uint16_t>(sub)});
        }
    }

    Mark Begin() {
        m_scheduled.clear();
        return {Clock::now(), m_clock.PauseMicros(), FileSize(m_commsLog), SimulatorBytes()};
    }

    void End(const Mark& mark, PassResult& result) {
        result.seconds = std::chrono::duration<double>(Clock::now() - mark.start).count();
        result.pauseSeconds = static_cast<double>(m_clock.PauseMicros() - mark.pauseMicros) / 1e6;
        if (m_simulator != nullptr) {
            const ByteCounts now = SimulatorBytes();
            result.bytes.transmitted = now.transmitted - mark.simulatorBytes.transmitted;
            result.bytes.received = now.received - mark.simulatorBytes.received;
        } else {
            result.bytes = CountLoggedBytes(m_commsLog, mark.logOffset);
        }
        for (const KS_BlockKey& key : m_scheduled) {
            const auto item =
                m_thread.Context().m_blockCache->Find(key.module, key.block, key.subBlock);
            if (item == nullptr || !item->m_inSync) {
                result.notInSync.push_back(KeyName(key));
            }
        }
    }

    const Options& m_options;
    PauseCountingClock& m_clock;
    std::uint16_t m_currentModule = 0; // the module whose blocks ForEachBlock hands over
    fs::path m_commsLog;
    kvt_sim::Simulator* m_simulator;
    QueueMessageTarget m_codes;
    QueueMessageTarget m_status;
    bool m_fastMode = false; // the status window was told of the change to 19200 baud
    KS_CommsThread m_thread;
    std::vector<std::unique_ptr<BuiltModule>> m_modules;
    std::vector<KS_BlockKey> m_scheduled;
};

void PrintPass(const Options& options, const char* pass, const LineSettings& line,
               const PassResult& result) {
    const double wire = WireSeconds(result.bytes, line);
    std::printf("system %s  pass %-5s  baud %5u  bytes out %7llu in %7llu  wire %8.3f s  "
                "measured %8.3f s  ratio %5.3f  pauses %5.1f%%",
                options.tq ? "tq" : "qv", pass, line.baud,
                static_cast<unsigned long long>(result.bytes.transmitted),
                static_cast<unsigned long long>(result.bytes.received), wire, result.seconds,
                wire > 0 ? result.seconds / wire : 0.0,
                result.seconds > 0 ? 100.0 * result.pauseSeconds / result.seconds : 0.0);
    const double floor = wire + result.pauseSeconds;
    std::printf("  ratio to wire+pauses %5.3f", floor > 0 ? result.seconds / floor : 0.0);
    std::printf("\n");
    if (!result.ok) {
        std::printf("  FAILED with code %u; blocks not in sync:", result.code);
        for (const std::string& block : result.notInSync) {
            std::printf(" %s", block.c_str());
        }
        std::printf("%s\n", result.notInSync.empty() ? " none" : "");
        if (!result.notTaken.empty()) {
            std::printf("  blocks read but not taken by their module:");
            for (const std::string& block : result.notTaken) {
                std::printf(" %s", block.c_str());
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    const Options& options = *parsed;
    const fs::path mdb =
        options.mdb.empty() ? ProgramFolder() / ".." / "data" / "MDB" : fs::path(options.mdb);
    if (!ScanDatabase(fs::weakly_canonical(mdb))) {
        std::fprintf(stderr, "kvt-bench-comms: no module database in %s\n", mdb.c_str());
        return 1;
    }

    // The logs go where asked, else to a folder of the run's own; the comms log counts the
    // bytes each way.
    std::optional<ScratchFolder> scratch;
    fs::path logs = options.logs;
    if (logs.empty()) {
        scratch.emplace("kvt-bench-comms");
        logs = scratch->Path();
    }
    std::error_code error;
    fs::create_directories(logs, error);
    LogStreams streams(logs);
    if (!streams.Open()) {
        std::fprintf(stderr, "kvt-bench-comms: the logs cannot be written in %s\n", logs.c_str());
        return 1;
    }

    std::unique_ptr<kvt_sim::Simulator> simulator;
    std::int32_t port = options.port.value_or(0);
    if (!options.port) {
        simulator = StartSimulator(options.tq, options.fast, options.throttle,
                                   fs::weakly_canonical(mdb).string(), logs, kSimulatorPort, port);
        if (simulator == nullptr) {
            return 1;
        }
    }

    // The emulator link waits for input in sleeps of 5 ms, which are no pauses.
    PauseCountingClock clock(port == KS_CommsThread::kEmulatorPort ? std::chrono::milliseconds(5)
                                                                   : std::chrono::milliseconds(0));
    SetTickClock(&clock);
    int status = 0;
    {
        Bench bench(options, clock, logs, simulator.get());
        if (!bench.LogOn(port) || !bench.InformationRead() || !bench.BuildSystem()) {
            status = 1;
        } else {
            const PassResult read = bench.ReadPass();
            PrintPass(options, "read", bench.Line(), read);
            const PassResult write = read.ok ? bench.WritePass() : PassResult{};
            if (read.ok) {
                PrintPass(options, "write", bench.Line(), write);
            }
            status = read.ok && write.ok ? 0 : 1;
        }
    }
    SetTickClock(nullptr);
    if (simulator != nullptr) {
        simulator->Stop();
    }
    return status;
}
