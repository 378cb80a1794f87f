// The wait for the closing program on a clock the test moves: the 30 seconds of the updater pass
// at once. And what the console says when nobody can be asked.
#include "updater/ClosingProgramWait.h"
#include "updater/ConsoleRenewerUi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace std::chrono_literals;
using State = ClosingProgramWait::State;
using testing::HasSubstr;
using testing::Not;

// A program that runs until the test ends it, and a clock that moves when the test says.
class ClosingProgramWaitTest : public testing::Test {
protected:
    ClosingProgramWait MakeWait() {
        return ClosingProgramWait([this] { return running; }, 30s, [this] { return now; });
    }

    bool running = true;
    ClosingProgramWait::Clock::time_point now{1000s};
};

// Each step: the clock moved on, then what the test does, then the state the wait is in.
TEST_F(ClosingProgramWaitTest, TheWaitEndsByTheProgramTheBoundOrTheUser) {
    enum class Act { kNothing, kProgramEnds, kUserGoesOn, kWaitAgain };
    struct Step {
        std::chrono::milliseconds later;
        Act act;
        State state;
        std::chrono::milliseconds left;
    };
    const struct {
        const char* why;
        std::vector<Step> steps;
    } cases[] = {
        {"the program ends within the bound",
         {{0s, Act::kNothing, State::kWaiting, 30s},
          {12s, Act::kNothing, State::kWaiting, 18s},
          {1s, Act::kProgramEnds, State::kProgramEnded, 17s}}},
        {"the bound passes, one millisecond early is still waiting",
         {{29999ms, Act::kNothing, State::kWaiting, 1ms},
          {1ms, Act::kNothing, State::kBoundPassed, 0s},
          {10s, Act::kNothing, State::kBoundPassed, 0s}}},
        {"waiting again gives the whole bound again, from then",
         {{31s, Act::kNothing, State::kBoundPassed, 0s},
          {5s, Act::kWaitAgain, State::kWaiting, 30s},
          {29s, Act::kNothing, State::kWaiting, 1s},
          {1s, Act::kNothing, State::kBoundPassed, 0s}}},
        {"the user goes on while the program runs",
         {{3s, Act::kUserGoesOn, State::kUserWentOn, 27s},
          {1s, Act::kProgramEnds, State::kUserWentOn, 26s},
          {0s, Act::kWaitAgain, State::kUserWentOn, 26s}}},
        {"a program that ended after the bound still ended",
         {{40s, Act::kProgramEnds, State::kProgramEnded, 0s},
          {0s, Act::kUserGoesOn, State::kProgramEnded, 0s}}},
        {"waiting again before the bound changes nothing",
         {{10s, Act::kWaitAgain, State::kWaiting, 20s}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        running = true;
        ClosingProgramWait wait = MakeWait();
        EXPECT_EQ(wait.Bound(), 30s);
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = test.steps[i];
            now += step.later;
            switch (step.act) {
            case Act::kProgramEnds:
                running = false;
                break;
            case Act::kUserGoesOn:
                wait.GoOn();
                break;
            case Act::kWaitAgain:
                wait.Poll();
                wait.WaitAgain();
                break;
            case Act::kNothing:
                break;
            }
            EXPECT_EQ(wait.Poll(), step.state);
            EXPECT_EQ(wait.Left(), step.left);
        }
    }
}

TEST(ClosingProgram, AProcessRunsUntilItHasEndedAndBeenCollected) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ClosingProgramWait::ProcessRuns(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(ClosingProgramWait::ProcessRuns(child));
    // Another user's process runs too (a signal would be refused): the first process is root's.
    EXPECT_TRUE(ClosingProgramWait::ProcessRuns(1));
}

// Without a display nobody can answer: the console says what happens instead of asking.
TEST(ConsoleRenewerUi, TheStillRunningTextAsksNothingAndTheRunGoesOn) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    bool again = true;
    {
        ConsoleRenewerUi ui(out);
        again = ui.AskWaitAgain("Orvane 6 is still running after 30 seconds, and its files "
                                "cannot be replaced safely while it runs.");
    }
    std::fclose(out);
    const std::string said(text, size);
    std::free(text);
    EXPECT_FALSE(again);
    EXPECT_THAT(said, HasSubstr("Renewer: Orvane 6 is still running after 30 seconds"));
    EXPECT_THAT(said, HasSubstr("the update goes on while it runs"));
    for (const char* question : {"choose", "Yes", "No "}) {
        EXPECT_THAT(said, Not(HasSubstr(question))) << said;
    }
}

} // namespace
