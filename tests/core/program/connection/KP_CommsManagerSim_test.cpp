// The comms manager against the controller simulator: the comms thread it owns logs on to the
// simulated system, and its notifications, pumped through a queue as the GUI's message loop
// would, make the connected system known. Cases the simulator cannot provoke hand the manager
// a notification directly.
#include "CommsManagerTest.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "model/items/KM_Module.h"
#include "platform/MessageRegistry.h"
#include "support/AbortFlagsReset.h"
#include "support/DeviceFolderScope.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/SampleDatabaseScope.h"
#include "support/StartedSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using comms_manager_test::TestCommsManager;
using comms_manager_test::UiModeScope;
using sim_system::Eventually;
using sim_system::kWait;
using sim_system::SimSystemOptions;

// The simulator on a port of the manager's list and the manager's thread logging on to it.
class ManagerOnSim {
public:
    explicit ManagerOnSim(SimSystemOptions options = SimSystemOptions::Qv())
        : m_options(std::move(options)),
          m_sim(sim_system::SimOptionsOf(m_options), LineOf(m_options), m_options.faults) {
        m_manager = std::make_unique<TestCommsManager>(
            m_options.socket ? std::make_shared<KS_LogonSource>()
                             : std::make_shared<sim_system::PseudoTerminalLogonSource>());
        m_manager->RegisterCommsObserver(
            m_codes.Handle(), RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
        m_manager->RegisterCommsStatusWindow(
            m_status.Handle(), RegisterWindowMessage(KP_CommsManager::kStatusMessageName));
        std::vector<std::string> ports;
        EXPECT_TRUE(m_manager->GetPortList(&ports));
    }
    // The thread ends before the simulator: a loaded machine may need longer than Stop waits.
    ~ManagerOnSim() {
        KS_CommsThread& thread = m_manager->CommsThread();
        if (thread.Running()) {
            thread.Abort();
            if (thread.PostEventAndWait(eEventExit, eEventExit, sim_system::kWaitMs)) {
                Eventually([&] { return !thread.Running(); });
            }
        }
        m_manager.reset();
    }
    ManagerOnSim(const ManagerOnSim&) = delete;
    ManagerOnSim& operator=(const ManagerOnSim&) = delete;

    TestCommsManager& Manager() { return *m_manager; }
    KS_CommsContext& Context() { return m_manager->Context(); }
    std::string PortName() const {
        return m_options.socket ? KP_CommsManager::kEmulatorPortName
                                : "COM" + std::to_string(sim_system::kSerialPort);
    }
    bool Connect() { return m_manager->SetCommPort(PortName()); }

    // Hands every notification to the manager, in order, up to and including one of the final
    // codes; the codes handed, progress left out. eCommsLogonComplete hands the manager the
    // replacement map when one is given.
    std::vector<unsigned> PumpUntil(const std::set<unsigned>& finals,
                                    const MOD_TABLE* replacement = nullptr) {
        std::vector<unsigned> codes;
        for (;;) {
            const std::optional<PostedMessage> message = m_codes.Take(kWait);
            if (!message) {
                ADD_FAILURE() << "no final code came";
                return codes;
            }
            const auto code = static_cast<unsigned>(message->wParam);
            LParam argument = message->lParam;
            if (code == eCommsLogonComplete && replacement != nullptr) {
                argument = reinterpret_cast<LParam>(replacement);
            }
            if (code != eCommsProgress) {
                codes.push_back(code);
            }
            m_manager->OnCommsMessage(code, argument);
            if (finals.count(code) != 0) {
                return codes;
            }
        }
    }
    // Connects and pumps up to the end of the information read; the codes from the log-on on
    // (a starting thread first says that no system is connected yet).
    std::vector<unsigned> ConnectAndRead(const MOD_TABLE* replacement = nullptr) {
        EXPECT_TRUE(Connect());
        std::vector<unsigned> codes = {PumpUntil({eCommsLoggedOnMaster}).back()};
        const std::vector<unsigned> read =
            PumpUntil({eCommsInfoReadDone, eCommsInfoReadFailed, eCommsNoSystem}, replacement);
        codes.insert(codes.end(), read.begin(), read.end());
        return codes;
    }
    // While the thread waits, as the message loop would meet it between two notifications.
    template <typename Action> void WhileSuspended(Action action) {
        KS_CommsThread& thread = m_manager->CommsThread();
        ASSERT_TRUE(thread.Suspend(sim_system::kWaitMs));
        action();
        ASSERT_TRUE(thread.Enable(sim_system::kWaitMs));
    }
    // eCommsLogonComplete once more, without the thread logging on again (no eCommsNoSystem
    // before it).
    void LogonCompleteAgain() {
        const MOD_TABLE* found = nullptr;
        WhileSuspended([&] { found = Context().KeepConnectedModulesForPosting(); });
        m_manager->OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(found));
    }
    std::shared_ptr<BlockCacheItem> Cached(std::uint16_t module, std::uint16_t block) {
        return Context().m_blockCache->Find(module, block, 0);
    }
    // The cache's items of the module's blocks (first sub-blocks), by block number.
    std::map<std::uint16_t, std::shared_ptr<BlockCacheItem>> CachedBlocks(std::uint16_t module,
                                                                          std::uint16_t version) {
        std::map<std::uint16_t, std::shared_ptr<BlockCacheItem>> items;
        for (const kvt_sim::SimBlock& block : sim_system::SampleModule(module, version).blocks) {
            if (auto item =
                    Context().m_blockCache->Find(module, block.block, block.firstSubBlock)) {
                items[block.block] = std::move(item);
            }
        }
        return items;
    }
    std::string Command(const std::string& line) { return m_sim.Console(line); }
    void AddFault(const std::string& fault) { m_sim.AddFault(fault); }
    std::vector<std::string> LogLines() { return m_log.CloseToLines(); }
    // The observer leaves, and comes back under the program's message id.
    void StopWatching() { m_manager->UnregisterCommsObserver(m_codes.Handle()); }
    void WatchAgain() {
        m_manager->RegisterCommsObserver(
            m_codes.Handle(), RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
    }
    // Waits for the status text the thread shows once it has logged on and only polls.
    bool WaitForStatusText(const std::string& text) {
        while (const std::optional<sim_system::CollectingTarget::Entry> entry = m_status.Take()) {
            if (entry->text == text) {
                return true;
            }
        }
        return false;
    }
    // The next notification, not handed to the manager.
    std::optional<PostedMessage> TakeCode() { return m_codes.Take(kWait); }
    std::size_t PendingCodes() const { return m_codes.Pending(); }
    std::vector<unsigned> TakePendingCodes() {
        std::vector<unsigned> codes;
        while (const auto message = m_codes.Take(std::chrono::milliseconds(0))) {
            codes.push_back(static_cast<unsigned>(message->wParam));
        }
        return codes;
    }

private:
    static StartedSimulator::Line LineOf(const SimSystemOptions& options) {
        if (options.socket) {
            return StartedSimulator::Line::Socket(testing::TempDir() + "kvt-cm-" +
                                                  std::to_string(::getpid()) + ".sock");
        }
        return StartedSimulator::Line::PseudoTerminal(sim_system::kSerialPort);
    }

    SimSystemOptions m_options;
    DeviceFolderScope m_devices;
    UiModeScope m_mode{UIMODE_ENGINEERING};
    SampleDatabaseScope m_database;
    AbortFlagsReset m_flags;
    LogCapture m_log{KS_LogType::I | KS_LogType::W | KS_LogType::E};
    StartedSimulator m_sim;
    QueueMessageTarget m_codes;
    sim_system::CollectingTarget m_status{true};
    std::unique_ptr<TestCommsManager> m_manager;
};

std::vector<std::uint16_t> ModuleIds(const KP_Program& program) {
    std::vector<std::uint16_t> ids;
    for (int index = 0; index < program.NumModules(); ++index) {
        std::uint16_t id = 0;
        EXPECT_TRUE(program.GetModuleID(index, id));
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

const std::vector<unsigned> kConnection = {1, 2, 9, 10, 9, 11};

TEST(CommsManagerOnSim, TheConnectedSystemBecomesKnownAndValid) {
    ManagerOnSim system;
    std::string name = "untouched";
    EXPECT_FALSE(system.Manager().GetConnectedSystemName(name));
    EXPECT_EQ(name, "untouched");

    EXPECT_EQ(system.ConnectAndRead(), kConnection);
    TestCommsManager& manager = system.Manager();
    EXPECT_TRUE(manager.SystemValid());
    EXPECT_TRUE(manager.CanRead());
    std::string expected;
    manager.ConnectedSystem().GetName(expected);
    ASSERT_TRUE(manager.GetConnectedSystemName(name));
    EXPECT_EQ(name, expected);
    // The log-on finds the master alone; its system backup names the modules that take part.
    // 0xA000 takes no part and is left to the background scan.
    EXPECT_EQ(ModuleIds(manager.ConnectedSystem()),
              (std::vector<std::uint16_t>{0x0100, 0x0800, 0x0A00}));
    EXPECT_EQ(manager.NumConnectedModules(), 3);
    for (int index = 0; index < manager.NumConnectedModules(); ++index) {
        KM_Module* module = nullptr;
        ASSERT_TRUE(manager.ConnectedSystem().GetModulePtr(index, module));
        EXPECT_EQ(module->GetType(), 1) << module->GetModuleID();
    }
    EXPECT_TRUE(manager.ConnectedSystem().HasValidLinkage());
    const auto lines = system.LogLines();
    EXPECT_TRUE(Contains(lines, "CommsManager::ReadPreInfo() - succeeded"));
    EXPECT_TRUE(Contains(lines, "CommsManager::ReadInfo() - succeeded"));
    EXPECT_TRUE(Contains(lines, "CommsManager::PostReadInfo() - succeeded"));
    EXPECT_FALSE(Contains(lines, "CommsManager::ReadBackground():"))
        << "the information read starts no background read";
}

// The cache outlives a new log-on of a system with the same serial number; another number
// drops it. The identity block is read again either way (as after a partial clear that did
// not keep it), so that the number is the one the controller holds now.
TEST(CommsManagerOnSim, TheSerialNumberDecidesWhetherTheCacheIsKept) {
    struct Case {
        const char* what;
        const char* serialNumber; // set in the simulator between the two log-ons
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the same system", nullptr, true},
        {"another serial number", "0102030405060708", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManagerOnSim system;
        ASSERT_EQ(system.ConnectAndRead(), kConnection);
        const std::shared_ptr<BlockCacheItem> systemBlock = system.Cached(0x0800, 8);
        ASSERT_NE(systemBlock, nullptr);
        if (c.serialNumber != nullptr) {
            EXPECT_EQ(system.Command(std::string("set 800 PublicSerialNumber ") + c.serialNumber)
                          .rfind("set ", 0),
                      0U);
        }
        system.WhileSuspended([&] { system.Cached(0x0800, 1)->ReleaseData(); });
        system.LogonCompleteAgain();
        system.PumpUntil({eCommsInfoReadDone, eCommsInfoReadFailed});
        EXPECT_TRUE(system.Manager().SystemValid());
        EXPECT_TRUE(system.Context().m_blockCache->Keep());
        EXPECT_EQ(system.Cached(0x0800, 8) == systemBlock, c.kept);
    }
}

// The single-module system's master publishes no serial number: nothing tells that the cache
// is still its own.
TEST(CommsManagerOnSim, AMasterWithoutSerialNumberDropsTheCacheAtEveryPreInformationRead) {
    ManagerOnSim system(SimSystemOptions::Tq());
    const auto codes = system.ConnectAndRead();
    ASSERT_EQ(codes.back(), eCommsInfoReadDone);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto before = system.CachedBlocks(0xFF21, 4);
        ASSERT_FALSE(before.empty());
        system.LogonCompleteAgain();
        system.PumpUntil({eCommsInfoReadDone, eCommsInfoReadFailed});
        EXPECT_FALSE(system.Context().m_blockCache->Keep());
        EXPECT_TRUE(system.Manager().SystemValid());
        for (const auto& [block, item] : system.CachedBlocks(0xFF21, 4)) {
            EXPECT_NE(item, before.count(block) != 0 ? before.at(block) : nullptr)
                << "block " << block << " was read anew";
        }
    }
}

TEST(CommsManagerOnSim, BlocksThatFailTheirChecksumLeaveNoSystem) {
    SimSystemOptions options = SimSystemOptions::Qv();
    options.faults = {"bad-checksum"};
    ManagerOnSim system(options);
    EXPECT_EQ(system.ConnectAndRead(), (std::vector<unsigned>{1, 2, 9, 12}));
    EXPECT_FALSE(system.Manager().SystemValid());
    EXPECT_EQ(system.Manager().NumConnectedModules(), 0);
}

// A system whose information names a module the read does not find in the connected system.
TEST(CommsManagerOnSim, AnInformationReadThatFindsNoModuleLeavesTheSystemInvalid) {
    ManagerOnSim system;
    const MOD_TABLE unknown = {{0x0B00, MakeProtocolModInfo(1)}};
    EXPECT_EQ(system.ConnectAndRead(&unknown), kConnection);
    EXPECT_FALSE(system.Manager().SystemValid());
    std::string name;
    EXPECT_FALSE(system.Manager().GetConnectedSystemName(name));
    EXPECT_TRUE(Contains(system.LogLines(), "CommsManager::PostReadInfo() - failed (2)"));
}

TEST(CommsManagerOnSim, ASilentSystemIsForgotten) {
    ManagerOnSim system;
    ASSERT_EQ(system.ConnectAndRead(), kConnection);
    system.AddFault("silent");
    const auto codes = system.PumpUntil({eCommsNoSystem});
    EXPECT_EQ(codes.back(), eCommsNoSystem);
    EXPECT_FALSE(system.Manager().SystemValid());
    EXPECT_EQ(system.Manager().NumConnectedModules(), 0);
}

// After a write the information is read again, and once the scan has ended that read is
// followed by a background read; the information read after a log-on is not.
TEST(CommsManagerOnSim, AWriteDoneReadsTheInformationAndThenInTheBackground) {
    ManagerOnSim system;
    ASSERT_EQ(system.ConnectAndRead(), kConnection);
    ASSERT_TRUE(Eventually([&] { return system.Manager().CanDiag(); }));
    system.Manager().OnCommsMessage(eCommsProgramWriteDone, 0);
    EXPECT_TRUE(system.Manager().SystemValid());
    const auto lines = system.LogLines();
    EXPECT_EQ(CountOf(lines, "CommsManager::PostReadInfo() - succeeded"), 2U);
    EXPECT_EQ(CountOf(lines, "CommsManager::ReadBackground():"), 1U);
    EXPECT_EQ(CountOf(lines, "CommsManager::ReadBackground() - succeeded"), 1U);
}

TEST(CommsManagerOnSim, CodesWithoutAnActionLeaveAValidSystemAlone) {
    ManagerOnSim system;
    ASSERT_EQ(system.ConnectAndRead(), kConnection);
    const std::shared_ptr<BlockCacheItem> systemBlock = system.Cached(0x0800, 8);
    for (const unsigned code : {1U, 4U, 8U, 9U, 13U, 16U, 19U, 20U, 21U, 22U, 23U, 24U}) {
        SCOPED_TRACE(code);
        system.Manager().OnCommsMessage(code, 0);
        EXPECT_TRUE(system.Manager().SystemValid());
        EXPECT_EQ(system.Manager().NumConnectedModules(), 3);
        EXPECT_EQ(system.Cached(0x0800, 8), systemBlock);
    }
}

TEST(CommsManagerOnSim, ThePortInUseAndAPortNotListed) {
    ManagerOnSim system;
    ASSERT_EQ(system.ConnectAndRead(), kConnection);
    TestCommsManager& manager = system.Manager();
    system.TakePendingCodes();

    EXPECT_FALSE(manager.SetCommPort("COM7"));
    EXPECT_TRUE(manager.SetCommPort(system.PortName()));
    std::uint32_t port = 0;
    ASSERT_TRUE(manager.CommsThread().GetPort(port));
    EXPECT_EQ(port, sim_system::kSerialPort);
    EXPECT_TRUE(manager.CommsThread().Running());
    const auto codes = system.TakePendingCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), eCommsStopped), 0) << "not restarted";
    EXPECT_TRUE(manager.SystemValid()) << "nothing forgotten";

    EXPECT_TRUE(manager.SetCommPort(KP_CommsManager::kNoPortName));
    EXPECT_FALSE(manager.CommsThread().Running());
    EXPECT_FALSE(manager.SystemValid());
    EXPECT_EQ(manager.NumConnectedModules(), 0);
    const auto stopped = system.TakePendingCodes();
    EXPECT_EQ(std::count(stopped.begin(), stopped.end(), eCommsStopped), 1);
}

// A read schedules its blocks and returns; eCommsProgramReadDone copies them into the program.
TEST(CommsManagerOnSim, AReadFillsItsProgramWhenItsBlocksHaveCome) {
    struct Case {
        TRANSFER_CLASS transferClass;
        std::vector<std::uint16_t> modules;
    };
    const std::vector<Case> cases = {
        {TRANSFER_CLASS_PROG, {0x0100, 0x0800, 0x0A00}},
        {TRANSFER_CLASS_DIAG, {0x0800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transferClass);
        ManagerOnSim system;
        ASSERT_EQ(system.ConnectAndRead(), kConnection);
        auto program = std::make_shared<KP_Program>();
        ASSERT_TRUE(system.Manager().Read(program, c.transferClass));
        const auto codes = system.PumpUntil({eCommsProgramReadDone, eCommsProgramReadFailed});
        EXPECT_EQ(codes.front(), eCommsProgramReadStarted);
        EXPECT_EQ(codes.back(), eCommsProgramReadDone);
        EXPECT_TRUE(system.Manager().ReadOkay());
        EXPECT_EQ(ModuleIds(*program), c.modules);
    }
}

TEST(CommsManagerOnSim, AReadWhoseBlocksFailLeavesNothingRead) {
    ManagerOnSim system;
    ASSERT_EQ(system.ConnectAndRead(), kConnection);
    system.AddFault("bad-checksum");
    auto program = std::make_shared<KP_Program>();
    ASSERT_TRUE(system.Manager().Read(program, TRANSFER_CLASS_PROG));
    const auto codes = system.PumpUntil({eCommsProgramReadDone, eCommsProgramReadFailed});
    EXPECT_EQ(codes.back(), eCommsProgramReadFailed);
    EXPECT_FALSE(system.Manager().ReadOkay());
    EXPECT_EQ(system.Manager().GetLastError(), KP_Errors::eERROR_CANNOT_INTERPRET);
    EXPECT_EQ(program.use_count(), 1) << "the manager let go of the program";
}

// The TQ master below version 4 cannot erase its event logs.
TEST(CommsManagerOnSim, EventLogsAreErasedWhereTheSystemCan) {
    struct Case {
        std::uint16_t version;
        bool erased;
    };
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.version);
        SimSystemOptions options = SimSystemOptions::Tq();
        options.modules.push_back({0xFF21, c.version, 1, false});
        ManagerOnSim system(options);
        ASSERT_EQ(system.ConnectAndRead().back(), eCommsInfoReadDone);
        EXPECT_EQ(system.Manager().EraseEventLog(), c.erased);
        if (c.erased) {
            EXPECT_EQ(system.PumpUntil({eCommsEventLogsErased, eCommsEventLogEraseFailed}).back(),
                      eCommsEventLogsErased);
        } else {
            EXPECT_EQ(system.Manager().GetLastError(), KP_Errors::eERROR_ERASE_NOT_SUPPORTED);
        }
    }
}

// eCommsLogonComplete may wait in the message queue while the thread loses the system and starts
// over: the map it carries stays the one the log-on found, alive and unchanged.
TEST(CommsManagerOnSim, ALateLogonCompleteStillCarriesItsMap) {
    ManagerOnSim system;
    ASSERT_TRUE(system.Connect());
    system.PumpUntil({eCommsLoggedOnMaster});
    std::optional<PostedMessage> logonComplete;
    while (!logonComplete) {
        const std::optional<PostedMessage> message = system.TakeCode();
        ASSERT_TRUE(message);
        if (message->wParam == eCommsLogonComplete) {
            logonComplete = message;
        }
    }
    system.AddFault("silent");
    for (;;) {
        const std::optional<PostedMessage> message = system.TakeCode();
        ASSERT_TRUE(message);
        if (message->wParam == eCommsNoSystem) {
            break;
        }
    }
    system.Manager().OnCommsMessage(eCommsLogonComplete, logonComplete->lParam);
    EXPECT_EQ(ModuleIds(system.Manager().ConnectedSystem()), (std::vector<std::uint16_t>{0x0800}))
        << "the master as the log-on found it";
    EXPECT_FALSE(system.Manager().SystemValid());
}

// The system may log on before any window watches the link (the program's window is built after
// the port is chosen): the window that comes then is handed the log-on, and the system is read.
TEST(CommsManagerOnSim, AWindowThatStartsWatchingAfterTheLogOnStillHasTheSystemRead) {
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "emulator port" : "pseudo-terminal");
        ManagerOnSim system(socket ? SimSystemOptions::Tq() : SimSystemOptions::Qv());
        system.StopWatching();
        ASSERT_TRUE(system.Connect());
        ASSERT_TRUE(system.WaitForStatusText(KS_StatusText::kIdle));
        system.WatchAgain();
        const std::vector<unsigned> codes =
            system.PumpUntil({eCommsInfoReadDone, eCommsInfoReadFailed, eCommsNoSystem});
        EXPECT_EQ(codes.empty() ? 0u : codes.front(), static_cast<unsigned>(eCommsLogonComplete));
        EXPECT_EQ(codes.empty() ? 0u : codes.back(), static_cast<unsigned>(eCommsInfoReadDone));
        EXPECT_TRUE(system.Manager().SystemValid());
        EXPECT_TRUE(system.Manager().CanRead());
    }
}

} // namespace
