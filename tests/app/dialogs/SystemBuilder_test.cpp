// The system builder's templates and its walk through a template's modules, on the sample
// templates the build makes and the sample module database; no display.
#include "dialogs/SystemBuilderTemplates.h"
#include "dialogs/TemplateModuleWalker.h"

#include "facade/KI_FileHeader.h"
#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace system_builder_test {
namespace {

namespace fs = std::filesystem;

// The two file paths below are built from this one. Constants in one source file are initialised
// from top to bottom, so it has to stay above them.
const fs::path kSamples = system_builder::TemplateFolder(KVT_TEST_DATA_DIR);
const fs::path kFullSystem = kSamples / "QV Full System.otm";
const fs::path kFixedTypes = kSamples / "QV Fixed Types.otm";

// Texts 105 and 168 exist; every other id has none.
wxString FixtureText(std::uint32_t id) {
    // An empty string is how the lookup says that an id has no text, which makes the callers fall
    // back on the header's own wording.
    return id == 105 ? "Connecting" : id == 168 ? "System configuration" : wxString();
}

TEST(SystemBuilderTemplates, AUserFieldIsATextIdAsFarAsItHasDigits) {
    // Reading skips a leading blank and stops at the first character that is not a digit, so
    // "105x" gives 105 but "x105" gives 0. A minus sign gives 0 too. 99999999999 is above
    // 4294967295, the largest 32-bit value, and gives 0 instead of a wrapped number.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"105", 105},  {"0", 0},    {"", 0},   {"x", 0},   {" 105", 105},
        {"105x", 105}, {"x105", 0}, {"-5", 0}, {"007", 7}, {"99999999999", 0},
    };
    for (const auto& [field, id] : cases) {
        EXPECT_EQ(system_builder::TextIdOf(field), id) << '"' << field << '"';
    }
}

TEST(SystemBuilderTemplates, UserFieldsNamingATextReplaceTheHeadersNameAndDescription) {
    struct Case {
        std::string headerName;
        std::string user0;
        std::string user1;
        wxString name;
        wxString description;
    };
    // The two user fields are decided apart from each other, user0 for the name and user1 for the
    // description. In the row with "x168" the field starts with a letter, so its id is 0 and "Two
    // motors" stays, although text 168 exists.
    const std::vector<Case> cases = {
        {"Chair", "105", "168", "Connecting", "System configuration"},
        {"Chair", "0", "", "Chair", "Two motors"},
        {"Chair", "", "0", "Chair", "Two motors"},
        {"Chair", "x", "x168", "Chair", "Two motors"},
        // An id without a text keeps the header's.
        {"Chair", "300", "301", "Chair", "Two motors"},
        // Without a name, the path names it.
        {"", "", "", "/t/chair.otm", "Two motors"},
    };
    for (const Case& c : cases) {
        KI_FileHeaderTexts header;
        header.type = KVT_FILE_TEMPLATE;
        header.name = c.headerName;
        header.description = "Two motors";
        header.user0 = c.user0;
        header.user1 = c.user1;
        const BuilderListEntry entry =
            system_builder::ReadTemplateInfo("/t/chair.otm", header, FixtureText);
        EXPECT_EQ(entry.path, "/t/chair.otm");
        EXPECT_EQ(entry.name, c.name) << c.user0;
        EXPECT_EQ(entry.description, c.description) << c.user1;
    }
}

// Only readable files of the template kind named *.otm, in any letter case, in byte order.
TEST(SystemBuilderTemplates, TheFolderGivesItsTemplatesInNameOrder) {
    // Six entries go in and two come out. "c.otm.bak" has the wrong ending, "d.otm" is a folder
    // and "e.otm" cannot be read as a saved file. "f.otm" is readable and rightly named, but it
    // was saved as a program and not as a template.
    SampleDatabaseScope database;
    TempFolder folder;
    fs::copy_file(kFullSystem, folder.Path() / "b.otm");
    fs::copy_file(kFixedTypes, folder.Path() / "A.OTM");
    fs::copy_file(kFullSystem, folder.Path() / "c.otm.bak");
    fs::create_directory(folder.Path() / "d.otm");
    std::ofstream(folder.Path() / "e.otm") << "not a saved file";
    KI_OrvProg writer;
    writer.ResetProgram();
    ASSERT_TRUE(writer.AddModule(0x0800, 15));
    ASSERT_TRUE(writer.Save((folder.Path() / "f.otm").c_str()));

    const std::vector<BuilderListEntry> entries =
        system_builder::LoadTemplates(folder.Path(), FixtureText);
    ASSERT_EQ(entries.size(), 2u);
    // Byte order puts the capital first: 'A' is 0x41 and 'b' is 0x62.
    EXPECT_EQ(entries[0].path, (folder.Path() / "A.OTM").string());
    EXPECT_EQ(entries[0].name, "QV fixed types");
    EXPECT_EQ(entries[1].path, (folder.Path() / "b.otm").string());
    EXPECT_EQ(entries[1].name, "QV full system");
    EXPECT_EQ(entries[1].description,
              "QV PKE master, power module, seating module and ZEMA add-on");

    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(system_builder::LoadTemplates(folder.Path() / "none", FixtureText).empty());
}

// The build's samples: User0 of the basic system names text 168.
TEST(SystemBuilderTemplates, TheSampleTemplatesAreTemplatesWithTheirTexts) {
    SampleDatabaseScope database;
    const std::vector<BuilderListEntry> entries =
        system_builder::LoadTemplates(kSamples, FixtureText);
    std::vector<wxString> names;
    for (const BuilderListEntry& entry : entries) {
        names.push_back(entry.name);
    }
    // The order follows the file names and not the names shown; by shown name, "System
    // configuration" would come last.
    EXPECT_EQ(names,
              (std::vector<wxString>{"System configuration", "QV fixed types", "QV full system"}));
}

class TemplateModuleWalkerTest : public testing::Test {
protected:
    // Begin and Next share one contract: true means that the name now holds a module to show,
    // false means that the walk is over. The loop can therefore treat the first module like those
    // after it.
    std::vector<std::string> Walk(std::list<std::uint16_t> ids) {
        std::vector<std::string> names;
        std::string name;
        for (bool more = walker.Begin(std::move(ids), name); more; more = walker.Next(name)) {
            names.push_back(name);
        }
        return names;
    }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    int failures = 0;
    // The walker is declared last because it is built from the facade, and its callback counts
    // into failures through this fixture. The count tells a reported failure from a quiet false.
    TemplateModuleWalker walker{facade, [this] { ++failures; }};
};

TEST_F(TemplateModuleWalkerTest, IdsAbove0x3000AndBelow0x4000AreSkippedAfterTheFirst) {
    // Both ends of the range are left out: 0x3000 and 0x4000 are kept, while 0x3001 and 0x3FFF are
    // skipped.
    for (const auto& [id, skipped] : std::vector<std::pair<std::uint16_t, bool>>{
             {0x3000, false}, {0x3001, true}, {0x3010, true}, {0x3FFF, true}, {0x4000, false}}) {
        EXPECT_EQ(TemplateModuleWalker::Skips(id), skipped) << std::hex << id;
    }
    // The first place is the master's: never skipped.
    EXPECT_EQ(Walk({0x3010, 0x0100, 0x4000}),
              (std::vector<std::string>{"3010", "QV2 Power Module", "4000"}));
    // Three of the five ids fall in the range and drop out, leaving the master and 0x4000. That
    // last id appears as "4000", its hexadecimal digits standing where a module name would.
    EXPECT_EQ(Walk({0x0800, 0x3001, 0x3010, 0x3FFF, 0x4000}),
              (std::vector<std::string>{"QV PKE Master", "4000"}));
    EXPECT_TRUE(Walk({}).empty());
    std::string name = "as it was";
    // The empty walk above has already ended, so Next returns false and must leave the caller's
    // string untouched.
    EXPECT_FALSE(walker.Next(name)) << "past the end";
    EXPECT_EQ(name, "as it was");
}

TEST_F(TemplateModuleWalkerTest, StartOpensTheTemplateAndWalksItsModulesMasterFirst) {
    std::vector<std::string> names;
    std::string name;
    for (bool more = walker.Start(kFullSystem.string(), name); more; more = walker.Next(name)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"QV PKE Master", "QV2 Power Module",
                                               "QV Seating Module", "ZEMA Add-On"}));
    EXPECT_TRUE(facade.HasProgLoaded());
    // A template that cannot be opened gives false at once, the same answer as a walk with no
    // modules left.
    EXPECT_FALSE(walker.Start((kSamples / "missing.otm").string(), name));
}

TEST_F(TemplateModuleWalkerTest, ApplyTypeConvertsOnlyToAnotherOfferedType) {
    std::string name;
    ASSERT_TRUE(walker.Start(kFullSystem.string(), name));
    // Reads the records afresh at each call, since a conversion changes the current type. An
    // unknown module gives an empty record, which the check on targets below would catch.
    const auto record = [this](const std::string& module) {
        std::vector<ConversionInfoStruct> infos;
        facade.GetTypeConversionInfo(infos);
        for (const ConversionInfoStruct& info : infos) {
            if (info.moduleName == module) {
                return info;
            }
        }
        return ConversionInfoStruct{};
    };
    const ConversionInfoStruct power = record("QV2 Power Module");
    ASSERT_FALSE(power.targets.empty());
    // Its own type: nothing changes.
    EXPECT_TRUE(walker.ApplyType("QV2 Power Module", power.currentName));
    // Choosing the type the module already has counts as success, but it must not mark the program
    // as changed.
    EXPECT_FALSE(facade.IsChanged());
    // The target's name is taken from the module's own record, so it is certain to be one that the
    // module offers.
    EXPECT_TRUE(walker.ApplyType("QV2 Power Module", power.targets.back().name));
    EXPECT_EQ(record("QV2 Power Module").currentName, power.targets.back().name);
    // No record, or a type it does not offer.
    EXPECT_FALSE(walker.ApplyType("No Such Module", "40 A"));
    // A module without a record is refused quietly. A type that a known module does not offer is
    // refused too, but it also runs the failure callback, which takes the count from 0 to 1.
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(walker.ApplyType("QV2 Power Module", "No such type"));
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace system_builder_test
