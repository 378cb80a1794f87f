// The comms manager without a controller: the ports it offers and opens, the observers, the
// status window and the logs it hands on, and what each notification does while no comms
// thread runs (every transfer then fails to start).
#include "CommsManagerTest.h"

#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "model/items/KM_Module.h"
#include "platform/MessageRegistry.h"
#include "services/KP_CommsLogStream.h"
#include "support/DeviceFolderScope.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/PseudoTerminal.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using comms_manager_test::TestCommsManager;
using comms_manager_test::UiModeScope;

// Searching backwards from position 0 can only match at index 0, so this is a prefix test that
// never scans the rest of the line. An empty start matches every line.
bool StartsWith(const std::string& line, const std::string& start) {
    return line.rfind(start, 0) == 0;
}

// Gives a count rather than a yes or no, so a test can demand that a message was logged exactly
// once or not at all. The cast turns the signed result of count_if into the unsigned type the
// expectations compare with.
std::size_t LinesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return StartsWith(line, start); }));
}

// --- Ports

TEST(CommsManagerPorts, TheListHoldsTheOpenablePortsAndWhatTheGuiModeOffers) {
    struct Case {
        eUIMODE mode;
        bool withPorts;
        std::vector<std::string> names;
    };
    // The names are in byte order, not port order: '-' sorts before 'C', and COM12 comes before
    // COM3 because '1' is less than '3'. The dashes entry is offered in every mode when there are
    // no ports, but next to real ports only in the engineering and advanced modes. SIM appears in
    // the engineering mode alone.
    const std::vector<Case> cases = {
        {UIMODE_ENGINEERING, true, {"--------", "COM12", "COM3", "SIM"}},
        {UIMODE_ADVANCED, true, {"--------", "COM12", "COM3"}},
        {UIMODE_STANDARD, true, {"COM12", "COM3"}},
        {UIMODE_LITE, true, {"COM12", "COM3"}},
        {UIMODE_WRITE, true, {"COM12", "COM3"}},
        {UIMODE_ENGINEERING, false, {"--------", "SIM"}},
        {UIMODE_ADVANCED, false, {"--------"}},
        {UIMODE_STANDARD, false, {"--------"}},
        {UIMODE_LITE, false, {"--------"}},
        {UIMODE_WRITE, false, {"--------"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.withPorts ? " with" : " without") +
                     " ports");
        // Declared before the terminals, so it is destroyed after them, and each case starts with
        // a folder scope of its own.
        DeviceFolderScope devices;
        std::vector<std::unique_ptr<PseudoTerminal>> ports;
        if (c.withPorts) {
            // Port 3 is made before port 12 while the list expects COM12 first, so the order
            // cannot come from the order of creation.
            ports.push_back(std::make_unique<PseudoTerminal>(3));
            ports.push_back(std::make_unique<PseudoTerminal>(12));
        }
        UiModeScope mode(c.mode);
        TestCommsManager manager;
        // The entry already in the vector shows that GetPortList appends: it must still be there,
        // in front of the sorted names.
        std::vector<std::string> names = {"the caller's"};
        ASSERT_TRUE(manager.GetPortList(&names));
        std::vector<std::string> expected = {"the caller's"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << "appended in byte order of the names";
    }
}

TEST(CommsManagerPorts, TheProbeOpensTheSerialDevicesOfItsFolder) {
    DeviceFolderScope devices;
    PseudoTerminal serial(1);
    // A device of the folder that can be opened, and one that cannot.
    std::filesystem::create_symlink(PortDirectory().DevicePath(1), devices.Path() / "ttyS0");
    // The temporary stream closes at the end of the statement, so the empty file is on disk before
    // the ports are probed.
    std::ofstream(devices.Path() / "ttyS1") << "";
    UiModeScope mode(UIMODE_STANDARD);
    TestCommsManager manager;
    std::vector<std::string> names;
    ASSERT_TRUE(manager.GetPortList(&names));
    EXPECT_EQ(names, (std::vector<std::string>{"COM1"}))
        << "ORVANE_PORT_1 and ttyS0 open one device, and a plain file is no port";
}

// A port that leaves the table's machine between the list and the choice: SetCommPort still
// answers true (the GUI relies on it), tells why in one warning, and runs no thread.
TEST(CommsManagerPorts, APortThatDoesNotOpenAnswersTrueAndIsLogged) {
    DeviceFolderScope devices;
    UiModeScope mode(UIMODE_STANDARD);
    TestCommsManager manager;
    LogCapture log(KS_LogType::W | KS_LogType::E | KS_LogType::I);
    {
        // The terminal lives only in this block. The list is taken while it exists, and its
        // destructor has run before SetCommPort is asked for COM5.
        PseudoTerminal port(5);
        std::vector<std::string> names;
        ASSERT_TRUE(manager.GetPortList(&names));
        ASSERT_EQ(names, (std::vector<std::string>{"COM5"}));
    }
    // This failing call has to sit between the good list and SetCommPort: COM5 is accepted below
    // only if the table from the first list outlives it.
    EXPECT_FALSE(manager.GetPortList(nullptr));
    EXPECT_TRUE(manager.SetCommPort("COM5")) << "a null vector kept the table";
    EXPECT_FALSE(manager.CommsThread().Running());
    EXPECT_FALSE(manager.CanRead());

    std::vector<std::string> names;
    // A successful list replaces the table. The same SetCommPort call that answered true now
    // answers false, so the answer follows the table and not whether the port opens.
    ASSERT_TRUE(manager.GetPortList(&names));
    EXPECT_FALSE(manager.SetCommPort("COM5")) << "the new table lacks it";
    const auto lines = log.CloseToLines();
    // One line for two SetCommPort calls: the listed port that fails to open logs it, the unlisted
    // one does not.
    EXPECT_EQ(LinesStartingWith(lines, "CommsManager::SetCommPort() - COM5 did not open"), 1U);
}

TEST(CommsManagerPorts, NoPortStopsCommunicationAndForgetsTheSystem) {
    SampleDatabaseScope database;
    TestCommsManager manager;
    const MOD_TABLE found = {{0x0800, MakeProtocolModInfo(15)}};
    // The message parameter carries the address of the map, so the map has to stay alive until the
    // call returns.
    manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(&found));
    ASSERT_EQ(manager.NumConnectedModules(), 1);
    // Three codes that are not zero, so that the zeros expected below can only come from
    // SetCommPort clearing them.
    manager.CommsThread().SetTransferMessages(13, 14, 15);

    EXPECT_TRUE(manager.SetCommPort(KP_CommsManager::kNoPortName))
        << "no port is always offered, listed or not";
    EXPECT_EQ(manager.NumConnectedModules(), 0);
    EXPECT_EQ(manager.Context().m_startCode, 0U);
    EXPECT_EQ(manager.Context().m_successCode, 0U);
    EXPECT_EQ(manager.Context().m_failureCode, 0U);
}

// --- Observers, status window, logs, flags

TEST(CommsManagerWindows, ObserversShareOneMessageAndZeroKeepsIt) {
    TestCommsManager manager;
    QueueMessageTarget first;
    QueueMessageTarget second;
    QueueMessageTarget third;
    const MessageId message = RegisterWindowMessage(KP_CommsManager::kObserverMessageName);
    manager.RegisterCommsObserver(first.Handle(), message);
    // A message of 0 keeps the one registered before, so both observers are expected to get the
    // same message from the notification.
    manager.RegisterCommsObserver(second.Handle(), 0);
    manager.Context().m_observers.Notify(eCommsScanFinished, 0);
    for (QueueMessageTarget* target : {&first, &second}) {
        ASSERT_EQ(target->Pending(), 1U);
        // No waiting time is needed, because Pending has just shown that the message is already in
        // the queue.
        EXPECT_EQ(*target->Take(std::chrono::milliseconds(0)),
                  (PostedMessage{message, eCommsScanFinished, 0}));
    }

    // The message is shared by all observers, so registering the third with 0x8202 also changes
    // what the first receives, although the first was registered with another one.
    manager.RegisterCommsObserver(third.Handle(), 0x8202);
    manager.UnregisterCommsObserver(second.Handle());
    manager.Context().m_observers.Notify(eCommsStopped, 0);
    EXPECT_EQ(*first.Take(std::chrono::milliseconds(0)), (PostedMessage{0x8202, eCommsStopped, 0}));
    EXPECT_EQ(*third.Take(std::chrono::milliseconds(0)), (PostedMessage{0x8202, eCommsStopped, 0}));
    // The second observer's earlier message was taken in the loop above, so an empty queue means
    // that unregistering kept the new notification from it.
    EXPECT_EQ(second.Pending(), 0U);
}

TEST(CommsManagerWindows, OneStatusWindowAtATime) {
    TestCommsManager manager;
    QueueMessageTarget first;
    QueueMessageTarget second;
    const MessageId message = RegisterWindowMessage(KP_CommsManager::kStatusMessageName);
    EXPECT_NE(message, RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
    manager.RegisterCommsStatusWindow(first.Handle(), message);
    manager.Context().PostStatus(KS_StatusText::kIdle, 0);
    // Registering a second window replaces the first without an unregister call. Each status goes
    // to the window registered at the moment it is posted.
    manager.RegisterCommsStatusWindow(second.Handle(), message);
    manager.Context().PostStatus(KS_StatusText::kFoundModule, 0x0800);
    manager.UnregisterCommsStatusWindow();
    // No window is registered now, so this status has to vanish. The last expectation would find
    // it in one of the two queues otherwise.
    manager.Context().PostStatus(KS_StatusText::kIdle, 0);

    // The status text travels as an address in the last field and the module number in the one
    // before it, so the comparison is between pointers and not between the characters of the text.
    const auto text = reinterpret_cast<LParam>(KS_StatusText::kIdle);
    const auto found = reinterpret_cast<LParam>(KS_StatusText::kFoundModule);
    EXPECT_EQ(*first.Take(std::chrono::milliseconds(0)), (PostedMessage{message, 0, text}));
    EXPECT_EQ(*second.Take(std::chrono::milliseconds(0)), (PostedMessage{message, 0x0800, found}));
    EXPECT_EQ(first.Pending() + second.Pending(), 0U);
}

TEST(CommsManagerWindows, TheLogsOpenOnceInTheFirstFolder) {
    KP_CommsLogStream* streams[] = {&KP_CommsLogStream::CommsLog(), &KP_CommsLogStream::PortLog(),
                                    &KP_CommsLogStream::CacheLog()};
    // The streams are reached through static functions and outlive a single test. Closing them
    // first keeps the result independent of what ran before, since OpenLogFiles leaves a stream
    // that is already open where it is.
    for (KP_CommsLogStream* stream : streams) {
        stream->Close();
    }
    TempFolder first;
    TempFolder second;
    TestCommsManager manager;
    manager.OpenLogFiles(first.Path().string());
    // All three streams are open by now, so this call must neither move them nor create a file in
    // the second folder.
    manager.OpenLogFiles(second.Path().string());
    for (KP_CommsLogStream* stream : streams) {
        EXPECT_TRUE(stream->IsOpen());
        stream->Write("written\n");
        // Closing comes before the files are read back, so that buffered text has reached the
        // disk, and it leaves the shared streams closed for later tests.
        stream->Close();
    }
    for (const char* name : {kCommsLogFileName, kPortLogFileName, kCacheLogFileName}) {
        EXPECT_EQ(ReadWholeFile(first / name), "written\n") << name;
        EXPECT_FALSE(std::filesystem::exists(second / name)) << name;
    }
}

TEST(CommsManagerWindows, TheLinkQuestionsReadTheirOwnFlags) {
    struct Case {
        // A pointer to a member, so one loop can set a different flag of the context for each row.
        std::atomic<bool> KS_CommsContext::*flag;
        bool canRead;
        bool canDiag;
        bool canSave;
    };
    // Each row sets one flag and expects one question to answer true. If CanDiag read
    // m_informationRead, for example, the first row would see a true too many and the second a
    // true too few.
    const std::vector<Case> cases = {
        {&KS_CommsContext::m_informationRead, true, false, false},
        {&KS_CommsContext::m_scanFinished, false, true, false},
        {&KS_CommsContext::m_programModulesScanned, false, false, true},
    };
    for (const Case& c : cases) {
        // A new manager for each row, so a flag set for one row cannot answer for the next.
        TestCommsManager manager;
        (manager.Context().*c.flag) = true;
        EXPECT_EQ(manager.CanRead(), c.canRead);
        EXPECT_EQ(manager.CanDiag(), c.canDiag);
        EXPECT_EQ(manager.CanSave(), c.canSave);
    }
}

// --- Notifications while no comms thread runs

// A manager that has seen eCommsLogonComplete for a QV master: its connected system holds the
// master's module, built before any transfer, and its thread's protocol names the master.
class IdleManager : public testing::Test {
protected:
    // Some tests call this again inside their loops to get the connected system back after a
    // message has emptied it. Each call installs a new protocol before it sends the log-on, so the
    // protocol names the master by the time the message is handled.
    void SetUp() override {
        auto protocol = std::make_unique<KS_CommsProtocolABC>();
        protocol->masterModule = 0x0800;
        m_manager.Context().SetProtocol(std::move(protocol));
        m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(&m_found));
        ASSERT_EQ(m_manager.NumConnectedModules(), 1);
    }
    // A persistent and a non-persistent block in the cache.
    void FillCache() {
        KS_BlockCache& cache = *m_manager.Context().m_blockCache;
        // Block 1 is the persistent one and block 2, with format 0, the other. The tests tell the
        // two apart by these numbers.
        cache.ScheduleRead(0x0800, 1, 0, "read", BlockCacheItem::kPersistentFormat, 8, false,
                           false);
        cache.ScheduleRead(0x0800, 2, 0, "read", 0, 8, false, false);
    }
    // Looks the block up under the same module and last key that FillCache used, so only the block
    // number varies.
    bool Cached(std::uint16_t block) {
        return m_manager.Context().m_blockCache->Find(0x0800, block, 0) != nullptr;
    }
    // Call it only while the connected system holds a module, because the result is dereferenced.
    // EXPECT is used since a failing ASSERT returns without a value, which a function returning a
    // reference cannot do.
    KM_Module& Master() {
        KM_Module* module = nullptr;
        EXPECT_TRUE(m_manager.ConnectedSystem().GetModulePtr(0, module));
        return *module;
    }

    // The order of the members matters: the database is there before the manager and outlasts it,
    // the map keeps its address for the whole test, and the log capture is already running when
    // the manager is built and SetUp sends its message.
    SampleDatabaseScope m_database;
    const MOD_TABLE m_found = {{0x0800, MakeProtocolModInfo(15)}};
    LogCapture m_log{KS_LogType::I | KS_LogType::W | KS_LogType::E};
    TestCommsManager m_manager;
};

// A transfer that does not start leaves the comms thread running on its own: nothing may then
// read through it. The information reads give up, and the serial number check, having read no
// number, drops the cache every time.
TEST_F(IdleManager, AFailedStartReadsNothingAndKeepsNoCache) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The cache is filled again in each round, so the second round shows a fresh drop and not
        // the emptiness left by the first.
        FillCache();
        m_manager.OnCommsMessage(eCommsPreInfoReadDone, 0);
        EXPECT_TRUE(m_manager.Context().m_blockCache->Keep()) << "the master has a serial number";
        EXPECT_EQ(m_manager.Context().m_blockCache->ItemCount(), 0U);
    }
    EXPECT_FALSE(m_manager.SystemValid());
    const auto lines = m_log.CloseToLines();
    EXPECT_EQ(LinesStartingWith(lines, "InputProgram:"), 0U);
    // This one line comes from the log-on in SetUp. The serial number check and the information
    // read each fail once per round, which makes two of each.
    EXPECT_EQ(CountOf(lines, "CommsManager::ReadPreInfo() - failed"), 1U);
    EXPECT_EQ(CountOf(lines, "CommsManager::CheckSerialNumber() - failed (1)"), 2U);
    EXPECT_EQ(CountOf(lines, "CommsManager::ReadInfo() - failed"), 2U);
    EXPECT_TRUE(Contains(lines, "CommsManager::ReadPreInfo() Connected System MOD_INFO_MAP:"));
    // Version 15 from the fixture's map is logged in hexadecimal, hence 0xF.
    EXPECT_EQ(LinesStartingWith(lines, "ModID=0x0800 Ver=0xF Type="), 1U);
}

// The manager is the receiver of code 2's map: once copied, it goes back to the comms context,
// with every map posted before it (the older one here was never delivered); the newest stays.
TEST_F(IdleManager, CodeTwoHandsItsMapBackOnceCopied) {
    KS_CommsContext& context = m_manager.Context();
    {
        // The lock covers only the assignment of the table and is released before the maps are
        // kept for posting.
        std::lock_guard<std::mutex> guard(context.m_moduleLock);
        context.m_connectedModules = std::make_unique<MOD_TABLE>(m_found);
    }
    // The result is dropped on purpose: this is the older map whose message never arrives.
    context.KeepConnectedModulesForPosting();
    const MOD_TABLE* old = context.KeepConnectedModulesForPosting();
    const MOD_TABLE* newest = context.KeepConnectedModulesForPosting();
    ASSERT_EQ(context.KeptPostedModules(), 3U);
    // Three maps are kept. Handling the second gives back that one and the first, which leaves
    // only the newest: 3 becomes 1.
    m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(old));
    EXPECT_EQ(context.KeptPostedModules(), 1U) << "the older one went with it";
    EXPECT_EQ(m_manager.NumConnectedModules(), 1);
    m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(&m_found));
    EXPECT_EQ(context.KeptPostedModules(), 1U) << "a map the context did not make is ignored";
    m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(newest));
    // The newest map is delivered twice. It must still be kept after the first delivery, or the
    // second would read a map that is gone.
    m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(newest));
    EXPECT_EQ(context.KeptPostedModules(), 1U);
    EXPECT_EQ(m_manager.NumConnectedModules(), 1) << "the newest is read again";
}

TEST_F(IdleManager, NoSystemAndAFailedReadForgetTheSystem) {
    for (const unsigned code : {eCommsNoSystem, eCommsInfoReadFailed}) {
        SCOPED_TRACE(code);
        // The previous code emptied the connected system, so each round has to log on again before
        // there is anything to forget.
        SetUp();
        m_manager.OnCommsMessage(code, 0);
        EXPECT_EQ(m_manager.NumConnectedModules(), 0);
        // The text put in beforehand shows that a failing call leaves the caller's string
        // untouched.
        std::string name = "kept";
        EXPECT_FALSE(m_manager.GetConnectedSystemName(name));
        EXPECT_EQ(name, "kept");
    }
}

TEST_F(IdleManager, ClearProgramCacheByActionAndKeepMarks) {
    struct Case {
        const char* what;
        unsigned action;
        bool keep;      // the cache's keep flag
        bool markAll;   // every module of the connected system has its keep mark
        bool noModules; // the connected system is empty
        bool result;
        bool persistentLeft;
        bool otherLeft;
    };
    // Action 0 follows the cache's keep flag: when set, block 2 goes and block 1 stays; when
    // clear, both stay, and the answer is true either way. Action 1 follows the modules' marks: a
    // clear mark empties the cache, while all marks set, or no module at all, leaves it alone and
    // answers false. Action 2 empties it whatever the marks say. Another number changes nothing
    // and still answers true.
    const std::vector<Case> cases = {
        {"non-persistent, kept", 0, true, false, false, true, true, false},
        {"non-persistent, not kept", 0, false, false, false, true, true, true},
        {"a mark clear", 1, false, false, false, true, false, false},
        {"every mark set", 1, false, true, false, false, true, true},
        {"no module", 1, false, false, true, false, true, true},
        {"all", 2, false, true, false, true, false, false},
        {"unknown", 7, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.noModules) {
            // This message empties the connected system, which is why Master() is called only in
            // the other branch.
            m_manager.OnCommsMessage(eCommsInfoReadFailed, 0);
        } else {
            Master().SetKeepMark(c.markAll);
        }
        // The blocks and the keep flag are set after the messages above, so nothing those messages
        // do to the cache can decide the result.
        FillCache();
        m_manager.Context().m_blockCache->SetKeep(c.keep);
        EXPECT_EQ(m_manager.ClearProgramCache(static_cast<KP_CommsManager::CacheAction>(c.action)),
                  c.result);
        EXPECT_EQ(Cached(1), c.persistentLeft);
        EXPECT_EQ(Cached(2), c.otherLeft);
    }
}

// On eCommsNoSystem a cache whose every module is marked loses only what is not persistent.
TEST_F(IdleManager, NoSystemDropsWhatTheMarksDoNotKeep) {
    struct Case {
        bool markAll;
        bool persistentLeft;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.markAll);
        SetUp();
        Master().SetKeepMark(c.markAll);
        FillCache();
        // The keep flag is set in both rounds, so the module's mark is the only difference between
        // them. Block 2 goes either way, block 1 only when the mark is clear.
        m_manager.Context().m_blockCache->SetKeep(true);
        m_manager.OnCommsMessage(eCommsNoSystem, 0);
        EXPECT_EQ(Cached(1), c.persistentLeft);
        EXPECT_FALSE(Cached(2));
        EXPECT_EQ(m_manager.NumConnectedModules(), 0);
    }
}

// Only these codes read in the background, and only once the thread's scan has ended.
// eCommsProgramWriteDone reads only after its information read succeeded, which needs a thread
// (see the simulator's tests).
TEST(CommsManagerCodes, BackgroundReadsFollowTheirCodesOnceTheScanHasEnded) {
    SampleDatabaseScope database;
    for (unsigned code = 0; code <= 24; ++code) {
        // The parameter of this code is the address of a map, and the fixture's tests cover it.
        if (code == eCommsLogonComplete) {
            continue;
        }
        for (const bool scanned : {false, true}) {
            SCOPED_TRACE("code " + std::to_string(code) + (scanned ? " scanned" : ""));
            TestCommsManager manager;
            manager.Context().m_scanFinished = scanned;
            // The capture starts once the manager exists, so it holds only what comes after that,
            // chiefly the handling of this one code.
            LogCapture log(KS_LogType::I | KS_LogType::W | KS_LogType::E);
            manager.OnCommsMessage(code, 0);
            const bool reads =
                scanned && (code == eCommsScanFinished || code == eCommsProgramReadDone ||
                            code == eCommsProgramReadFailed || code == eCommsProgramWriteFailed);
            // The colon matters: the line logged when a transfer holds the read back goes on with
            // a dash after the same name and does not count as a read.
            EXPECT_EQ(Contains(log.CloseToLines(), "CommsManager::ReadBackground():"), reads);
        }
    }
}

// A transfer given its messages has not ended yet: the background read waits for its end rather
// than suspending the thread, which would cut the transfer short.
TEST(CommsManagerCodes, ABackgroundReadLeavesATransferUnderWayAlone) {
    SampleDatabaseScope database;
    TestCommsManager manager;
    // With the scan marked as ended, the pending transfer is the only thing left that can hold the
    // read back.
    manager.Context().m_scanFinished = true;
    manager.CommsThread().SetTransferMessages(eCommsProgramReadStarted, eCommsProgramReadDone,
                                              eCommsProgramReadFailed);
    LogCapture log(KS_LogType::I | KS_LogType::W | KS_LogType::E);
    manager.OnCommsMessage(eCommsScanFinished, 0);
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(Contains(lines, "CommsManager::ReadBackground() - a transfer is under way"));
    EXPECT_EQ(LinesStartingWith(lines, "KS_CommsThread::Suspend"), 0U);
    // The transfer must still be waiting for its end afterwards, so the notification has not used
    // up or cleared its messages.
    EXPECT_TRUE(manager.CommsThread().TransferEndPending());
}

TEST_F(IdleManager, CodesWithoutAnActionChangeNothing) {
    FillCache();
    // Without this a code that wrongly asked for a background read would be stopped by the missing
    // scan, and the test would not notice.
    m_manager.Context().m_scanFinished = true;
    for (const unsigned code :
         {1U, 4U, 6U, 7U, 8U, 9U, 13U, 16U, 19U, 20U, 21U, 22U, 23U, 24U, 1000U}) {
        SCOPED_TRACE(code);
        m_manager.OnCommsMessage(code, 12345);
        EXPECT_EQ(m_manager.NumConnectedModules(), 1);
        EXPECT_TRUE(Cached(1) && Cached(2));
    }
    // Equal counts mean that every line the manager logged under this prefix belongs to
    // ReadPreInfo, which the log-on in SetUp runs.
    const auto lines = m_log.CloseToLines();
    EXPECT_EQ(LinesStartingWith(lines, "CommsManager::"),
              LinesStartingWith(lines, "CommsManager::ReadPreInfo"))
        << "nothing but the set-up's eCommsLogonComplete did anything";
}

// eCommsLogonComplete copies the map it is handed before anything else, and a map it cannot have
// is no system at all.
TEST_F(IdleManager, ANewSystemStartsFromItsOwnMap) {
    const MOD_TABLE other = {{0x0800, MakeProtocolModInfo(14)}, {0x0100, MakeProtocolModInfo(12)}};
    m_manager.OnCommsMessage(eCommsLogonComplete, reinterpret_cast<long>(&other));
    EXPECT_EQ(m_manager.NumConnectedModules(), 2);
    // A parameter of 0 is a null map. The count has to fall from 2 to 0, so the system found
    // before does not linger.
    m_manager.OnCommsMessage(eCommsLogonComplete, 0);
    EXPECT_EQ(m_manager.NumConnectedModules(), 0);
}

// Without a valid connected system nothing is read or erased, and a program read that ends
// with nothing being read is not taken for a read.
TEST_F(IdleManager, ReadsAndErasuresNeedAValidSystem) {
    auto program = std::make_shared<KP_Program>();
    // SetUp leaves one connected module, but its information was never read, so having a module is
    // not enough to make the system valid. The program handed in must come back without modules.
    EXPECT_FALSE(m_manager.Read(program, TRANSFER_CLASS_PROG));
    EXPECT_EQ(m_manager.GetLastError(), KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
    EXPECT_EQ(program->NumModules(), 0);
    EXPECT_FALSE(m_manager.EraseEventLog());
    EXPECT_EQ(m_manager.GetLastError(), KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);

    // The message announces a finished read although none was started, so the manager must report
    // an error of its own and not a success.
    m_manager.OnCommsMessage(eCommsProgramReadDone, 0);
    EXPECT_FALSE(m_manager.ReadOkay());
    EXPECT_EQ(m_manager.GetLastError(), KP_Errors::eERROR_CANNOT_INTERPRET);
}

} // namespace
