// The core's tests share one process: each test runs with the module database and the librarian
// as the test before it found them, whatever order they run in.
#include "support/ModuleDatabaseScope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ModuleDatabaseScopePerTest);
    return RUN_ALL_TESTS();
}
