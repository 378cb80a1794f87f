#include "services/KS_LibraryLifetime.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Shutdown ends the process-wide objects for good, so it runs in a child process.
TEST(LibraryLifetimeDeathTest, ShutdownEndsTheSingletonsForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (CSingleton<KS_Security>::Instance() == nullptr ||
                KS_LibraryLifetime::IsShutDown()) {
                _exit(2);
            }
            KS_LibraryLifetime::Shutdown();
            if (!KS_LibraryLifetime::IsShutDown() ||
                CSingleton<KS_Security>::Instance() != nullptr) {
                _exit(3);
            }
            // Internal writes that still run after shutdown find nothing to switch.
            { KS_Security::DisableScope late; }
            KS_LibraryLifetime::Shutdown();
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
