// GoogleTest's main with a hard limit per test (TestWatchdog), for the test programs whose tests
// wait on other threads and processes: a hang ends with the stacks of every thread.
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TestWatchdog::Install();
    return RUN_ALL_TESTS();
}
