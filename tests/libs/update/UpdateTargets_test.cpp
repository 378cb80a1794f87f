#include "update/UpdateTargets.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(UpdateTargets, SubPathsAndNamesFromTheNetwork) {
    const struct {
        const char* subPath;
        bool safe;
    } subPaths[] = {
        {"", true},      {"MDB", true},        {"MDB/", true},  {"a//b", true}, {"../x", false},
        {"/etc", false}, {"a/../../b", false}, {"a/..", false}, {".", false},   {"a/./b", false},
        {"a\\b", false}, {"a\x01", false},     {"..", false},
    };
    for (const auto& test : subPaths) {
        SCOPED_TRACE(test.subPath);
        EXPECT_EQ(IsSafeSubPath(test.subPath), test.safe);
    }
    const struct {
        const char* name;
        bool safe;
    } names[] = {
        {"MDF0100.xmkv", true}, {"chair.opr", true}, {"ab", true},
        {"..x", true},          {"", false},         {".", false},
        {"..", false},          {"a/b", false},      {"a\\b", false},
        {"a\nb", false},        {"/", false},
    };
    for (const auto& test : names) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(IsSafeFileName(test.name), test.safe);
    }
}

class UpdateTargetsOnDisk : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program);
        fs::create_directories(data / "MDB");
        fs::create_directories(outside);
        fs::create_directory_symlink(outside, data / "escape");
        fs::create_directory_symlink(data / "MDB", program / "inside-link");
    }

    TempFolder folder;
    const fs::path program = folder.Path() / "orvane";
    const fs::path data = folder.Path() / "data";
    const fs::path files = folder.Path() / "data" / "Programs";
    const fs::path outside = folder.Path() / "outside";
    const UpdateRoots roots{program, data, files};
};

TEST_F(UpdateTargetsOnDisk, OnlyTargetsStrictlyInsideARootAreConfined) {
    const struct {
        fs::path target;
        std::optional<fs::path> root; // none: refused
        fs::path confined;
    } cases[] = {
        {program / "Orvane6", program, program / "Orvane6"},
        {data / "MDB" / "MDF0100.xmkv", data, data / "MDB" / "MDF0100.xmkv"},
        {data / "new" / "deeper" / "x", data, data / "new" / "deeper" / "x"},
        // Of nested roots the deepest holds the target.
        {files / "chair.opr", files, files / "chair.opr"},
        {data / "MDB" / ".." / "x", data, data / "x"},
        {program / "inside-link" / "x", data, data / "MDB" / "x"},
        {data / "escape" / "x", std::nullopt, {}},
        {data / ".." / "outside" / "x", std::nullopt, {}},
        {data / "MDB" / ".." / ".." / "outside" / "x", std::nullopt, {}},
        {program, std::nullopt, {}},
        {program / "", std::nullopt, {}},
        {data / ".", std::nullopt, {}},
        {data / "MDB" / "..", std::nullopt, {}},
        {data / "MDB" / ".", std::nullopt, {}},
        // Normalised without the file system where it does not exist: still a folder.
        {data / "missing" / ".", std::nullopt, {}},
        {"relative/x", std::nullopt, {}},
        {"/etc/passwd", std::nullopt, {}},
        {"", std::nullopt, {}},
        // A sibling whose name begins with a root's name is not inside it.
        {folder.Path() / "orvane-other" / "x", std::nullopt, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.target.string());
        const std::optional<ConfinedTarget> confined = ConfineTarget(test.target, roots);
        ASSERT_EQ(confined.has_value(), test.root.has_value());
        if (confined) {
            EXPECT_EQ(confined->root, fs::weakly_canonical(*test.root));
            EXPECT_EQ(confined->target, fs::weakly_canonical(test.confined));
        }
    }
}

TEST_F(UpdateTargetsOnDisk, ATargetThatIsALinkOutsideIsRefused) {
    fs::create_symlink("/etc/passwd", data / "MDB" / "MDF0100.xmkv");
    EXPECT_FALSE(ConfineTarget(data / "MDB" / "MDF0100.xmkv", roots).has_value());
    EXPECT_FALSE(BuildTarget(data, "MDB", "MDF0100.xmkv", roots).has_value());
}

TEST_F(UpdateTargetsOnDisk, RelativeRootsConfineNothing) {
    EXPECT_FALSE(ConfineTarget(data / "x", {data, "relative"}).has_value());
    EXPECT_FALSE(ConfineTarget(data / "x", {data, ""}).has_value());
}

TEST_F(UpdateTargetsOnDisk, TargetsAreBuiltFromSafePartsOnly) {
    const struct {
        const char* subPath;
        const char* name;
        std::optional<fs::path> built;
    } cases[] = {
        {"MDB", "MDF0100.xmkv", data / "MDB" / "MDF0100.xmkv"},
        {"", "chair.opr", data / "chair.opr"},
        {"MDB//", "x", data / "MDB" / "x"},
        {"../x", "a", std::nullopt},
        {"/etc", "a", std::nullopt},
        {"a/../../b", "a", std::nullopt},
        {"MDB", "a/b", std::nullopt},
        {"MDB", "..", std::nullopt},
        {"MDB", "", std::nullopt},
        {"escape", "a", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.subPath) + " | " + test.name);
        const std::optional<fs::path> built = BuildTarget(data, test.subPath, test.name, roots);
        ASSERT_EQ(built.has_value(), test.built.has_value());
        if (built) {
            EXPECT_EQ(*built, fs::weakly_canonical(*test.built));
        }
    }
}

} // namespace
