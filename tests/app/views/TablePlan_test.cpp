/*
 * Checks how a loaded program and a view number become a list of table plans: titles, column
 * widths, header kind and cells, without creating a window. Each test fills the facade with one
 * fixture module, or leaves it empty, and compares what PlanTables returns with fixed
 * expectations. The plans hold pointers to displays, so they are read while the module is still
 * loaded. View 0 is the program view and view 1 the diagnostics view, both planned from the same
 * module.
 */
#include "views/TablePlan.h"

#include "facade/KI_OrvProg.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/items/KM_ItemTypes.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "support/SampleDatabaseWith.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t kViewMaster = 0x0F40;
constexpr std::uint16_t kSingleTableMaster = 0x0F60;

// A program of one module of the view fixture (tests/fixtures/views), opened in the facade.
class TablePlanTest : public testing::Test {
protected:
    // Registers the database before AddModule needs the module's definition. A failed ASSERT here
    // ends only this helper, so the calling tests assert the number of plans before they index
    // into them.
    void Load(std::uint16_t moduleId) {
        m_database.Register();
        m_facade.ResetProgram();
        ASSERT_TRUE(m_facade.AddModule(moduleId, 1));
    }
    void TearDown() override { m_facade.ResetProgram(); }

    static std::vector<int> ItemTypes(const std::vector<KM_ParamDisplayABC*>& displays) {
        std::vector<int> types;
        for (const KM_ParamDisplayABC* display : displays) {
            // A null display is written as 0 rather than dereferenced, and keeps its place so that
            // later positions still line up.
            types.push_back(display == nullptr ? 0 : display->GetItemType());
        }
        return types;
    }

    // Declared before the facade, so it is destroyed after it.
    SampleDatabaseWith m_database{std::string(KVT_TEST_FIXTURES_DIR "/views/mdb")};
    KI_OrvProg m_facade;
};

TEST_F(TablePlanTest, ProgramViewHasATableOfEachGroupInTheFacadesOrder) {
    Load(kViewMaster);
    const std::vector<TablePlan> plans = PlanTables(m_facade, 0);
    ASSERT_EQ(plans.size(), 7U);
    // The cells field counts displays, not rows: 8 cells over the two columns of DGDrive are four
    // rows. The widths add up to the table's width, as in 240 + 720 = 960, or 240 + 7 * 120 = 1080
    // for DGWide.
    struct Expected {
        const char* title;
        TablePlan::Header header;
        std::vector<int> widths;
        std::size_t cells;
    } const expected[] = {
        {"View fixture master", TablePlan::Header::NameAndValue, {960}, 0},
        {"DGDrive", TablePlan::Header::NameAndValue, {240, 720}, 8},
        {"DGLimits", TablePlan::Header::NameAndValue, {240, 720}, 4},
        // Three texts over two rows: the titles, and the cells from the fourth display on.
        {"DGTitled", TablePlan::Header::FromDisplays, {240, 360, 360}, 6},
        // A value among the texts: no titles from the group, every display a cell.
        {"DGMixed", TablePlan::Header::NameAndValue, {240, 360, 360}, 6},
        // Only its header row: a title bar alone.
        {"DGHeaderOnly", TablePlan::Header::FromDisplays, {240, 360, 360}, 0},
        {"DGWide", TablePlan::Header::NameAndValue, {240, 120, 120, 120, 120, 120, 120, 120}, 16},
    };
    for (std::size_t index = 0; index < plans.size(); ++index) {
        const TablePlan& plan = plans[index];
        SCOPED_TRACE(expected[index].title);
        EXPECT_EQ(plan.title, expected[index].title);
        EXPECT_EQ(plan.header, expected[index].header);
        EXPECT_EQ(plan.widths, expected[index].widths);
        EXPECT_EQ(plan.cells.size(), expected[index].cells);
        // A plan is a bare title bar exactly when it has no cells, whether it stands for a module
        // or for a group whose only row became the titles.
        EXPECT_EQ(plan.TitleBarOnly(), expected[index].cells == 0);
    }
    EXPECT_EQ(plans[0].Width(), 960) << "a module header's bar";
    EXPECT_EQ(plans[6].Width(), 1080);
    // Of the group's nine displays the first three become titles, which leaves six cells in two
    // rows of three.
    EXPECT_EQ(ItemTypes(plans[3].headerDisplays), (std::vector<int>(3, ITEM_TYPE_TXT_DISPLAY)));
    EXPECT_EQ(ItemTypes(plans[3].cells),
              (std::vector<int>{ITEM_TYPE_TXT_DISPLAY, ITEM_TYPE_VALUE_DISPLAY,
                                ITEM_TYPE_VALUE_DISPLAY, ITEM_TYPE_TXT_DISPLAY,
                                ITEM_TYPE_VALUE_DISPLAY, ITEM_TYPE_VALUE_DISPLAY}));
    EXPECT_EQ(ItemTypes(plans[4].cells).at(1), ITEM_TYPE_VALUE_DISPLAY) << "the value stays a cell";
    EXPECT_TRUE(plans[4].headerDisplays.empty());
    // Names beside values: a label and its display per row.
    EXPECT_EQ(
        ItemTypes(plans[1].cells),
        (std::vector<int>{ITEM_TYPE_TXT_DISPLAY, ITEM_TYPE_VALUE_DISPLAY, ITEM_TYPE_TXT_DISPLAY,
                          ITEM_TYPE_VALUE_DISPLAY, ITEM_TYPE_TXT_DISPLAY, ITEM_TYPE_OPTION_DISPLAY,
                          ITEM_TYPE_TXT_DISPLAY, ITEM_TYPE_STRING_DISPLAY}));
}

TEST_F(TablePlanTest, DiagnosticsViewHasEmptyTitlesAndColumnsOf240) {
    Load(kViewMaster);
    const std::vector<TablePlan> plans = PlanTables(m_facade, 1);
    ASSERT_EQ(plans.size(), 2U);
    EXPECT_EQ(plans[0].widths, std::vector<int>{480}) << "a module header's bar";
    EXPECT_TRUE(plans[0].TitleBarOnly());
    EXPECT_EQ(plans[1].title, "DGCounters");
    EXPECT_EQ(plans[1].widths, (std::vector<int>{240, 240}));
    EXPECT_EQ(plans[1].header, TablePlan::Header::Empty);
    // Two rows of two columns, whose 240 + 240 equals the 480 of the module's bar.
    EXPECT_EQ(plans[1].cells.size(), 4U);
    EXPECT_EQ(DefaultColumnTitle(TablePlan::Header::Empty, 0), "");
}

TEST_F(TablePlanTest, AModuleWithoutGroupsGivesItsHeaderAlone) {
    Load(kSingleTableMaster);
    const std::vector<TablePlan> plans = PlanTables(m_facade, 0);
    ASSERT_EQ(plans.size(), 1U);
    EXPECT_TRUE(plans[0].TitleBarOnly());
    EXPECT_EQ(plans[0].title, "View fixture single");
}

TEST_F(TablePlanTest, NoProgramNoTables) {
    m_facade.ResetProgram();
    EXPECT_TRUE(PlanTables(m_facade, 0).empty());
    TablePlan plan;
    // The null pointer is reported through the return value; what plan holds afterwards is not
    // checked.
    EXPECT_FALSE(PlanTable(m_facade, nullptr, 0, plan));
}

} // namespace
