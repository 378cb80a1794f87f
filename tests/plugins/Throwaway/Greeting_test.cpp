/*
 * Checks the greeting's text for two modules: the module number takes four upper-case hex digits,
 * leading zero included, and the version is plain decimal.
 */
#include "Throwaway/Greeting.h"

#include <gtest/gtest.h>

namespace {

TEST(ThrowawayGreeting, NamesTheModuleInHexAndTheVersionInDecimal) {
    const struct {
        std::uint16_t module;
        std::uint16_t version;
        const char* text;
    } cases[] = {
        {0x0800, 15, "Hello, module 0800 version 15."},
        {0xFF01, 255, "Hello, module FF01 version 255."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(throwaway::Greeting(c.module, c.version), c.text);
    }
}

} // namespace
