// The update dialog's rows without a display: their texts, order and versions, where each
// download goes, what is refused, and what a download writes.
#include "update/UpdateChoice.h"

#include "libs/update/UpdateResults.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Texts as the program's built-in texts would begin; databases and languages of a small system.
class StandInSources : public UpdateRowSources {
public:
    std::string Text(UpdateRowText text) override {
        static const std::map<UpdateRowText, std::string> texts = {
            {UpdateRowText::kNotInstalled, "_None Exist"},
            {UpdateRowText::kDatabaseFor, "_Database for"},
            {UpdateRowText::kProgrammeTemplate, "_Programme template"},
            {UpdateRowText::kGenericStrings, "_generic strings"},
            {UpdateRowText::kCommonStrings, "_common strings"},
            {UpdateRowText::kFor, "_for"},
            {UpdateRowText::kApplication, "_Orvane application"},
            {UpdateRowText::kPlugIn, "_Orvane Plugin"},
            {UpdateRowText::kSystemTemplate, "_System template"}};
        return texts.at(text);
    }
    std::string DatabaseName(std::uint16_t moduleId) override {
        static const std::map<std::uint16_t, std::string> names = {{0x0000, "no module"},
                                                                   {0x0001, "Common"},
                                                                   {0x0100, "Seat Actuator"},
                                                                   {0x0800, "Joystick"}};
        const auto name = names.find(moduleId);
        return name == names.end() ? "unknown " + std::to_string(moduleId) : name->second;
    }
    std::optional<std::string> LanguageName(const std::string& code) override {
        if (code == "ENG") {
            return "English";
        }
        if (code == "DEU") {
            return "Deutsch";
        }
        return std::nullopt;
    }
};

std::vector<std::string> Texts(const UpdateChoice& choice) {
    std::vector<std::string> texts;
    for (const UpdateRow& row : choice.Rows()) {
        texts.push_back(row.text);
    }
    return texts;
}

std::vector<std::string> Targets(const std::vector<UpdateListEntry>& entries) {
    std::vector<std::string> targets;
    for (const UpdateListEntry& entry : entries) {
        targets.push_back(entry.target);
    }
    return targets;
}

class UpdateChoiceTest : public testing::Test {
protected:
    UpdateChoiceTest() {
        for (const char* name : {"program", "data", "data/files"}) {
            std::filesystem::create_directories(m_folder.Path() / name);
        }
        m_folders.orvaneDirectory = Path("program");
        m_folders.sharedDataDirectory = Path("data");
        m_folders.sharedFilesPath = Path("data/files");
        m_folders.languageName = "English";
        m_folders.programFolderWritable = true;
    }

    std::string Path(const std::string& name) const {
        return std::filesystem::canonical(m_folder.Path()).string() + "/" + name;
    }

    UpdateChoice Choose(UpdateLists updates) {
        return UpdateChoice(std::move(updates), m_folders, m_sources,
                            [this](const std::string& line) { m_log += line; });
    }

    TempFolder m_folder;
    UpdateFolders m_folders;
    StandInSources m_sources;
    std::string m_log;
};

TEST(DescribeFileTest, RowTextsByExtension) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        // Database files are named in either case; the prefix once matched only "mdf", so every
        // "MDF" row named database 0.
        {"MDF0100.xmkv", "_Database for Seat Actuator"},
        {"mdf0100.xmkv", "_Database for Seat Actuator"},
        {"MdF0800.XMKV", "_Database for Joystick"},
        {"MDF01.xmkv", "_Database for Common"},
        {"Extra Texts.xmkv", "_Database for no module"},
        {"Orv5Res_ENG.orkv", "English _generic strings"},
        {"0001_ENG.orkv", "English _common strings"},
        {"0800_XYZ.orkv", "XYZ _for Joystick"},
        {"0800_DEU.orkv", "Deutsch _for Joystick"},
        {"XYZnotes.orkv", "XYZ _for no module"},
        {"chair.opr", "_Programme template chair.opr"},
        {"chair.OPR", "_Programme template chair.OPR"},
        {"seating.otm", "_System template seating.otm"},
        {"TPN.o6p", "_Orvane Plugin TPN.o6p"},
        {"notes.txt", "notes.txt"},
        {"Orvane6", "Orvane6"},
    };
    StandInSources sources;
    for (const auto& test : cases) {
        EXPECT_EQ(DescribeFile(MakeUpdate(test.name), sources), test.text) << test.name;
    }
}

// The program's row first, then databases, then the current language's texts, then the rest;
// inside each group byte by byte, capitals before small letters.
TEST_F(UpdateChoiceTest, RowsAreGroupedAndInByteOrderInsideGroups) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("zeta.txt"),      MakeUpdate("0800_DEU.orkv"),
                         MakeUpdate("MDF0800.xmkv"),  MakeUpdate("Orv5Res_ENG.orkv"),
                         MakeUpdate("alpha.txt"),     MakeUpdate("MDF0100.xmkv"),
                         MakeUpdate("0001_ENG.orkv"), MakeUpdate("Beta.txt")};
    updates.programs = {MakeUpdate("Orvane6")};
    const UpdateChoice choice = Choose(updates);
    EXPECT_THAT(Texts(choice), ElementsAre("_Orvane application", "_Database for Joystick",
                                           "_Database for Seat Actuator", "English _common strings",
                                           "English _generic strings", "Beta.txt",
                                           "Deutsch _for Joystick", "alpha.txt", "zeta.txt"));
    // The comparison itself: either argument may be the program's row.
    const UpdateRow& application = choice.Rows().front();
    const UpdateRow& database = choice.Rows()[1];
    EXPECT_LT(CompareRows(application, database, "_Database for", "English"), 0);
    EXPECT_GT(CompareRows(database, application, "_Database for", "English"), 0);
    EXPECT_EQ(CompareRows(database, database, "_Database for", "English"), 0);
}

TEST_F(UpdateChoiceTest, VersionColumns) {
    UpdateLists updates;
    updates.databases = {
        MakeUpdate("MDF0100.xmkv", "MDB", {2, 4, 7}, {2, 5, 1}),
        MakeUpdate("MDF0800.xmkv", "MDB", {UpdateResult::kNotInstalled, 0, 0}, {1, 0, 0})};
    updates.programs = {MakeUpdate("libKVT_Core.so.6.1.0", "", {6, 0, 0}, {6, 1, 0}),
                        MakeUpdate("Orvane6", "", {6, 0, 12}, {6, 1, 3})};
    const UpdateChoice choice = Choose(updates);
    ASSERT_EQ(choice.Rows().size(), 3U);
    const UpdateRow& application = choice.Rows()[0];
    EXPECT_TRUE(application.IsApplication());
    EXPECT_EQ(application.oldVersion, "6.0.12");
    EXPECT_EQ(application.newVersion, "6.1.3");
    EXPECT_EQ(choice.Rows()[1].text, "_Database for Joystick");
    EXPECT_EQ(choice.Rows()[1].oldVersion, "_None Exist");
    EXPECT_EQ(choice.Rows()[1].newVersion, "v1.0");
    EXPECT_EQ(choice.Rows()[2].oldVersion, "v2.4");
    EXPECT_EQ(choice.Rows()[2].newVersion, "v2.5");
    EXPECT_EQ(choice.Rows()[2].number, 0U);
    EXPECT_EQ(choice.Rows()[1].number, 1U);
}

// The program's row takes its versions from the first program update named with "Orvane6", the
// case as written; without one its version columns stay empty and it still downloads every
// program file.
TEST_F(UpdateChoiceTest, TheApplicationRowWithoutTheProgramsOwnUpdate) {
    UpdateLists updates;
    updates.programs = {MakeUpdate("libKVT_Core.so.6.1.0"), MakeUpdate("orvane6-helper"),
                        MakeUpdate("TPN")};
    UpdateChoice choice = Choose(updates);
    ASSERT_EQ(choice.Rows().size(), 1U);
    EXPECT_EQ(choice.Rows()[0].text, "_Orvane application");
    EXPECT_EQ(choice.Rows()[0].oldVersion, "");
    EXPECT_EQ(choice.Rows()[0].newVersion, "");
    choice.CheckAll();
    EXPECT_TRUE(choice.ApplicationChecked());
    EXPECT_THAT(Targets(choice.Downloads()),
                ElementsAre(Path("program/libKVT_Core.so.6.1.0"), Path("program/orvane6-helper"),
                            Path("program/TPN")));
}

TEST_F(UpdateChoiceTest, OnlyDataUpdatesGiveNoApplicationRow) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    UpdateChoice choice = Choose(updates);
    ASSERT_EQ(choice.Rows().size(), 1U);
    EXPECT_FALSE(choice.Rows()[0].IsApplication());
    choice.CheckAll();
    EXPECT_FALSE(choice.ApplicationChecked());
    EXPECT_FALSE(choice.ProgramUpdatesLeftToPackageManager());
}

// A system-wide install is the package manager's: program files are not offered, data files are.
TEST_F(UpdateChoiceTest, AProgramFolderNotTheUsersToWriteGivesNoApplicationRow) {
    m_folders.programFolderWritable = false;
    UpdateLists updates;
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    updates.programs = {MakeUpdate("Orvane6")};
    const UpdateChoice choice = Choose(updates);
    EXPECT_THAT(Texts(choice), ElementsAre("_Database for Seat Actuator"));
    EXPECT_TRUE(choice.ProgramUpdatesLeftToPackageManager());
    EXPECT_THAT(m_log, HasSubstr("program updates not offered"));
}

// A saved program ("opr", exactly so) goes to the user's programs whatever its sub-path; other
// data files below the data folder with their sub-path.
TEST_F(UpdateChoiceTest, TargetsOfDataFiles) {
    const struct {
        const char* name;
        const char* subPath;
        const char* target;
    } cases[] = {
        {"chair.opr", "Programs/Old", "data/files/chair.opr"},
        {"chair.OPR", "Programs", "data/Programs/chair.OPR"},
        {"pr", "MDB", "data/MDB/pr"},
        {"MDF0100.xmkv", "MDB", "data/MDB/MDF0100.xmkv"},
        {"Core_EN.orkv", "", "data/Core_EN.orkv"},
        {"seating.otm", "System Builder/Seats/", "data/System Builder/Seats/seating.otm"},
    };
    for (const auto& test : cases) {
        UpdateLists updates;
        updates.databases = {MakeUpdate(test.name, test.subPath)};
        UpdateChoice choice = Choose(updates);
        ASSERT_EQ(choice.Rows().size(), 1U) << test.name << " " << m_log;
        choice.CheckAll();
        EXPECT_THAT(Targets(choice.Downloads()), ElementsAre(Path(test.target))) << test.name;
    }
}

// Sub-paths and names come from the network: one that would put a file anywhere but below its
// folder is not offered, and the log says why.
TEST_F(UpdateChoiceTest, TargetsLeavingTheFoldersAreNotOffered) {
    std::filesystem::create_directories(m_folder.Path() / "elsewhere");
    std::filesystem::create_directory_symlink(m_folder.Path() / "elsewhere",
                                              m_folder.Path() / "data" / "link");
    const struct {
        const char* name;
        const char* subPath;
    } cases[] = {
        {"x.xmkv", "../x"}, {"x.xmkv", "/etc"}, {"x.xmkv", "a/../../b"},
        {"a/b", "MDB"},     {"..", "MDB"},      {".", ""},
        {"", "MDB"},        {"x.xmkv", "link"}, {"x.xmkv", "MDB\\..\\.."},
    };
    for (const auto& test : cases) {
        m_log.clear();
        UpdateLists updates;
        updates.databases = {MakeUpdate(test.name, test.subPath),
                             MakeUpdate("MDF0100.xmkv", "MDB")};
        const UpdateChoice choice = Choose(updates);
        EXPECT_THAT(Texts(choice), ElementsAre("_Database for Seat Actuator"))
            << test.name << " in " << test.subPath;
        EXPECT_THAT(m_log, HasSubstr("update of " + std::string(test.name) + " not offered"));
    }
}

// The program's files are replaced together: one that may not go where it says keeps the row
// back, whatever the others.
TEST_F(UpdateChoiceTest, OneProgramFileLeavingTheFolderKeepsTheApplicationRowBack) {
    UpdateLists updates;
    updates.programs = {MakeUpdate("Orvane6"), MakeUpdate("libKVT_Core.so.6.1.0", "../lib")};
    updates.databases = {MakeUpdate("MDF0100.xmkv", "MDB")};
    const UpdateChoice choice = Choose(updates);
    EXPECT_THAT(Texts(choice), ElementsAre("_Database for Seat Actuator"));
    EXPECT_THAT(m_log, HasSubstr("libKVT_Core.so.6.1.0"));
}

// The downloads of the checked rows in row order, the program's files in their list order, each
// with the size and digest the service gave.
TEST_F(UpdateChoiceTest, DownloadsFollowTheChecks) {
    UpdateLists updates;
    updates.databases = {MakeUpdate("notes.txt"), MakeUpdate("MDF0100.xmkv", "MDB")};
    updates.databases[1].size = 4096;
    updates.databases[1].sha256 = std::string(64, 'a');
    updates.programs = {MakeUpdate("Orvane6"), MakeUpdate("libKVT_Core.so.6.1.0")};
    UpdateChoice choice = Choose(updates);
    ASSERT_THAT(Texts(choice),
                ElementsAre("_Orvane application", "_Database for Seat Actuator", "notes.txt"));
    EXPECT_FALSE(choice.AnyChecked());
    EXPECT_TRUE(choice.Downloads().empty());

    choice.Toggle(2);
    choice.Toggle(1);
    EXPECT_TRUE(choice.AnyChecked());
    EXPECT_FALSE(choice.ApplicationChecked());
    const std::vector<UpdateListEntry> data = choice.Downloads();
    EXPECT_THAT(Targets(data), ElementsAre(Path("data/MDB/MDF0100.xmkv"), Path("data/notes.txt")));
    EXPECT_EQ(data[0].url, "https://files.example/MDF0100.xmkv");
    EXPECT_EQ(data[0].size, 4096U);
    EXPECT_EQ(data[0].sha256, std::string(64, 'a'));
    EXPECT_EQ(data[1].size, std::nullopt);

    choice.Toggle(2);
    choice.Toggle(0);
    EXPECT_TRUE(choice.ApplicationChecked());
    EXPECT_THAT(Targets(choice.Downloads()),
                ElementsAre(Path("program/Orvane6"), Path("program/libKVT_Core.so.6.1.0"),
                            Path("data/MDB/MDF0100.xmkv")));
}

TEST_F(UpdateChoiceTest, AFolderIsTheUsersWhenAFileCanBeMadeAndRenamedThere) {
    // Run as root, the test gives the folder to a plain user first.
    const uid_t user = geteuid() == 0 ? 1000 : geteuid();
    ASSERT_EQ(chown(Path("program").c_str(), user, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(CanReplaceFilesIn(Path("program"), user));
    EXPECT_TRUE(std::filesystem::is_empty(Path("program")));
    EXPECT_FALSE(CanReplaceFilesIn(Path("missing")));
    EXPECT_FALSE(CanReplaceFilesIn(""));
    // Not even root may make files there.
    EXPECT_FALSE(CanReplaceFilesIn("/proc/self"));
    if (geteuid() != 0) {
        std::filesystem::permissions(Path("program"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        EXPECT_FALSE(CanReplaceFilesIn(Path("program")));
        std::filesystem::permissions(Path("program"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

// Root's updater would replace the program with every right, and a folder of root's belongs to
// the package manager: neither is offered, even where a file could be made.
TEST_F(UpdateChoiceTest, NeitherRootNorAFolderOfRootsIsOfferedTheProgramFiles) {
    const uid_t user = geteuid() == 0 ? 1000 : geteuid();
    ASSERT_EQ(chown(Path("program").c_str(), user, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(CanReplaceFilesIn(Path("program"), 0));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Path("program").c_str(), 0, static_cast<gid_t>(-1)), 0);
        ::chmod(Path("program").c_str(), 0777);
        EXPECT_FALSE(CanReplaceFilesIn(Path("program"), user));
    }
}

} // namespace
