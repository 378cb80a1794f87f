#include "base/OwnedFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace owned_file_test {

namespace fs = std::filesystem;
using Outcome = OwnedFileRead::Outcome;

enum class Owner { kUser, kRoot, kAnother };

// Only root gives files away: then the user is an ordinary one, else the test's own.
const bool kMayGiveAway = ::geteuid() == 0;
const uid_t kUser = kMayGiveAway ? 4321 : ::geteuid();

uid_t IdOf(Owner owner) {
    switch (owner) {
    case Owner::kUser:
        return kUser;
    case Owner::kRoot:
        return 0;
    case Owner::kAnother:
        break;
    }
    return kUser + 1;
}

// Gives the file or folder to the owner with the mode; false when this process cannot.
bool Give(const fs::path& path, Owner owner, mode_t mode) {
    const uid_t id = IdOf(owner);
    if (id != ::geteuid() && (!kMayGiveAway || ::chown(path.c_str(), id, id) != 0)) {
        return false;
    }
    return ::chmod(path.c_str(), mode) == 0;
}

// Who may have written the file and its folder decides whether it is read; the folder is named
// when it is the reason.
TEST(OwnedFile, OnlyTheUsersAndRootsFilesInTheirFoldersAreRead) {
    const struct {
        const char* why;
        Owner folderOwner;
        mode_t folderMode;
        Owner fileOwner;
        mode_t fileMode;
        Outcome outcome;
        // After "the folder <path> is " when the folder is the reason, else the whole reason.
        const char* reason;
        bool folderReason;
    } cases[] = {
        {"the user's file in the user's folder", Owner::kUser, 0755, Owner::kUser, 0644,
         Outcome::kRead, "", false},
        {"root's file in root's folder", Owner::kRoot, 0755, Owner::kRoot, 0644, Outcome::kRead, "",
         false},
        {"the user's file in root's folder", Owner::kRoot, 0755, Owner::kUser, 0600, Outcome::kRead,
         "", false},
        {"another user's file", Owner::kUser, 0755, Owner::kAnother, 0644, Outcome::kRefused,
         "it is owned by neither the user nor root", false},
        {"in another user's folder", Owner::kAnother, 0755, Owner::kUser, 0644, Outcome::kRefused,
         "owned by neither the user nor root", true},
        {"a group-writable file", Owner::kUser, 0755, Owner::kUser, 0664, Outcome::kRefused,
         "it is writable by group or others", false},
        {"a world-writable file", Owner::kUser, 0755, Owner::kUser, 0646, Outcome::kRefused,
         "it is writable by group or others", false},
        {"in a group-writable folder", Owner::kUser, 0775, Owner::kUser, 0644, Outcome::kRefused,
         "writable by group or others", true},
        {"in a world-writable folder with the sticky bit", Owner::kRoot, 01777, Owner::kUser, 0644,
         Outcome::kRefused, "writable by group or others", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        TempFolder temporary;
        const fs::path folder = temporary.Path() / "folder";
        const fs::path file = folder / "machine.prefs";
        fs::create_directory(folder);
        std::ofstream(file) << "values";
        if (!Give(file, test.fileOwner, test.fileMode) ||
            !Give(folder, test.folderOwner, test.folderMode)) {
            continue; // an owner only root can give
        }
        const OwnedFileRead read = ReadOwnedFile(file, kUser);
        EXPECT_EQ(read.outcome, test.outcome) << read.reason;
        EXPECT_EQ(read.text, test.outcome == Outcome::kRead ? "values" : "");
        EXPECT_EQ(read.reason, test.folderReason
                                   ? "the folder " + folder.string() + " is " + test.reason
                                   : std::string(test.reason));
    }
}

// A link in the file's place (it may lead anywhere) and what is no plain file (a pipe would
// hold the reader) are refused; what is not there is missing.
TEST(OwnedFile, LinksAndPipesAreRefusedAndAbsentFilesMissing) {
    TempFolder temporary;
    const fs::path folder = temporary.Path();
    std::ofstream(folder / "target") << "values";
    fs::permissions(folder / "target", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(folder, fs::perms::owner_all);
    fs::create_symlink(folder / "target", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        fs::path file;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        {folder / "target", Outcome::kRead, ""},
        {folder / "link", Outcome::kRefused, "it is a symbolic link"},
        {folder / "pipe", Outcome::kRefused, "it is not a plain file"},
        {folder / "absent", Outcome::kMissing, ""},
        {folder / "absent-folder" / "file", Outcome::kMissing, ""},
        {folder / "target" / "file", Outcome::kMissing, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file.string());
        const OwnedFileRead read = ReadOwnedFile(test.file, ::geteuid());
        EXPECT_EQ(read.outcome, test.outcome) << read.reason;
        EXPECT_EQ(read.reason, test.reason);
    }
}

} // namespace owned_file_test
