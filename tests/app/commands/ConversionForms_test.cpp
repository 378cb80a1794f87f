// The conversion forms over the facade on the sample module database, and the rules the
// conversion dialog and its report apply to what a form answers.
#include "commands/ConversionForms.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversion_forms_test {
namespace {

using namespace conversion_rules;

TEST(ConversionRules, TheDialogEndsWithTheResultOfItsOwnNumbering) {
    const std::vector<std::pair<CONVERSION_RESULT, DialogResult>> cases = {
        {CONVERSION_DONE, kConverted},
        {CONVERSION_NOT_OFFERED, kNotOffered},
        {CONVERSION_VALUES_ISSUE, kValuesIssue},
        {CONVERSION_FAILED, kFailed},
    };
    // Streaming the facade's result into the failure message names the row that broke, since all
    // rows share this one expectation.
    for (const auto& [facadeResult, dialogResult] : cases) {
        EXPECT_EQ(DialogResultOf(facadeResult), dialogResult) << facadeResult;
    }
    // The table above compares enumerators with enumerators and would still pass if the dialog's
    // numbering shifted. These three lines pin the numbers themselves.
    EXPECT_EQ(static_cast<int>(kClosed), 3);
    EXPECT_EQ(static_cast<int>(kValuesIssue), 4);
    EXPECT_EQ(static_cast<int>(kFailed), 2);
}

TEST(ConversionRules, EachIssueKindHasItsIconAndAnUnknownKindTheQuestion) {
    // Kind 3 has the question icon in its own right; 5 and 0xFFFFFFFF show that values beyond it
    // end at the same icon instead of running past a table.
    const std::vector<std::pair<std::uint32_t, IssueIcon>> cases = {
        {0, IssueIcon::kInformation}, {1, IssueIcon::kWarning},  {2, IssueIcon::kError},
        {3, IssueIcon::kQuestion},    {5, IssueIcon::kQuestion}, {0xFFFFFFFF, IssueIcon::kQuestion},
    };
    for (const auto& [kind, icon] : cases) {
        EXPECT_EQ(IconOf(kind), icon) << kind;
    }
}

TEST(ConversionRules, TargetsAreListedAlphabeticallyWhateverTheDatabasesOrder) {
    ConversionInfoStruct info;
    // Given out of order, with names first in each pair; only these names come back. "A" must move
    // before "B", and "DBG Type 2" before "DBG Type 3".
    info.targets = {{"B", "b"}, {"A", "a"}, {"DBG Type 3", ""}, {"DBG Type 2", ""}};
    EXPECT_EQ(SortedTargets(info),
              (std::vector<std::string>{"A", "B", "DBG Type 2", "DBG Type 3"}));
    EXPECT_TRUE(SortedTargets(ConversionInfoStruct{}).empty());
}

TEST(ConversionRules, EachFormHasItsCaptionAndLabel) {
    EXPECT_EQ(CaptionText(ConversionKind::kType), 71U);
    EXPECT_EQ(CaptionText(ConversionKind::kVersion), 72U);
    EXPECT_EQ(CurrentLabelText(ConversionKind::kType), 111U);
    EXPECT_EQ(CurrentLabelText(ConversionKind::kVersion), 112U);
}

class ConversionFormsTest : public testing::Test {
protected:
    // Both modules must be in the program before a form lists it. A failed assertion here is
    // fatal, so the test body is then not run.
    void SetUp() override {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(0x0800, 15));
        ASSERT_TRUE(facade.AddModule(0x0100, 12));
    }
    // Members are built in the order declared, so the sample database is in place before the
    // facade exists and outlives it.
    SampleDatabaseScope database;
    KI_OrvProg facade;
};

// Each form reaches its own facade calls: the type form converts the type and the version form
// refuses a type as a target.
TEST_F(ConversionFormsTest, EachFormListsAndConvertsItsOwnKind) {
    // Both forms work on the same facade, so what the type form converts is what the version form
    // finds afterwards.
    std::unique_ptr<ConversionForm> type = MakeConversionForm(ConversionKind::kType, facade);
    std::unique_ptr<ConversionForm> version = MakeConversionForm(ConversionKind::kVersion, facade);
    EXPECT_EQ(type->Kind(), ConversionKind::kType);
    EXPECT_EQ(version->Kind(), ConversionKind::kVersion);

    std::vector<ConversionInfoStruct> types;
    ASSERT_TRUE(type->LoadInfo(types));
    // Fatal on purpose: the lines below index entry 1, which a shorter list would not have.
    ASSERT_EQ(types.size(), 2U);
    EXPECT_EQ(types[1].moduleName, "QV2 Power Module");
    EXPECT_EQ(types[1].currentName, "DBG Type 1");
    // The current type, "DBG Type 1", is not among its own targets.
    EXPECT_EQ(SortedTargets(types[1]), (std::vector<std::string>{"DBG Type 2", "DBG Type 3"}));

    EXPECT_EQ(type->Convert("QV2 Power Module", "DBG Type 1", "DBG Type 2", false),
              CONVERSION_DONE);
    std::vector<ConversionInfoStruct> after;
    ASSERT_TRUE(type->LoadInfo(after));
    EXPECT_EQ(after[1].currentName, "DBG Type 2");
    // The version form converts only to what its own listing offered.
    std::vector<ConversionInfoStruct> versions;
    // Loaded first because this listing decides what Convert accepts. "DBG Type 3" was a valid
    // target for the type form a moment ago, yet is refused here.
    version->LoadInfo(versions);
    EXPECT_EQ(version->Convert("QV2 Power Module", "DBG Type 2", "DBG Type 3", false),
              CONVERSION_NOT_OFFERED);
}

} // namespace
} // namespace conversion_forms_test
