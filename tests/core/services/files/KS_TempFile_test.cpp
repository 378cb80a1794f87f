/*
 * Checks that a file is replaced in one step: CreateFor opens a temporary file beside the target,
 * the caller writes to Stream, and Commit puts it in the target's place. Until then the target
 * keeps its content, and Discard, destruction or a failed Commit removes the temporary file. Other
 * tests cover the mode the result gets under each Permissions choice, the reasons reported by
 * LastFailure, and scratch files, which have no target. Modes depend on the umask, which belongs
 * to the whole process, so tests that compare them set it through UmaskScope.
 */
#include "services/files/KS_TempFile.h"

#include "support/TempFolder.h"
#include "support/UmaskScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>

namespace {

// Uses lstat, so a link would report its own mode, not its destination's. The mask drops the file
// type and keeps the permission, set-id and sticky bits.
unsigned ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(KS_TempFile, CommitReplacesTheTargetOnlyAtTheEnd) {
    TempFolder folder;
    const std::string target = folder / "Log.xml";
    WriteWholeFile(target, "old");
    {
        KS_TempFile file;
        ASSERT_TRUE(file.CreateFor(target));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The ending varies from run to run, which is why the next line compares just the
        // length.
        EXPECT_EQ(file.Path().rfind(folder / ".kvt-", 0), 0u) << file.Path();
        EXPECT_EQ(file.Path().size(), (folder / ".kvt-XXXXXX").size()) << file.Path();
        file.Stream() << "new content";
        EXPECT_EQ(ReadWholeFile(target), "old") << "the target stays until the commit";
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.LastFailure(), KS_TempFile::Failure::None);
    }
    EXPECT_EQ(ReadWholeFile(target), "new content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"}) << "no temporary file is left";
}

// A new file gets what any editor gives it, an existing one keeps its own mode, and a private
// file is the owner's alone either way.
TEST(KS_TempFile, PermissionsOfNewReplacedAndPrivateFiles) {
    const UmaskScope mask(027);
    TempFolder folder;
    // Each call uses a new KS_TempFile, so no state passes from one save to the next. A failed
    // ASSERT leaves only the lambda.
    const auto save = [](const std::string& target, KS_TempFile::Permissions permissions) {
        KS_TempFile file;
        ASSERT_TRUE(file.CreateFor(target, permissions)) << file.FailureText();
        file.Stream() << "content";
        ASSERT_TRUE(file.Commit()) << file.FailureText();
    };
    save(folder / "new.opr", KS_TempFile::Permissions::LikeAnEditor);
    EXPECT_EQ(ModeOf(folder / "new.opr"), 0640u) << "0666 less the umask 027";

    WriteWholeFile(folder / "shared.opr", "old");
    // Applying the umask to 0604 would give 0600, so finding 0604 afterwards shows that the mode
    // came from the old file.
    ASSERT_EQ(chmod((folder / "shared.opr").c_str(), 0604), 0);
    save(folder / "shared.opr", KS_TempFile::Permissions::LikeAnEditor);
    EXPECT_EQ(ModeOf(folder / "shared.opr"), 0604u);

    save(folder / "Log.xml", KS_TempFile::Permissions::Private);
    EXPECT_EQ(ModeOf(folder / "Log.xml"), 0600u);
    // Widens the mode first: a private save must bring it back to 0600, where LikeAnEditor would
    // keep 0644.
    ASSERT_EQ(chmod((folder / "Log.xml").c_str(), 0644), 0);
    save(folder / "Log.xml", KS_TempFile::Permissions::Private);
    EXPECT_EQ(ModeOf(folder / "Log.xml"), 0600u);
}

// A file its readers refuse when others could change it is the owner's alone to write, whatever
// the umask gives and whatever an earlier write left.
TEST(KS_TempFile, AFileTheOwnerWritesIsNeverWritableByOthers) {
    const struct {
        mode_t umask;
        unsigned before; // of the existing target; 0: none
        // A new file gets 0666 less the umask and less 022, so umask 002 gives 0664 and then 0644.
        // An existing file keeps its mode less 022, whatever the umask: 0606 becomes 0604, while
        // 0640 and 0755 have no such bits to lose.
        unsigned after;
    } cases[] = {
        {002, 0, 0644},    {000, 0, 0644},    {022, 0, 0644},    {077, 0, 0600},
        {002, 0664, 0644}, {000, 0606, 0604}, {022, 0640, 0640}, {002, 0755, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << "umask " << c.umask << ", before " << c.before);
        TempFolder folder;
        const std::string target = folder / "machine.prefs";
        if (c.before != 0) {
            WriteWholeFile(target, "old");
            ASSERT_EQ(chmod(target.c_str(), c.before), 0);
        }
        // Set after the old target is prepared and kept until the end of the round, so it covers
        // both the creation and the commit.
        const UmaskScope mask(c.umask);
        KS_TempFile file;
        ASSERT_TRUE(file.CreateFor(target, KS_TempFile::Permissions::OwnerWrites))
            << file.FailureText();
        // 0022 is the write permission of group and others. It is checked on the temporary file
        // before the commit, when a looser mode would already let others change the content.
        EXPECT_EQ(ModeOf(file.Path()) & 0022, 0u) << "not even while it is written";
        file.Stream() << "content";
        ASSERT_TRUE(file.Commit()) << file.FailureText();
        EXPECT_EQ(ModeOf(target), c.after);
    }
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
        // Never committed or discarded, so its destructor has to clean up at the end of this
        // block, before the checks that follow.
        KS_TempFile abandoned;
        ASSERT_TRUE(abandoned.CreateFor(target));
        abandoned.Stream() << "lost too";
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Program.opr"});
}

// The target is looked at again at the commit: one locked or replaced by a folder meanwhile is
// left as it is.
TEST(KS_TempFile, TargetThatChangedBeforeTheCommitIsLeftAlone) {
    TempFolder folder;
    const std::string target = folder / "Program.opr";
    WriteWholeFile(target, "old");
    KS_TempFile file;
    ASSERT_TRUE(file.CreateFor(target));
    file.Stream() << "content";
    // The target was writable when CreateFor accepted it, so the refusal can come only from a
    // check made in Commit.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.LastFailure(), KS_TempFile::Failure::ReadOnly);
    EXPECT_EQ(file.FailureText(), "the target is read-only");
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(ModeOf(target), 0444u);

    const std::string busy = folder / "busy";
    // The same object is used again after a failed commit. Nothing exists at this path yet; the
    // folder appears only once the content is written.
    ASSERT_TRUE(file.CreateFor(busy));
    file.Stream() << "content";
    std::filesystem::create_directory(busy);
    WriteWholeFile(busy + "/inside", "kept");
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.LastFailure(), KS_TempFile::Failure::NotRegular);
    EXPECT_EQ(file.FailureText(), "the target is a folder, not a regular file; it is left alone");
    EXPECT_EQ(ReadWholeFile(busy + "/inside"), "kept");
    // Neither failed commit leaves its temporary file behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Program.opr", "busy"}));
}

TEST(KS_TempFile, LinksThatLeadRoundAreRefused) {
    TempFolder folder;
    // The links are relative and name each other, so following either one never reaches a file.
    std::filesystem::create_symlink("b", folder / "a");
    std::filesystem::create_symlink("a", folder / "b");
    KS_TempFile file;
    EXPECT_FALSE(file.CreateFor(folder / "a"));
    EXPECT_EQ(file.LastFailure(), KS_TempFile::Failure::LinkLoop);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "b"}));
}

TEST(KS_TempFile, ScratchFileHasNoNameAndCanBeReadBack) {
    TempFolder folder;
    KS_TempFile scratch;
    ASSERT_TRUE(scratch.CreateScratchIn(folder.Path().string(), "_orv5tmp"));
    // With no name in the folder there is no path to report, and the content can be reached only
    // through the open stream.
    EXPECT_TRUE(scratch.Path().empty());
    EXPECT_TRUE(folder.Names().empty()) << "the scratch file vanishes from the folder at once";
    scratch.Stream() << "plain text";
    // One stream serves both directions, and a file stream needs a flush or a seek between writing
    // and reading. The seek also returns to the start, without which getline would find nothing.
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
    // The parent folder is missing and is not created, so the system's own error, ENOENT, is
    // passed on.
    EXPECT_FALSE(file.CreateFor(folder / "missing/Log.xml"));
    EXPECT_EQ(file.LastFailure(), KS_TempFile::Failure::System);
    EXPECT_EQ(file.SystemError(), ENOENT);
    EXPECT_FALSE(file.CreateFor(""));
    EXPECT_FALSE(file.CreateScratchIn(folder / "missing", "_orv5tmp"));
    EXPECT_FALSE(file.CreateScratchIn("", "_orv5tmp"));
    // After this run of refusals the object holds no open file, and the folder is still empty.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(folder.Names().empty());
}

} // namespace
