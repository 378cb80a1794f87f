// The log-on attempt and the restart's log-off, one action at a time on a scripted line and the
// manual clock: what an attempt sends on a silent line and to a module another user left logged
// on, and what the log says a log-off did.
#include "comms/thread/KS_CommsHandlers.h"

#include "comms/protocol/KS_QVProtocol.h"
#include "comms/protocol/KS_TQProtocol.h"
#include "comms/thread/KS_StateMachine.h"
#include "support/AbortFlagsReset.h"
#include "support/LogCapture.h"
#include "support/ManualClockScope.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScriptedTransport.h"
#include "support/SimSystem.h"

#include "QvEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace comms_handlers_test {
namespace {

// The log's lines that speak of a log-off.
std::vector<std::string> LogOffLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [](const std::string& line) { return line.find("log-off") != std::string::npos; });
    return found;
}

// One module type to try, the sample database's, with the library's protocol objects.
class OneModuleType : public KS_LogonSource {
public:
    explicit OneModuleType(std::uint16_t moduleId) : m_moduleId(moduleId) {}
    int NumModules() override { return 1; }
    bool GetModuleID(int index, std::uint16_t& moduleId) override {
        moduleId = m_moduleId;
        return index == 0;
    }

private:
    std::uint16_t m_moduleId;
};

// The sample QV master behind the line, answering each byte sent as the simulator does.
class QvMasterOnTheLine {
public:
    explicit QvMasterOnTheLine(ScriptedTransport& line) {
        m_modules.push_back(sim_system::SampleModule(0x0800, 15));
        m_engine = std::make_unique<kvt_sim::QvEngine>(m_modules, m_knobs, m_faults,
                                                       [](const std::string&) {});
        line.SetResponder([this](std::uint8_t byte) { return std::optional(Answer(byte)); });
    }
    // What a plug-in that lost the line before its log-off leaves: the master logged on.
    void LogOnAsAnotherUserDid() { Answer('I'); }
    bool LoggedOn() {
        return m_engine->Status(kvt_sim::Clock::now()).find("logged on") != std::string::npos;
    }

private:
    std::string Answer(std::uint8_t byte) {
        std::vector<std::uint8_t> out;
        m_engine->Receive(byte, kvt_sim::Clock::now(), 0, out);
        return std::string(out.begin(), out.end());
    }

    std::vector<kvt_sim::SimModule> m_modules;
    kvt_sim::SimKnobs m_knobs;
    kvt_sim::SimFaults m_faults;
    std::unique_ptr<kvt_sim::SimEngine> m_engine;
};

class CommsHandlers : public testing::Test {
protected:
    CommsHandlers() { context.SetTransport(&line, false); }
    ~CommsHandlers() override { context.SetProtocol(nullptr); }

    // One log-on attempt on a port just taken back from another user, as after the thread's
    // start; the events it posted.
    std::deque<std::int32_t> AttemptOnAPortTakenBack(std::uint16_t moduleId) {
        context.m_lineWasElsewhere = true;
        OneModuleType source(moduleId);
        AttemptLogonSTH attempt(eStateLoggedOff, eEventTick, eStateLoggedOff, &context, source);
        attempt.Execute();
        return context.ClearEvents();
    }
    // What was sent from the first poll on: before it, the attempt puts the line back to its
    // low speed ("\n\rQQQ" on a QV line).
    std::string SentFromThePolls() const {
        const std::string sent = Sent();
        return sent.substr(std::min(sent.find('.'), sent.size()));
    }
    // What was sent, without the top bit the QV family sets.
    std::string Sent() const {
        std::string text;
        for (const ScriptedTransport::Sent& sent : line.SentBytes()) {
            text.push_back(static_cast<char>(sent.byte & 0x7F));
        }
        return text;
    }

    SampleDatabaseScope database;
    ManualClockScope clock;
    AbortFlagsReset flags;
    ScriptedTransport line;
    KS_CommsContext context;
};

// A silent line (no chair yet, or one switched off): an attempt polls for a logged-off module,
// three tries, and asks nothing more, so a chair switched on late is found at the next attempt.
TEST_F(CommsHandlers, OnASilentLineAnAttemptSendsOnlyItsThreeLoggedOffPolls) {
    line.EchoByDefault(false);
    EXPECT_TRUE(AttemptOnAPortTakenBack(0x0800).empty());
    EXPECT_EQ(SentFromThePolls(), "...") << "each try of the logged-off poll sends one '.'";
}

// A module another user left logged on answers the logged-off poll as logged on: the attempt
// asks whether it is logged on, logs it off, and starts once it answers as logged off.
TEST_F(CommsHandlers, AModuleLeftLoggedOnByAnotherUserIsLoggedOffAndTheAttemptStarts) {
    QvMasterOnTheLine master(line);
    master.LogOnAsAnotherUserDid();
    LogCapture log;
    EXPECT_EQ(AttemptOnAPortTakenBack(0x0800), std::deque<std::int32_t>{eEventStart});
    EXPECT_FALSE(master.LoggedOn());
    // The three logged-off polls answered as logged on, the logged-on poll, the log-off and the
    // logged-off poll again.
    EXPECT_EQ(SentFromThePolls(), "....O.");
    EXPECT_EQ(LogOffLines(log.CloseToLines()),
              std::vector<std::string>{"AttemptLogonSTH: log-off of the module (the line's last "
                                       "user may have left it logged on) answered"});
}

// A TQ controller has no log-off: the protocol's log-off sends at most the end of program mode
// and answers success. The log says so rather than that the module answered a log-off.
TEST_F(CommsHandlers, TheRestartsLogOffLineSaysWhatWasSent) {
    struct Case {
        const char* name;
        bool tq;
        bool inProgramMode;
        std::string logLine;
        bool sendsSomething;
    };
    const Case cases[] = {
        {"tq", true, false,
         "RestartSTH: log-off of module 0xFF21 not sent: the protocol has no log-off; nothing "
         "was sent",
         false},
        {"tq_in_program_mode", true, true,
         "RestartSTH: log-off of module 0xFF21 not sent: the protocol has no log-off; only the "
         "end of program mode was sent",
         true},
        {"qv", false, false, "RestartSTH: log-off of module 0x0800 answered", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = ScriptedTransport();
        std::unique_ptr<QvMasterOnTheLine> master;
        std::unique_ptr<KS_CommsProtocolABC> protocol;
        if (c.tq) {
            line.EchoByDefault(false);
            protocol = std::make_unique<KS_TQProtocol>();
            ASSERT_TRUE(protocol->LoadProtocol(KS_TQProtocol::kSystemModule));
            protocol->masterModule = KS_TQProtocol::kSystemModule;
        } else {
            master = std::make_unique<QvMasterOnTheLine>(line);
            master->LogOnAsAnotherUserDid();
            protocol = std::make_unique<KS_QVProtocol>();
            ASSERT_TRUE(protocol->LoadProtocol(0x0800));
            protocol->talkingModule = 0x0800;
        }
        protocol->programMode = c.inProgramMode ? 1 : 0;
        protocol->SetCommsInterface(&line);
        const std::uint16_t family = protocol->GetProtocol();
        context.SetProtocol(std::move(protocol), family);

        LogCapture log;
        RestartSTH(eStateLoggedOn, eEventRestart, eStateLoggedOff, &context).Execute();
        EXPECT_EQ(LogOffLines(log.CloseToLines()), std::vector<std::string>{c.logLine});
        EXPECT_EQ(!line.SentBytes().empty(), c.sendsSomething) << Sent();
        EXPECT_EQ(context.m_familyLeftLoggedOn, KS_CommsContext::kNoFamily);
        context.ClearReplies();
    }
}

// The same attempt as another user left it, on a TQ line: a byte other than the heartbeat
// answers the first test, heartbeats follow. Nothing is sent, and the log says that.
TEST_F(CommsHandlers, AnAttemptOnATqLineLogsThatNothingWasSent) {
    const std::uint16_t misses = KS_TQProtocol::HeartbeatMisses();
    KS_TQProtocol::SetHeartbeatMisses(0);
    line.EchoByDefault(false);
    line.Arrive("\x01");
    line.Arrive("\xFF", 5);
    line.Arrive("\xFF", 6);
    LogCapture log;
    EXPECT_EQ(AttemptOnAPortTakenBack(KS_TQProtocol::kSystemModule),
              std::deque<std::int32_t>{eEventStart});
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(LogOffLines(log.CloseToLines()),
              std::vector<std::string>{"AttemptLogonSTH: log-off of the module (the line's last "
                                       "user may have left it logged on) not sent: the protocol "
                                       "has no log-off; nothing was sent"});
    KS_TQProtocol::SetHeartbeatMisses(misses);
}

} // namespace
} // namespace comms_handlers_test
