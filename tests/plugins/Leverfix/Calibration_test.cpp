// The joystick calibration on a fake line: the core's QV protocol with the QV master's scripts
// on a scripted transport whose far end is the simulator's VJ controller, on a manual clock, and
// every message box answered by the test.
#include "Leverfix/Calibration.h"

#include "common/PluginBox.h"
#include "common/PluginRow.h"

#include "VjEngine.h"
#include "VjSystem.h"
#include "comms/protocol/KS_QVProtocol.h"
#include "support/AbortFlagsReset.h"
#include "support/ManualClockScope.h"
#include "support/SampleDatabaseScope.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace leverfix;

const PluginRow kRow{kDisplayName, true, {0xFF01}, {6}, Calibrate};

struct Box {
    std::string text;
    std::string caption;
    long style;
    std::size_t sentBefore; // bytes the line had sent when the box came up
};

// The QV protocol whose line is gone from the given reset of module communications on (counting
// from 1, the resets inside the protocol's own operations included) until the next reset or
// the leaving of program mode: the writes in between fail as on a port that went away.
class LineDropsAtReset : public KS_QVProtocol {
public:
    explicit LineDropsAtReset(int dropAt) : m_dropAt(dropAt) {}
    bool ResetModComs() override {
        Restore();
        const bool reset = KS_QVProtocol::ResetModComs();
        if (++m_resets == m_dropAt) {
            m_saved = transport;
            transport = nullptr;
        }
        return reset;
    }
    bool LeaveProgramMode() override {
        Restore();
        return KS_QVProtocol::LeaveProgramMode();
    }

private:
    void Restore() {
        if (m_saved != nullptr) {
            transport = m_saved;
            m_saved = nullptr;
        }
    }
    int m_dropAt;
    int m_resets = 0;
    KS_CommsInterfaceABC* m_saved = nullptr;
};

class CalibrationOnAFakeLine : public testing::Test {
protected:
    explicit CalibrationOnAFakeLine(int dropAtReset = 0) : qv(dropAtReset) {
        std::string error;
        EXPECT_TRUE(kvt_sim::MakeVjSystem({}, modules, error)) << error;
        controller = std::make_unique<kvt_sim::VjEngine>(modules.front(), knobs, faults,
                                                         [](const std::string&) {});
        line.SetResponder([this](std::uint8_t byte) {
            std::vector<std::uint8_t> out;
            controller->Receive(byte, kvt_sim::Clock::now(), 0, out);
            return std::optional<std::string>(std::string(out.begin(), out.end()));
        });
        SetPluginBoxHandlerForTest(
            [this](const wxString& text, const wxString& caption, long style) {
                boxes.push_back(
                    {text.ToStdString(), caption.ToStdString(), style, line.SentBytes().size()});
                if (onBox)
                    onBox();
                if (answers.empty())
                    return static_cast<int>(wxID_OK);
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            });
        EXPECT_TRUE(qv.LoadProtocol(0x0800));
        qv.SetCommsInterface(&line);
        EXPECT_TRUE(qv.Logon());
        EXPECT_EQ(qv.GetTalkingModule(), 0xFF01);
    }
    ~CalibrationOnAFakeLine() override { SetPluginBoxHandlerForTest(nullptr); }

    void Arm(const std::string& spec) {
        std::string error;
        EXPECT_TRUE(
            kvt_sim::ArmSystemFault(*controller, faults, spec, kvt_sim::Clock::now(), error))
            << error;
    }
    void Console(const std::string& line) {
        std::string answer;
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t blank = std::min(line.find(' ', at), line.size());
            words.push_back(line.substr(at, blank - at));
            at = blank + 1;
        }
        EXPECT_TRUE(controller->Command(words, answer)) << line;
    }
    const std::vector<std::uint8_t>& Memory() {
        return modules.front().blocks.front().frames.at(0);
    }
    bool InProgramMode() {
        return controller->Status(kvt_sim::Clock::now()).find("program mode") != std::string::npos;
    }
    // What the line sent after the last box came up, bit 7 cleared.
    std::string SentAfterLastBox() {
        const std::string sent = line.SentText();
        return boxes.empty() ? sent : sent.substr(boxes.back().sentBefore);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Box& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    SampleDatabaseScope database;
    ManualClockScope clock;
    AbortFlagsReset flags;
    std::vector<kvt_sim::SimModule> modules;
    kvt_sim::SimKnobs knobs;
    kvt_sim::SimFaults faults;
    std::unique_ptr<kvt_sim::VjEngine> controller;
    ScriptedTransport line;
    LineDropsAtReset qv;
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::function<void()> onBox;
};

std::string Failure(const char* reason) {
    return std::string(kFailureLead) + reason;
}

TEST_F(CalibrationOnAFakeLine, ASuccessfulRunShowsTheInstructionThenTheSuccessAndSaves) {
    RunCalibration(qv, kRow);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kInstruction);
    EXPECT_EQ(boxes[0].style, wxOK | wxCANCEL | wxICON_INFORMATION);
    EXPECT_EQ(boxes[1].text, kSuccess);
    EXPECT_EQ(boxes[1].style, wxOK | wxICON_INFORMATION);
    for (const Box& box : boxes) {
        EXPECT_EQ(box.caption, "VJ Joystick Calibration");
    }
    EXPECT_EQ(Memory()[45], 0xBF);
    EXPECT_EQ(std::vector<std::uint8_t>(Memory().begin() + 101, Memory().begin() + 105),
              (std::vector<std::uint8_t>{0x21, 0xDF, 0x1F, 0xE1}));
    EXPECT_EQ(Memory()[106] & 1, 0);
    EXPECT_FALSE(InProgramMode());
    // The controller left program mode after the last box, not before it.
    EXPECT_NE(SentAfterLastBox().find('S'), std::string::npos) << SentAfterLastBox();
}

TEST_F(CalibrationOnAFakeLine, EachWriteGoesUnechoedAt30MsACharacter) {
    RunCalibration(qv, kRow);
    const std::string sent = line.SentText();
    for (const std::string write : {"2D=B7=", "65=80=", "66=80=", "67=80=", "68=80=", "2D=BF="}) {
        const std::size_t at = sent.find(write);
        ASSERT_NE(at, std::string::npos) << write << " in " << sent;
        // The controller echoes nothing: with echo checking on, the first character's missing
        // echo would end the write at once.
        for (std::size_t i = at + 1; i < at + write.size(); ++i) {
            EXPECT_EQ(line.SentBytes()[i].tick - line.SentBytes()[i - 1].tick, 30u)
                << write << " character " << i - at;
        }
    }
    // Each write comes after a reset of module communications ("Z", unechoed).
    EXPECT_NE(sent.find("Z2D=B7=Z65=80=Z66=80=Z67=80=Z68=80=Z"), std::string::npos) << sent;
}

// One failure: the state or fault that brings it, the reason, and whether the user was asked
// to turn the joystick first.
struct FailureCase {
    const char* name;
    const char* fault; // a controller fault or console command; empty: none
    int dropAtReset;   // the line is gone from this reset on (0: never)
    bool cancel;       // the user cancels the instruction
    const char* reason;
    bool instructed;
};

const FailureCase kFailures[] = {
    {"program_mode_refused", "busy forever", 0, false, kNoProgramMode, false},
    // Resets: 1 entering program mode, 2 before 45, 3-6 before 101-104, 7 in the read,
    // 8 before the save.
    {"last_reset_write_lost", "", 6, false, kWriteFailed, false},
    {"first_reset_write_lost_shows_in_the_block", "", 3, false, kNotReset, false},
    {"block_read_short", "short-read 255", 0, false, kReadFailed, false},
    {"previous_calibration_error", "calibration-error", 0, false, kPreviousError, false},
    {"calibration_mode_refused", "no-calibration-mode", 0, false, kNoCalibrationMode, false},
    {"first_value_drifts_to_130", "reset-drift 101 130", 0, false, kNotReset, false},
    {"user_cancels", "", 0, true, kUserExited, true},
    {"save_write_lost", "", 8, false, kSaveFailed, true},
    {"joystick_turned_partly", "joystick partial", 0, false, kNotRotated, true},
};

class CalibrationFailures : public CalibrationOnAFakeLine,
                            public testing::WithParamInterface<FailureCase> {
protected:
    CalibrationFailures() : CalibrationOnAFakeLine(GetParam().dropAtReset) {}
};

TEST_P(CalibrationFailures, ShowOneWarningNamingTheReasonThenLeaveProgramMode) {
    const FailureCase& row = GetParam();
    const std::string fault = row.fault;
    if (fault.rfind("joystick", 0) == 0) {
        Console(fault);
    } else if (!fault.empty()) {
        Arm(fault);
    }
    if (row.cancel)
        answers.push_back(wxID_CANCEL);
    RunCalibration(qv, kRow);

    std::vector<std::string> expected;
    if (row.instructed)
        expected.push_back(kInstruction);
    expected.push_back(Failure(row.reason));
    EXPECT_EQ(Texts(), expected);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().style, wxOK | wxICON_WARNING);
    EXPECT_EQ(boxes.back().caption, "VJ Joystick Calibration");
    // Leaving program mode: a reset, then "S" and the busy polls.
    EXPECT_NE(SentAfterLastBox().find('S'), std::string::npos) << SentAfterLastBox();
    EXPECT_FALSE(InProgramMode());
}

INSTANTIATE_TEST_SUITE_P(Reasons, CalibrationFailures, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationOnAFakeLine, ACancelLeavesTheResetValuesUnsaved) {
    answers.push_back(wxID_CANCEL);
    RunCalibration(qv, kRow);
    EXPECT_EQ(Memory()[45], 0xB7);
    EXPECT_EQ(std::vector<std::uint8_t>(Memory().begin() + 101, Memory().begin() + 105),
              (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(line.SentText().find("2D=BF="), std::string::npos);
}

TEST_F(CalibrationOnAFakeLine, AShortReadAfterTheSaveIsAReadError) {
    onBox = [this] {
        if (boxes.size() == 1)
            Arm("short-read 255");
    };
    RunCalibration(qv, kRow);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kInstruction, Failure(kReadFailed)}));
}

TEST_F(CalibrationOnAFakeLine, TwoFailingRunsInARowNameOneReasonEach) {
    answers.push_back(wxID_CANCEL);
    RunCalibration(qv, kRow);
    Console("joystick partial");
    RunCalibration(qv, kRow);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kInstruction, Failure(kUserExited), kInstruction,
                                                 Failure(kNotRotated)}));
}

// The values read back after the reset (the controller stores 0x80 as another value): which
// pass the check. The first value must lie within 127 to 129, the others only at 127 or above.
struct ResetValueCase {
    int address;
    int value;
    bool passes;
};

const ResetValueCase kResetValues[] = {
    {101, 126, false}, {101, 127, true}, {101, 129, true},  {101, 130, false}, {102, 126, false},
    {102, 127, true},  {102, 255, true}, {103, 126, false}, {103, 127, true},  {103, 255, true},
    {104, 126, false}, {104, 127, true}, {104, 255, true},
};

class CalibrationResetValues : public CalibrationOnAFakeLine,
                               public testing::WithParamInterface<ResetValueCase> {};

TEST_P(CalibrationResetValues, PassOnlyWithinTheirRange) {
    const ResetValueCase& row = GetParam();
    Arm("reset-drift " + std::to_string(row.address) + " " + std::to_string(row.value));
    answers.push_back(wxID_CANCEL); // past the check, the user's answer ends the run
    RunCalibration(qv, kRow);
    ASSERT_EQ(Memory()[static_cast<std::size_t>(row.address)], row.value);
    EXPECT_EQ(Texts().back(), Failure(row.passes ? kUserExited : kNotReset));
}

INSTANTIATE_TEST_SUITE_P(Bytes, CalibrationResetValues, testing::ValuesIn(kResetValues),
                         [](const testing::TestParamInfo<ResetValueCase>& info) {
                             return "byte" + std::to_string(info.param.address) + "_" +
                                    std::to_string(info.param.value);
                         });

TEST_F(CalibrationOnAFakeLine, TheBlockReadNeedsAll256Bytes) {
    std::uint8_t buffer[kBlockBytes] = {};
    EXPECT_TRUE(ReadCalibrationBlock(qv, buffer, kBlockBytes));
    EXPECT_EQ(buffer[101], 0x7A);
    Arm("short-read 255");
    EXPECT_FALSE(ReadCalibrationBlock(qv, buffer, kBlockBytes));
    // The next read is whole again, and the line is clean for it.
    EXPECT_TRUE(ReadCalibrationBlock(qv, buffer, kBlockBytes));
}

} // namespace
