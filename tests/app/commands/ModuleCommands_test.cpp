// The Add Module and Remove Module commands on the real facade and the sample module database,
// under a recording stand-in for the window: the numbers they read, the boxes they show and the
// program they leave.
#include "commands/ModuleCommands.h"

#include "RecordingView.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <optional>

namespace module_commands_test {
namespace {

constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kPower = 0x0100;
constexpr std::uint16_t kSeating = 0x0A00;

// One text goes to both readers because they disagree on what counts as a digit: the module ID is
// read as hex and the DFVN as decimal, and each stops at the first character it cannot use.
TEST(ModuleCommandsReadTest, NumbersAreReadAsTheDialogsLabelsSay) {
    // Leading blanks and tabs are skipped, and the hex reader takes at most four digits, so
    // "12345" gives 0x1234 while the decimal reader takes all five. "0a00" is 0 in decimal because
    // reading stops at the a. Decimal values keep their low 16 bits: 70000 becomes 70000 - 65536 =
    // 4464. A text with no leading digit, a minus sign included, gives no value rather than 0.
    const struct {
        const char* text;
        std::optional<std::uint16_t> moduleId;
        std::optional<std::uint16_t> dfvn;
    } cases[] = {
        {"0100", 0x0100, 100},
        {"12", 0x0012, 12},
        {"12345", 0x1234, 12345},
        {"0a00", 0x0A00, 0},
        {"  0A00", 0x0A00, 0},
        {"\t7f", 0x007F, 7},
        {"ffff", 0xFFFF, std::nullopt},
        {"1x", 0x0001, 1},
        {"70000", 0x7000, 70000 & 0xFFFF},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"x1", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ModuleCommands::ReadModuleId(each.text), each.moduleId) << each.text;
        EXPECT_EQ(ModuleCommands::ReadDfvn(each.text), each.dfvn) << each.text;
    }
}

class ModuleCommandsTest : public testing::Test {
protected:
    // Every test starts from a program that holds just the master at version 15, which is why a
    // module count of 1 later means that nothing was added or removed. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
    }
    // The lookup fills version through its reference parameter, so it has to stand left of the &&;
    // the comparison then runs only after a successful lookup.
    bool HasModule(std::uint16_t moduleId, std::uint16_t expectedVersion) const {
        std::uint16_t version = 0;
        std::uint16_t type = 0;
        return facade.GetModuleVersionAndType(moduleId, version, type) &&
               version == expectedVersion;
    }
    bool HasModule(std::uint16_t moduleId) const {
        std::uint16_t version = 0;
        std::uint16_t type = 0;
        return facade.GetModuleVersionAndType(moduleId, version, type);
    }
    // The one box shown.
    RecordingView::Box OnlyBox() const {
        // EXPECT_EQ reports a wrong count but lets the test go on, so the empty case is handled
        // below instead of calling front() on an empty vector. A test that runs several commands
        // must clear view.boxes between them.
        EXPECT_EQ(view.boxes.size(), 1U);
        return view.boxes.empty() ? RecordingView::Box{} : view.boxes.front();
    }

    // Members are built in this order and destroyed in reverse: the database scope surrounds the
    // facade's whole life, and commands comes last because it is given the facade and the view.
    SampleDatabaseScope database;
    KI_OrvProg facade;
    RecordingView view;
    ModuleCommands commands{facade, view};
};

TEST_F(ModuleCommandsTest, AddingWarnsThatLinkagesMustBeEnteredByHand) {
    // The two fields use different bases: "0100" must arrive as 0x0100, and "12" as twelve, not as
    // 0x12, which is 18.
    commands.Add("0100", "12");
    EXPECT_TRUE(HasModule(kPower, 12));
    const RecordingView::Box box = OnlyBox();
    EXPECT_EQ(box.text,
              "Success, BUT:\n\nWARNING: For multi-module systems the Add Module function\n"
              "doesn't get module linkages correct. These must be entered manually.");
    EXPECT_EQ(box.caption, "Add Module Succeeded");
    EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(view.lockDepth, 0) << "unlocked again";
    EXPECT_EQ(view.refreshes, 1);
}

// A version the database lacks, or a module it does not know: the box names what was read.
TEST_F(ModuleCommandsTest, AFailedAddNamesTheValuesAsRead) {
    // The box shows the parsed number, not the typed text: " 0f00x" comes back as 0F00, four
    // upper-case digits without the blank and the x. The last row fails although the fixture could
    // add that very version, because the master is already in the program.
    const struct {
        const char* moduleId;
        const char* dfvn;
        const char* text;
    } cases[] = {
        {"0100", "99", "Failed to add module 0100 at DFVN 99.\n"},
        {" 0f00x", "1", "Failed to add module 0F00 at DFVN 1.\n"},
        {"0800", "15", "Failed to add module 0800 at DFVN 15.\n"},
    };
    for (const auto& each : cases) {
        // The view is shared by all rows, so the boxes and the refresh count start afresh for
        // each.
        view.boxes.clear();
        view.refreshes = 0;
        commands.Add(each.moduleId, each.dfvn);
        const RecordingView::Box box = OnlyBox();
        EXPECT_EQ(box.text,
                  wxString(each.text) + "Perhaps you typed in a wrong module ID or DFVN?");
        EXPECT_EQ(box.caption, "Add Module Error");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_EQ(view.lockDepth, 0);
        EXPECT_EQ(view.refreshes, 1) << "the view is rebuilt all the same";
    }
    EXPECT_EQ(facade.NumProgramModules(), 1);
}

TEST_F(ModuleCommandsTest, RemovingWarnsAndRemovingAnAbsentModuleFails) {
    // Added through the facade, not the command, so that this step leaves no box and no refresh in
    // the view's record.
    ASSERT_TRUE(facade.AddModule(kSeating, 3));
    commands.Remove("0a00");
    EXPECT_FALSE(HasModule(kSeating));
    RecordingView::Box box = OnlyBox();
    EXPECT_EQ(box.text,
              "Success, BUT:\n\nWARNING: For multi-module systems the Remove Module function\n"
              "doesn't correct module linkages. These must be corrected manually.");
    EXPECT_EQ(box.caption, "Remove Module Succeeded");
    EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);

    // Only the boxes are cleared. The refresh count runs on, so the 2 expected below is one for
    // the removal that worked and one for the one that failed.
    view.boxes.clear();
    commands.Remove("0a00");
    box = OnlyBox();
    EXPECT_EQ(box.text, "Failed to remove module 0A00.");
    EXPECT_EQ(box.caption, "Remove Module Error");
    EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
    EXPECT_EQ(view.lockDepth, 0);
    EXPECT_EQ(view.refreshes, 2);
    EXPECT_TRUE(HasModule(kQvMaster, 15));
}

// No number to read: the field is named and the program is not touched.
TEST_F(ModuleCommandsTest, AnEditWithoutANumberIsRefusedNamingItsField) {
    const wxString moduleIdField = "Please type a number into \"Module ID (hex e.g. 0100)\".";
    const wxString dfvnField = "Please type a number into \"DFVN (decimal)\".";
    const struct {
        // Chooses the command for the row. Remove takes no DFVN, so in its rows that column only
        // fills the failure message.
        bool add;
        const char* moduleId;
        const char* dfvn;
        wxString text;
        const char* caption;
    } cases[] = {
        {true, "", "12", moduleIdField, "Add Module Error"},
        {true, "x1", "12", moduleIdField, "Add Module Error"},
        {true, "0100", "", dfvnField, "Add Module Error"},
        {true, "0100", "x1", dfvnField, "Add Module Error"},
        {false, "", "", moduleIdField, "Remove Module Error"},
        {false, "x1", "", moduleIdField, "Remove Module Error"},
    };
    for (const auto& each : cases) {
        view.boxes.clear();
        if (each.add) {
            commands.Add(each.moduleId, each.dfvn);
        } else {
            commands.Remove(each.moduleId);
        }
        const RecordingView::Box box = OnlyBox();
        EXPECT_EQ(box.text, each.text) << each.moduleId << " " << each.dfvn;
        EXPECT_EQ(box.caption, each.caption);
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_EQ(facade.NumProgramModules(), 1);
        EXPECT_TRUE(HasModule(kQvMaster, 15));
        // The count is not reset between rows, so 0 means no row so far has rebuilt the view. A
        // refused edit differs here from a failed add, which does refresh.
        EXPECT_EQ(view.refreshes, 0);
        EXPECT_EQ(view.lockDepth, 0);
    }
}

} // namespace
} // namespace module_commands_test
