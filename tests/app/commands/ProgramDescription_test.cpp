// The program's description comments by GUI mode, read from and written to a program of the
// sample module database.
#include "commands/ProgramDescription.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"
#include "support/UiModeScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace program_description_test {
namespace {

// The parameter's bytes hold the text, then zeros to its size.
std::string UpToZero(const std::string& bytes) {
    // Without a zero, find returns npos and substr then keeps the whole string, so a text that
    // fills its parameter comes back uncut.
    return bytes.substr(0, bytes.find('\0'));
}

TEST(ProgramDescriptionLevels, EachModeReadsItsOwnLevelAndTheLessPrivilegedOnes) {
    // Modes 1 to 3 read from their own level up to 4. Any other mode tried here, 5, 0 and -1
    // included, falls back to the least privileged level alone.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {1, {1, 2, 3, 4}}, {2, {2, 3, 4}}, {3, {3, 4}}, {4, {4}}, {5, {4}}, {0, {4}}, {-1, {4}},
    };
    for (const auto& [mode, levels] : cases) {
        EXPECT_EQ(ProgramDescription::LevelsOfMode(mode), levels) << mode;
    }
    const std::vector<std::pair<int, std::uint32_t>> texts = {{1, 25}, {2, 26}, {3, 27},
                                                              {4, 28}, {5, 28}, {0, 28}};
    for (const auto& [level, text] : texts) {
        EXPECT_EQ(ProgramDescription::LevelText(level), text) << level;
    }
}

class ProgramDescriptionTest : public testing::Test {
protected:
    // Three of the four levels get a distinct text, so reading the wrong one shows up as a wrong
    // string.
    void SetUp() override {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(0x0800, 15));
        ASSERT_TRUE(facade.SetDesignerProgDescription("designer"));
        ASSERT_TRUE(facade.SetStdProgDescription("standard"));
        ASSERT_TRUE(facade.SetLiteProgDescription("lite"));
    }
    // Only Engineering mode may write every level.
    UiModeScope engineering{UIMODE_ENGINEERING};
    // Declared ahead of the facade, so the sample database is in place before the facade is built
    // and until after it is destroyed.
    SampleDatabaseScope database;
    KI_OrvProg facade;
};

TEST_F(ProgramDescriptionTest, StandardModeNeverReadsTheMorePrivilegedTexts) {
    // The mode given to the constructor decides what is read, not the Engineering scope that the
    // fixture holds. Text(1) is therefore empty below although "designer" is stored.
    const ProgramDescription description(&facade, 3);
    EXPECT_EQ(description.Levels(), (std::vector<int>{3, 4}));
    EXPECT_EQ(description.Text(3), "standard");
    EXPECT_EQ(description.Text(4), "lite");
    EXPECT_EQ(description.Text(1), "");
    EXPECT_TRUE(description.ProgramId().has_value());
    EXPECT_FALSE(description.ProgramIdWritable());

    // The same facade read in mode 1 does give the designer text, which shows that mode 3 withheld
    // it. This local hides the fixture member of the same name.
    const ProgramDescription engineering(&facade, 1);
    EXPECT_EQ(engineering.Levels(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(engineering.Text(1), "designer");
    EXPECT_TRUE(engineering.ProgramIdWritable());
    // Any level outside 1 to 3 is Lite's.
    EXPECT_EQ(engineering.Text(7), "lite");
}

TEST_F(ProgramDescriptionTest, WritingGoesThroughTheLevelsOwnSetter) {
    ProgramDescription description(&facade, 1);
    // Each level is paired with the facade's own getter, so a text written to the wrong level
    // cannot pass by being read back through the same mapping.
    const std::vector<std::pair<int, std::unique_ptr<std::string> (KI_OrvProg::*)() const>> levels =
        {
            {1, &KI_OrvProg::GetDesignerProgDescription},
            {2, &KI_OrvProg::GetAdvProgDescription},
            {3, &KI_OrvProg::GetStdProgDescription},
            {4, &KI_OrvProg::GetLiteProgDescription},
        };
    for (const auto& [level, getter] : levels) {
        // The level is part of the text, which keeps a leftover from an earlier pass from
        // matching.
        const std::string text = "written at " + std::to_string(level);
        description.Write(level, text);
        // The getter hands back the parameter with its zero padding, so it is cut first; Text is
        // compared as it comes.
        EXPECT_EQ(UpToZero(*(facade.*getter)()), text) << level;
        EXPECT_EQ(description.Text(level), text);
    }
    description.WriteProgramId("CHAIR-7");
    EXPECT_EQ(UpToZero(*facade.GetProgramID()), "CHAIR-7");
}

TEST(ProgramDescriptionWithoutFacade, HasNothingAndWritesNothing) {
    // With a null facade the writes below must return without using it, and the reads must answer
    // with empty values.
    ProgramDescription description(nullptr, 1);
    EXPECT_TRUE(description.Levels().empty());
    EXPECT_FALSE(description.ProgramId().has_value());
    description.Write(1, "text");
    description.WriteProgramId("id");
    EXPECT_EQ(description.Text(1), "");
}

} // namespace
} // namespace program_description_test
