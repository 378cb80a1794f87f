/*
 * Checks how CVersionString builds its text from a name, the word Version and three numbers, taken
 * from the running program by default or from the binary whose path is given.
 */
#include "version/CVersionString.h"

#include <gtest/gtest.h>

namespace {
const std::string kRecords = KVT_TEST_RECORDS_DIR;
}

TEST(CVersionString, NamesTheApplicationAndTheFirstThreeNumbersOfTheRunningProgram) {
    const CVersionString version;
    EXPECT_EQ(version.GetVersionText(), "Korvalt Orvane Version 6.3.9");
    EXPECT_EQ(version.GetComments(), "the version tests");
    EXPECT_EQ(version.GetMajor(), 6);
    EXPECT_EQ(version.GetMinor(), 3);
}

TEST(CVersionString, ABinaryWithoutARecordGivesZerosUnderTheApplicationsName) {
    const CVersionString version(kApplicationName, kRecords + "/record_none.so");
    EXPECT_EQ(version.GetVersionText(), "Korvalt Orvane Version 0.0.0");
    EXPECT_EQ(version.GetComments(), "");
    EXPECT_EQ(version.GetMajor(), 0);
    EXPECT_EQ(version.GetMinor(), 0);
}

TEST(CVersionString, TheApplicationNameIsPrintedAsItIs) {
    // A name full of format specifiers shows that it is not used as a format string, where %n
    // would write to memory.
    const CVersionString version("%s%n%d", kRecords + "/record_commas.so");
    EXPECT_EQ(version.GetVersionText(), "%s%n%d Version 6.0.12");
}
