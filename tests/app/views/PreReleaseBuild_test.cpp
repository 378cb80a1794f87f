/*
 * Checks IsPreReleaseBuild against a table of binaries, where another value, an absent record and
 * a nonexistent file must each give false.
 */
#include "views/PreReleaseBuild.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PreReleaseBuild, OnlyTheExactValueBetaMarksAPreRelease) {
    const std::string records = KVT_TEST_RECORDS_DIR;
    struct Case {
        std::string binary;
        bool preRelease;
    } const cases[] = {
        {KVT_TEST_BETA_BINARY, true},
        {records + "/record_dotted.so", false}, // SpecialBuild "checked build"
        {records + "/record_none.so", false},   // no record at all
        {records + "/no-such-file.so", false},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which
        // row failed.
        EXPECT_EQ(IsPreReleaseBuild(c.binary), c.preRelease) << c.binary;
    }
}

} // namespace
