// The controller connection and the frame of Execute around it, on a scripted line with a
// simulated system behind it and a manual clock: every step's failure, what reaches the
// controller before the port closes, and what the protocol objects keep afterwards.
#include "common/ConnectController.h"

#include "common/PluginBox.h"
#include "common/PluginContext.h"
#include "common/PluginRow.h"
#include "common/PluginState.h"

#include "ControllerLine.h"
#include "support/EncipheredDefinitions.h"
#include "support/ModuleDatabaseScope.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace connect_controller_test {
namespace {

using plugin_test::ControllerLine;
using plugin_test::PauseClock;
using plugin_test::SimulatedSystem;

// What the procedure of the test rows saw; reset by each test.
struct ProcedureCalls {
    int calls = 0;
    std::uint16_t talkingModule = 0;
    bool currentIsQV = false;
    bool onThisLine = false;
};
ProcedureCalls s_procedure;
KS_CommsInterfaceABC* s_expectedLine = nullptr;

void RecordProcedure(PluginContext& context) {
    ++s_procedure.calls;
    s_procedure.talkingModule = context.current.GetTalkingModule();
    s_procedure.currentIsQV = &context.current == &context.protocol;
    s_procedure.onThisLine = &context.transport == s_expectedLine &&
                             context.current.transport == s_expectedLine &&
                             context.protocol.transport == s_expectedLine;
}

PluginRow RowFor(std::vector<std::uint16_t> ids, std::vector<std::uint16_t> versions = {}) {
    return PluginRow{"Connection Test", false, std::move(ids), std::move(versions),
                     RecordProcedure};
}

class Connection : public testing::Test {
protected:
    void SetUp() override {
        s_procedure = {};
        s_expectedLine = &line;
        SetPluginBoxHandlerForTest([this](const wxString& text, const wxString& caption, long) {
            boxes.push_back(text.utf8_string());
            captions.push_back(caption.utf8_string());
            return wxID_OK;
        });
        system->Attach(line);
    }
    void TearDown() override {
        SetPluginBoxHandlerForTest(nullptr);
        state.ResetForTest();
        s_expectedLine = nullptr;
    }

    // PreExecute as the host calls it, then the frame of Execute on the test's line.
    void Run(const PluginRow& row, const char* port = "COM7") {
        ASSERT_EQ(state.PreExecute(row, 0, 6, 0, port), O6P_ACCEPTED);
        state.Execute(row, line);
    }
    void ExpectNoTransportKept() {
        EXPECT_EQ(state.QV().transport, nullptr);
        EXPECT_EQ(state.TQ().transport, nullptr);
    }

    SampleDatabaseScope database;
    PauseClock clock;
    ControllerLine line;
    std::unique_ptr<SimulatedSystem> system = SimulatedSystem::Qv(15);
    PluginState state;
    std::vector<std::string> boxes;
    std::vector<std::string> captions;
};

// The commands of the QV master's scripts as they reach the line (top bit cleared).
constexpr char kLogoffCommand = 'O';
constexpr char kResetComsCommand = 'Z';
constexpr char kLogonCommand = 'I';

TEST_F(Connection, EachStepThatFailsShowsItsOneBoxAndTheControllerIsLeftLoggedOff) {
    struct Case {
        const char* what;
        std::function<void(ControllerLine&)> arrange;
        PluginRow row;
        const char* box; // null: the procedure runs
        bool configured;
        bool loggedOn; // the log-on went through, so a log-off must follow before the close
    };
    const Case cases[] = {
        {"open refused", [](ControllerLine& l) { l.refuseOpen = true; }, RowFor({0x0800}),
         connect_texts::kOpenPort, false, false},
        {"configure refused", [](ControllerLine& l) { l.refuseConfigure = true; }, RowFor({0x0800}),
         connect_texts::kConfigurePort, false, false},
        {"wrong module", [](ControllerLine&) {}, RowFor({0xFF01}), connect_texts::kWrongId, true,
         true},
        {"wrong version", [](ControllerLine&) {}, RowFor({0x0800}, {14, 3}),
         connect_texts::kWrongVersion, true, true},
        {"accepted by list", [](ControllerLine&) {}, RowFor({0x0900, 0x0800}, {14, 15}), nullptr,
         true, true},
        {"any module", [](ControllerLine&) {}, RowFor({}), nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line = ControllerLine();
        system = SimulatedSystem::Qv(15);
        system->Attach(line);
        boxes.clear();
        captions.clear();
        s_procedure = {};
        c.arrange(line);

        Run(c.row);

        EXPECT_EQ(line.opened, std::vector<std::uint16_t>{7});
        EXPECT_EQ(line.configures,
                  c.configured || std::string(c.what) == "configure refused" ? 1 : 0);
        if (c.box != nullptr) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(captions, std::vector<std::string>{"Connection Test"});
            EXPECT_EQ(s_procedure.calls, 0);
        } else {
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
            EXPECT_EQ(s_procedure.calls, 1);
            EXPECT_EQ(s_procedure.talkingModule, 0x0800);
            EXPECT_TRUE(s_procedure.currentIsQV);
            EXPECT_TRUE(s_procedure.onThisLine);
        }
        // One close at the very end (a refused setting closes the port once more on its
        // road), after the log-off reached the controller.
        ASSERT_FALSE(line.closedAfter.empty());
        EXPECT_EQ(line.closedAfter.back(), line.SentBytes().size());
        EXPECT_EQ(line.sentWhileClosed, 0U);
        EXPECT_FALSE(system->LoggedOn()) << system->Status();
        if (c.loggedOn) {
            EXPECT_EQ(line.closedAfter.size(), 1U);
            const std::string sent = line.SentFrom(0);
            EXPECT_NE(sent.find(kLogoffCommand, sent.rfind(kLogonCommand)), std::string::npos)
                << "no log-off after the log-on: " << sent;
        } else {
            EXPECT_TRUE(line.SentBytes().empty()) << line.SentFrom(0);
        }
        EXPECT_FALSE(state.Armed());
        ExpectNoTransportKept();
    }
}

TEST_F(Connection, AfterTheLogOnTheTalkingModulesCommsAreResetBeforeTheChecks) {
    Run(RowFor({0x0800}));
    ASSERT_EQ(s_procedure.calls, 1);
    const std::string sent = line.SentFrom(0);
    const std::size_t logon = sent.find(kLogonCommand);
    ASSERT_NE(logon, std::string::npos) << sent;
    const std::size_t reset = sent.find(kResetComsCommand, logon);
    ASSERT_NE(reset, std::string::npos) << sent;
    EXPECT_LT(reset, sent.find(kLogoffCommand, logon)) << sent;
}

TEST_F(Connection, AnUnansweredLineIsTestedThreeTimesWithAPauseAfterEachAndOneMore) {
    struct Case {
        const char* what;
        bool answers;
        std::size_t pauses;
        const char* box;
    };
    const Case cases[] = {
        {"silent line", false, 4, connect_texts::kLogOn},
        {"answering system", true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line = ControllerLine();
        if (c.answers) {
            system = SimulatedSystem::Qv(15);
            system->Attach(line);
        } else {
            line.EchoByDefault(false);
        }
        boxes.clear();
        clock.pauses.clear();
        s_procedure = {};

        Run(RowFor({}));

        EXPECT_EQ(clock.CountOf(100), c.pauses) << testing::PrintToString(clock.pauses);
        if (c.box != nullptr) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(s_procedure.calls, 0);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(s_procedure.calls, 1);
        }
        EXPECT_EQ(line.closedAfter.size(), 1U);
        ExpectNoTransportKept();
    }
}

// Only "COM" and one to three digits giving 1 to 256 open a port; any other name the host may
// hand over shows the open failure and opens nothing.
TEST_F(Connection, OnlyAComPortOfOneTo256IsOpened) {
    struct Case {
        const char* port;
        std::uint16_t opened; // 0: Open is never called
    };
    const Case cases[] = {
        {"COM1", 1},   {"COM12", 12},   {"COM256", 256}, {"COM012", 12}, {"COM0", 0},
        {"COM257", 0}, {"COM65543", 0}, {"COM", 0},      {"COM1x", 0},   {"com3", 0},
        {"SIM", 0},    {"--------", 0}, {"COM-1", 0},    {"COM 1", 0},   {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        line = ControllerLine();
        system = SimulatedSystem::Qv(15);
        system->Attach(line);
        boxes.clear();

        Run(RowFor({}), c.port);

        if (c.opened != 0) {
            EXPECT_EQ(line.opened, std::vector<std::uint16_t>{c.opened});
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
        } else {
            EXPECT_TRUE(line.opened.empty());
            EXPECT_EQ(boxes, std::vector<std::string>{connect_texts::kOpenPort});
            EXPECT_TRUE(line.SentBytes().empty());
        }
        EXPECT_EQ(PortNumberOf(c.port), c.opened);
    }
    EXPECT_EQ(PortNumberOf(nullptr), 0);
}

// The transport lives on Execute's stack: the next run must not reach the one before's, even
// when it fails before its own transport is given to the protocol.
TEST_F(Connection, ARunThatFailsEarlyNeverSendsThroughTheTransportOfTheRunBefore) {
    const PluginRow row = RowFor({});
    {
        auto first = std::make_unique<ControllerLine>();
        system->Attach(*first);
        s_expectedLine = first.get();
        ASSERT_EQ(state.PreExecute(row, 0, 6, 0, "COM7"), O6P_ACCEPTED);
        state.Execute(row, *first);
        ASSERT_EQ(s_procedure.calls, 1);
        ExpectNoTransportKept();
    } // the first run's transport is destroyed here, as Execute's stack frame ends

    struct Case {
        const char* what;
        std::function<void(ControllerLine&)> arrange;
        const char* port;
        const char* box;
    };
    const Case cases[] = {
        {"open refused", [](ControllerLine& l) { l.refuseOpen = true; }, "COM7",
         connect_texts::kOpenPort},
        {"no port", [](ControllerLine&) {}, "SIM", connect_texts::kOpenPort},
        {"configure refused", [](ControllerLine& l) { l.refuseConfigure = true; }, "COM7",
         connect_texts::kConfigurePort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto second = std::make_unique<ControllerLine>();
        c.arrange(*second);
        boxes.clear();
        ASSERT_EQ(state.PreExecute(row, 0, 6, 0, c.port), O6P_ACCEPTED);
        state.Execute(row, *second);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(second->SentBytes().empty()) << second->SentFrom(0);
        ExpectNoTransportKept();
    }
}

// Every box's text, answered with OK.
void RecordBoxes(std::vector<std::string>& boxes) {
    SetPluginBoxHandlerForTest([&boxes](const wxString& text, const wxString&, long) {
        boxes.push_back(text.utf8_string());
        return wxID_OK;
    });
}

// The process's module database is the "MDB" of the data folder; whether its scan succeeded.
bool UseDatabaseOf(const std::string& dataFolder) {
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    librarian->SetBaseDirectory(dataFolder);
    librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, "MDB");
    return CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase();
}

// A module database without the master's type: the probe fails and is gone, nothing opens.
TEST(ConnectionWithoutTheMaster, ShowsTheProtocolFailureAndOpensNothing) {
    ModuleDatabaseScope restore;
    TempFolder data;
    std::filesystem::create_directories(data / "MDB");
    UseDatabaseOf(data.Path().string());

    std::vector<std::string> boxes;
    RecordBoxes(boxes);
    PauseClock clock;
    ControllerLine line;
    PluginState state;
    s_procedure = {};
    const PluginRow row = RowFor({});
    ASSERT_EQ(state.PreExecute(row, 0, 6, 0, "COM7"), O6P_ACCEPTED);
    state.Execute(row, line);
    SetPluginBoxHandlerForTest(nullptr);

    EXPECT_EQ(boxes, std::vector<std::string>{connect_texts::kLoadProtocol});
    EXPECT_TRUE(line.opened.empty());
    EXPECT_TRUE(line.SentBytes().empty());
    EXPECT_EQ(state.Current(), nullptr);
    EXPECT_EQ(s_procedure.calls, 0);
}

// The sample's TQ controller given the master's module ID: the whole run uses the TQ object.
TEST(ConnectionToATqMaster, LogsOnWithTheTqProtocolObject) {
    ModuleDatabaseScope restore;
    TempFolder data;
    const std::filesystem::path plain = data / "plain";
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(data / "MDB");
    {
        std::ifstream sample(std::string(KVT_TEST_SAMPLE_MDB_SOURCES) + "/MDFff21.xmd");
        std::stringstream text;
        text << sample.rdbuf();
        std::string definition = text.str();
        definition =
            std::regex_replace(definition, std::regex("ModID=\"0xFF21\""), "ModID=\"0x0800\"");
        definition =
            std::regex_replace(definition, std::regex("Name=\"MDFff21\""), "Name=\"MDF0800\"");
        definition = std::regex_replace(definition, std::regex("ff21\\.04"), "0800.04");
        std::ofstream(plain / "MDF0800.xmd") << definition;
    }
    EncipherDefinitions(plain, data / "MDB");
    ASSERT_TRUE(UseDatabaseOf(data.Path().string()));

    std::vector<std::string> boxes;
    RecordBoxes(boxes);
    PauseClock clock;
    ControllerLine line;
    std::unique_ptr<SimulatedSystem> system = SimulatedSystem::Tq(data / "MDB", 0x0800, 4);
    system->Attach(line);
    // An idle TQ controller sends its heartbeat unasked: that is its answer while logged off.
    line.Arrive(std::string(1, static_cast<char>(kvt_sim::TqEngine::kHeartbeat)));
    PluginState state;
    s_procedure = {};
    s_expectedLine = &line;
    const PluginRow row = RowFor({});
    ASSERT_EQ(state.PreExecute(row, 0, 6, 0, "COM3"), O6P_ACCEPTED);
    state.Execute(row, line);
    SetPluginBoxHandlerForTest(nullptr);

    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    EXPECT_EQ(state.Current(), &state.TQ());
    EXPECT_EQ(s_procedure.calls, 1);
    EXPECT_FALSE(s_procedure.currentIsQV);
    EXPECT_EQ(s_procedure.talkingModule, KS_TQProtocol::kSystemModule);
    EXPECT_TRUE(s_procedure.onThisLine);
    EXPECT_EQ(state.TQ().transport, nullptr);
    EXPECT_EQ(state.QV().transport, nullptr);
    s_expectedLine = nullptr;
}

} // namespace
} // namespace connect_controller_test
