// A test's temporary folder is one level of the test temporary folder, whatever the test's name,
// and goes with everything in it.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class TempFolderOfAParameterisedTest : public testing::TestWithParam<int> {};

TEST_P(TempFolderOfAParameterisedTest, IsRemovedWithEveryLevelItMade) {
    fs::path made;
    {
        TempFolder folder;
        made = folder.Path();
        WriteWholeFile(folder / "file", "text");
        EXPECT_EQ(made.parent_path(), fs::path(testing::TempDir()).parent_path());
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(fs::path(testing::TempDir()) / "Named"));
}

INSTANTIATE_TEST_SUITE_P(Named, TempFolderOfAParameterisedTest, testing::Values(1));

} // namespace
