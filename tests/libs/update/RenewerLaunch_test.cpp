// Starting the updater: what another process can read of it (command line, environment) holds no
// password; its standard input brings the program's process id and the password.
#include "update/RenewerLaunch.h"

#include "update/RenewerInput.h"

#include "libs/update/StandInUpdater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(RenewerLaunchTest, ThePasswordTravelsOnStandardInputOnly) {
    const struct {
        const char* userName;
        const char* password;
        std::optional<std::string> handedPassword;
        std::optional<std::string> handedUserName;
    } cases[] = {
        {"DOMAIN\\tech-Ann", "s3cret Passw0rd", "s3cret Passw0rd", "DOMAIN\\tech-Ann"},
        // No proxy asked: the updater's words are its credentials, nothing comes on the pipe.
        {"", "s3cret Passw0rd", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        TempFolder folder;
        StandInUpdater updater(folder);
        RenewerLaunch launch;
        launch.program = updater.Program();
        launch.proxyUserName = test.userName;
        launch.proxyPassword = test.password;
        launch.programProcess = getpid();
        std::string error;
        const std::optional<pid_t> process = StartRenewer(launch, error);
        ASSERT_TRUE(process) << error;
        ASSERT_TRUE(updater.WaitUntilReady());
        EXPECT_EQ(updater.Process(), *process);

        // The shell runs the script: its words follow the script's path.
        const std::vector<std::string> words = ProcWords(*process, "cmdline");
        ASSERT_GE(words.size(), 3U);
        EXPECT_THAT(std::vector<std::string>(words.end() - 3, words.end()),
                    ElementsAre(launch.program, "UserName", "Password"));
        for (const char* file : {"cmdline", "environ"}) {
            for (const std::string& word : ProcWords(*process, file)) {
                EXPECT_THAT(word, testing::Not(HasSubstr("s3cret"))) << file;
                EXPECT_THAT(word, testing::Not(HasSubstr("tech-Ann"))) << file;
            }
        }
        const RenewerInput input = ParseRenewerInput(updater.Input());
        EXPECT_EQ(input.waitFor, getpid());
        EXPECT_EQ(input.password, test.handedPassword);
        EXPECT_EQ(input.userName, test.handedUserName);
        // A session of its own: the program's end or its terminal's signals leave it running.
        EXPECT_EQ(getsid(*process), *process);
    }
}

TEST(RenewerLaunchTest, NothingStartsWhenTheUpdaterOrThePasswordCannotGo) {
    TempFolder folder;
    RenewerLaunch launch;
    launch.program = folder / "missing-Renewer";
    launch.programProcess = getpid();
    std::string error;
    EXPECT_FALSE(StartRenewer(launch, error));
    EXPECT_THAT(error, HasSubstr("missing-Renewer"));

    // A line feed would end the password early on the updater's side.
    StandInUpdater updater(folder);
    launch.program = updater.Program();
    launch.proxyUserName = "tech";
    launch.proxyPassword = "first\nsecond";
    EXPECT_FALSE(StartRenewer(launch, error));
    EXPECT_FALSE(updater.Started());
}

// The updater holds none of the program's descriptors: not a file opened without
// close-on-exec (a library's, a serial port's), nor any other.
TEST(RenewerLaunchTest, TheUpdaterInheritsOnlyTheStandardDescriptors) {
    TempFolder folder;
    const std::string held = folder / "held-open";
    const int leaked = ::open(held.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);
    StandInUpdater updater(folder);
    // The stand-in writes where each of its descriptors leads before it reads its input.
    WriteWholeFile(updater.Program(), "#!/bin/sh\n"
                                      "readlink /proc/$$/fd/* > \"$0.fds\"\n"
                                      "echo $$ > \"$0.pid\"\n"
                                      "cat > \"$0.input\"\n"
                                      ": > \"$0.ready\"\n");
    RenewerLaunch launch;
    launch.program = updater.Program();
    std::string error;
    ASSERT_TRUE(StartRenewer(launch, error)) << error;
    ::close(leaked);
    ASSERT_TRUE(updater.WaitUntilReady());
    const std::string descriptors = ReadWholeFile(updater.Program() + ".fds");
    EXPECT_THAT(descriptors, HasSubstr("pipe:"));
    EXPECT_THAT(descriptors, testing::Not(HasSubstr(held)));
}

} // namespace
