/*
 * Pins the numbers that the program's five named messages get, and checks that a second process
 * arrives at the same ones. InOrder flattens this process's ids into a vector, while
 * IdsOfAnotherProcess runs a helper program and parses the ids it prints, so that one equality
 * compares the two. Both lists depend on the same field order, so a change of order must be made
 * on both sides.
 */
#include "ui/RegisteredMessages.h"

#include "platform/MessageRegistry.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<MessageId> InOrder(const registered_messages::Ids& ids) {
    return {ids.commsThread, ids.commsStatus, ids.conversionComplete, ids.programElementChanged,
            ids.fileOpen};
}

// What a fresh process of the program prints for its ids.
std::vector<MessageId> IdsOfAnotherProcess() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end, which belongs
    // to the parent, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    char program[] = KVT_TEST_MESSAGE_IDS_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading: while it held one, read() would never
    // report end of file and the loop below would hang.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    EXPECT_EQ(spawned, 0);
    // A failed spawn leaves no child to wait for, so waitpid is skipped then. Waiting comes after
    // the pipe is drained, so a child with much output cannot block on a full pipe.
    EXPECT_TRUE(spawned != 0 || (waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                                 WEXITSTATUS(status) == 0));
    std::vector<MessageId> ids;
    std::istringstream lines(output);
    // Ids are read as hexadecimal text, so "c000" becomes 0xC000; reading stops at the end or at
    // the first word that is no number.
    for (unsigned id = 0; lines >> std::hex >> id;) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace

TEST(RegisteredMessages, TheFiveNamesHoldTheFirstIdsInTheirFixedOrder) {
    // The application object registered them before anything else of the process ran.
    const std::vector<MessageId> expected{0xC000, 0xC001, 0xC002, 0xC003, 0xC004};
    EXPECT_EQ(InOrder(registered_messages::Register()), expected);
    // Registering a name again gives its id, as any part of the program asking later would get.
    EXPECT_EQ(RegisterWindowMessage(registered_messages::kFileOpenName), 0xC004u);
    EXPECT_EQ(RegisterWindowMessage(registered_messages::kCommsThreadName), 0xC000u);
}

TEST(RegisteredMessages, AnotherProcessOfTheProgramGetsTheSameIds) {
    EXPECT_EQ(IdsOfAnotherProcess(), InOrder(registered_messages::Register()));
}
