#include "services/files/KS_TempFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>

namespace {

TEST(KS_TempFile, CommitReplacesTheTargetOnlyAtTheEnd) {
    TempFolder folder;
    const std::string target = folder / "Log.xml";
    WriteWholeFile(target, "old");
    {
        KS_TempFile file;
        ASSERT_TRUE(file.CreateFor(target));
        EXPECT_EQ(file.Path().rfind(target + ".tmp.", 0), 0u) << file.Path();
        file.Stream() << "new content";
        EXPECT_EQ(ReadWholeFile(target), "old") << "the target stays until the commit";
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadWholeFile(target), "new content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"}) << "no temporary file is left";
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(KS_TempFile, DiscardAndDestructionLeaveTheTargetAsItWas) {
    TempFolder folder;
    const std::string target = folder / "Program.opr";
    WriteWholeFile(target, "old");
    {
        KS_TempFile discarded;
        ASSERT_TRUE(discarded.CreateFor(target));
        discarded.Stream() << "lost";
        discarded.Discard();
        KS_TempFile abandoned;
        ASSERT_TRUE(abandoned.CreateFor(target));
        abandoned.Stream() << "lost too";
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Program.opr"});
}

TEST(KS_TempFile, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    TempFolder folder;
    const std::string target = folder / "busy";
    std::filesystem::create_directory(target);
    WriteWholeFile(folder / "busy/inside", "kept");
    KS_TempFile file;
    ASSERT_TRUE(file.CreateFor(target));
    file.Stream() << "content";
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(ReadWholeFile(folder / "busy/inside"), "kept");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"busy"});
}

TEST(KS_TempFile, ScratchFileHasNoNameAndCanBeReadBack) {
    TempFolder folder;
    KS_TempFile scratch;
    ASSERT_TRUE(scratch.CreateScratchFor(folder / "Log.xml"));
    EXPECT_TRUE(scratch.Path().empty());
    EXPECT_TRUE(folder.Names().empty()) << "the scratch file vanishes from the folder at once";
    scratch.Stream() << "plain text";
    scratch.Stream().flush();
    scratch.Stream().seekg(0);
    std::string read;
    std::getline(scratch.Stream(), read);
    EXPECT_EQ(read, "plain text");
    EXPECT_FALSE(scratch.Commit()) << "a scratch file has no target";
}

TEST(KS_TempFile, CreationFailsWhereNoFileCanBeMade) {
    TempFolder folder;
    KS_TempFile file;
    EXPECT_FALSE(file.CreateFor(folder / "missing/Log.xml"));
    EXPECT_FALSE(file.CreateFor(""));
    EXPECT_FALSE(file.CreateScratchFor(folder / std::string(300, 'n')));
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
