// One table of targets a save may meet, each saved through the saved-file container and through
// the kvt-cipher tool, which share the way a file is replaced: what the save answers, what the
// target is afterwards (type, mode, content), and that nothing temporary is left beside it.
#include "core/services/files/SystemProgramTestTree.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "support/CipherTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace save_targets_test {

namespace fs = std::filesystem;

constexpr mode_t kUmask = 027;
constexpr unsigned kNewFileMode = 0666 & ~kUmask;
const std::string kOld = "old content";
// The numbers of the null device: a node made with them is harmless even if written.
const dev_t kHarmlessDevice = makedev(1, 3);

enum class Kind { Regular, Link, Fifo, Device, Folder };

Kind KindOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    if (S_ISLNK(status.st_mode)) {
        return Kind::Link;
    }
    if (S_ISFIFO(status.st_mode)) {
        return Kind::Fifo;
    }
    if (S_ISCHR(status.st_mode)) {
        EXPECT_EQ(status.st_rdev, kHarmlessDevice);
        return Kind::Device;
    }
    return S_ISDIR(status.st_mode) ? Kind::Folder : Kind::Regular;
}

unsigned ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Every name below the folder, links not followed, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes what a save meets at the path; false when it cannot be made here.
using Make = std::function<bool(const TempFolder& folder, const std::string& path)>;

Make RegularFile(unsigned mode) {
    return [mode](const TempFolder&, const std::string& path) {
        WriteWholeFile(path, kOld);
        return chmod(path.c_str(), mode) == 0;
    };
}

// A link to "real/NAME", written relative or absolute; the file there exists when it has a mode.
Make LinkInto(const std::string& name, unsigned mode, bool absolute) {
    return [=](const TempFolder& folder, const std::string& path) {
        fs::create_directory(folder / "real");
        const std::string destination = folder / ("real/" + name);
        if (mode != 0 && !RegularFile(mode)(folder, destination)) {
            return false;
        }
        fs::create_symlink(absolute ? destination : "real/" + name, path);
        return true;
    };
}

struct TargetCase {
    const char* name;
    std::string savedTo; // the name in the folder that the save is given
    Make make;
    bool saved;
    Kind kindAfter;       // what the name saved to is afterwards
    std::string reached;  // the regular file the name leads to, empty for none
    unsigned reachedMode; // its mode afterwards
    std::string created;  // the name the save adds to the folder, empty for none
};

const std::string kTarget = "target.opr";
const std::string kLongName = std::string(246, 'n') + ".opr";

const TargetCase kTargets[] = {
    {"Regular", kTarget, RegularFile(0604), true, Kind::Regular, kTarget, 0604, ""},
    {"ReadOnly", kTarget, RegularFile(0444), false, Kind::Regular, kTarget, 0444, ""},
    {"LinkToRegular", kTarget, LinkInto("file.opr", 0640, false), true, Kind::Link, "real/file.opr",
     0640, ""},
    {"LinkToReadOnly", kTarget, LinkInto("file.opr", 0444, true), false, Kind::Link,
     "real/file.opr", 0444, ""},
    {"DanglingLink", kTarget, LinkInto("missing.opr", 0, false), true, Kind::Link,
     "real/missing.opr", kNewFileMode, "real/missing.opr"},
    {"Fifo", kTarget,
     [](const TempFolder&, const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
     false, Kind::Fifo, "", 0, ""},
    {"DeviceNode", kTarget,
     [](const TempFolder&, const std::string& path) {
         return mknod(path.c_str(), S_IFCHR | 0666, kHarmlessDevice) == 0;
     },
     false, Kind::Device, "", 0, ""},
    {"NameOf250Bytes", kLongName, [](const TempFolder&, const std::string&) { return true; }, true,
     Kind::Regular, kLongName, kNewFileMode, kLongName},
    {"Folder", kTarget,
     [](const TempFolder&, const std::string& path) {
         fs::create_directory(path);
         WriteWholeFile(path + "/inside", kOld);
         return true;
     },
     false, Kind::Folder, kTarget + "/inside", 0666 & ~kUmask, ""},
};

void PrintTo(const TargetCase& target, std::ostream* out) {
    *out << target.name;
}

// The tree and header a container saves, and how its file is recognised afterwards.
bool SaveWithContainer(const std::string& path) {
    program_test::ProgramTree tree;
    program_test::BuildProgram(tree, PROGRAM_PROPERTIES{0x0120, 1, 0, 1});
    KS_FileInfo file;
    file.SetFile(path);
    file.SetName("New program");
    return file.OpenForWrite() && file.WriteTagTree(tree.Get()) && file.CloseFile();
}

bool HoldsContainerSave(const std::string& path) {
    KS_FileInfo file;
    file.SetFile(path);
    std::string name;
    file.GetName(name);
    return name == "New program";
}

const std::string kPlainText = "<plain>text for the cipher tool</plain>";

bool SaveWithCipherTool(const std::string& path) {
    TempFolder input;
    WriteWholeFile(input / "plain.xml", kPlainText);
    return RunCipherTool({"encipher", input / "plain.xml", path}, environ) == 0;
}

bool HoldsCipherToolSave(const std::string& path) {
    std::string plain;
    return KS_FileCipher::DecipherFile(path, plain) && plain.rfind(kPlainText, 0) == 0;
}

struct Saver {
    const char* name;
    bool (*save)(const std::string& path);
    bool (*holdsNewContent)(const std::string& path);
};

const Saver kSavers[] = {
    {"Container", SaveWithContainer, HoldsContainerSave},
    {"CipherTool", SaveWithCipherTool, HoldsCipherToolSave},
};

void PrintTo(const Saver& saver, std::ostream* out) {
    *out << saver.name;
}

class SaveTarget : public testing::TestWithParam<std::tuple<TargetCase, Saver>> {
protected:
    void SetUp() override { m_savedUmask = umask(kUmask); }
    void TearDown() override { umask(m_savedUmask); }

private:
    mode_t m_savedUmask = 0;
};

TEST_P(SaveTarget, AnswerAndTargetAfterwards) {
    const auto& [target, saver] = GetParam();
    TempFolder folder;
    const std::string path = folder / target.savedTo;
    if (!target.make(folder, path)) {
        const int error = errno;
        ASSERT_STREQ(target.name, "DeviceNode") << std::strerror(error);
        GTEST_SKIP() << "no device node can be made here (" << std::strerror(error)
                     << "); the case needs the right to make one";
    }
    std::vector<std::string> listing = Listing(folder.Path());
    if (!target.created.empty()) {
        listing.push_back(target.created);
        std::sort(listing.begin(), listing.end());
    }

    EXPECT_EQ(saver.save(path), target.saved);

    EXPECT_EQ(KindOf(path), target.kindAfter);
    EXPECT_EQ(Listing(folder.Path()), listing) << "the save leaves nothing else behind";
    if (!target.reached.empty()) {
        const std::string reached = folder / target.reached;
        EXPECT_EQ(KindOf(reached), Kind::Regular);
        EXPECT_EQ(ModeOf(reached), target.reachedMode);
        if (target.saved) {
            EXPECT_TRUE(saver.holdsNewContent(reached));
        } else {
            EXPECT_EQ(ReadWholeFile(reached), kOld);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTarget,
                         testing::Combine(testing::ValuesIn(kTargets), testing::ValuesIn(kSavers)),
                         [](const testing::TestParamInfo<SaveTarget::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace save_targets_test
