/*
 * Tests how a list of links between modules is written into a receiver's tables by ApplyLinkages,
 * read back by ExtractLinkages, and refused when it does not fit. Two layouts are covered: a PID
 * table with a 466 table, and an MLT with a linkage table in the key module. Most tests build a
 * whole program from a module map and compare table rows, log lines and the links left in the
 * list. The FullTables tests call the two adding functions directly on small hand-made tables to
 * reach row and cell limits. Applying takes placed links off the list, so a list needed again is
 * copied or extracted first.
 */
#include "program/methods/KP_LinkageTables.h"

#include "core/program/methods/Linkages.h"
#include "core/program/methods/ProgramMethods.h"
#include "model/items/KM_NetVar.h"
#include "program/methods/KP_ModuleAddRemove.h"
#include "support/LogCapture.h"
#include "support/ModuleItems.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace program_methods_test;
using namespace linkage_test;

using Rows_t = std::vector<std::vector<std::uint32_t>>;

// The log lines below show the master as 0x0C00, the bus module as 0x0C20 and the plain module as
// 0x0C40. Shifted right by 5 they become the addresses 0x060, 0x061 and 0x062.
constexpr std::uint16_t kFixtureMaster = program_files_test::kMaster;
constexpr std::uint16_t kPlain = program_files_test::kPlainModule;
constexpr std::uint16_t kBus = program_files_test::kBusModule;

// The sample QV system: the master keeps the PID layout (it publishes the key tables too, but
// the PID layout is looked for first); the seating module has property 5, the ZEMA module 4.
const KP_ModuleInfoMap kPIDSystem{
    {kPower, Info(12, 1)}, {kQvMaster, Info(15, 1)}, {kSeating, Info(3)}, {kZema, Info(1)}};
// The fixture's master, plain and bus modules beside the key module.
const KP_ModuleInfoMap kKeySystem{{kFixtureMaster, Info(1, 0)},
                                  {kBus, Info(2, 0)},
                                  {kPlain, Info(1, 0)},
                                  {kKeyModule, Info(1, 0)}};

// A link names NV items, which are looked up in the sender and the receiver, so the NVs must be in
// place before links are applied or extracted. The caller owns the program.
std::unique_ptr<KP_Program> ProgramWithNetVars(const KP_ModuleInfoMap& modules) {
    auto program = MakeProgram(modules);
    AddNetVars(*program);
    return program;
}

// Expected links pass through the same Links and Describe as actual ones, so two lists are
// compared as text and a mismatch prints readable links.
std::vector<std::string> Described(const std::vector<LinkSpec>& specs) {
    return Describe(Links(specs));
}

// Common base of the parameterised classes and of FullTables, so that they share one set-up.
class LinkageTables : public ProgramMethodsTest {};

// A PID row is address, not-critical flag, no-TPN flag; a 466 row is PID row index, out NV + 1, in
// NV + 1. An MLT row is address and end row; a linkage row is out NV + 1, in NV + 1. In the PID
// case, NV 1 of the seating module linked to NV 2 of the receiver gives {0, 2, 3}: the seating
// module sits in PID row 0.
struct TableRows {
    const char* publicName;
    Rows_t rows;
    // Whether the table holds exactly these rows; otherwise every later row is empty.
    bool exact;
};

// One trip through a layout: applied goes in, tables is what the receiver must then hold, and
// extracted is what must come out. The modules pointer refers to a map at namespace scope, which
// outlives the case.
struct RoundTripCase {
    const char* what;
    const KP_ModuleInfoMap* modules;
    std::uint16_t receiver;
    std::vector<LinkSpec> applied;
    // The tables the linkages land in.
    std::vector<TableRows> tables;
    // The linkages as extraction finds them: table order, not list order.
    std::vector<LinkSpec> extracted;
    // Lines that must appear somewhere in the log of the first apply; their order and other lines
    // are not checked. The key layout's count is of rows, not links: two for the master, one
    // separator and three for the plain module make 6 for five links.
    std::vector<std::string> applyLines;
    // The complete verify log of the extraction, one line for each link and in the order of the
    // extracted list.
    std::vector<std::string> verifyLines;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.what;
}

// Compares a whole table or only its start. With three expected PID rows and exact false, rows 0
// to 2 must match and row 3 onwards must be zero, since that table keeps spare rows.
void ExpectRows(KM_Table& table, const TableRows& expected) {
    Rows_t rows = Rows(table);
    if (expected.exact) {
        EXPECT_EQ(rows, expected.rows) << expected.publicName;
        return;
    }
    // With fewer rows than expected, the copy below would start past the end of the vector. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_GE(rows.size(), expected.rows.size()) << expected.publicName;
    // The tail has to be copied before resize cuts it off.
    const Rows_t later(rows.begin() + static_cast<std::ptrdiff_t>(expected.rows.size()),
                       rows.end());
    rows.resize(expected.rows.size());
    EXPECT_EQ(rows, expected.rows) << expected.publicName;
    for (const std::vector<std::uint32_t>& row : later) {
        // The zero row takes its width from the row it is compared with, so tables with different
        // column counts can share this check.
        EXPECT_EQ(row, std::vector<std::uint32_t>(row.size(), 0)) << expected.publicName;
    }
}

class LinkageRoundTrip : public LinkageTables, public testing::WithParamInterface<RoundTripCase> {};

// Addresses are module IDs shifted right by 5; NV columns hold the NV number + 1. PID rows follow
// the order in which the list first names each sender, not the program's order.
const RoundTripCase kRoundTrips[] = {
    {"PID layout",
     &kPIDSystem,
     kQvMaster,
     {{kSeating, 1, kQvMaster, 2},
      {kSeating, 4, kQvMaster, 6},
      {kPower, 3, kQvMaster, 5},
      {kZema, 0, kQvMaster, 1}},
     {{"PublicPIDTable", {{0x050, 0, 1}, {0x008, 0, 0}, {0x500, 1, 0}}, false},
      {"Public466Table", {{0, 2, 3}, {0, 5, 7}, {1, 4, 6}, {2, 1, 2}}, false}},
     {{kSeating, 1, kQvMaster, 2},
      {kSeating, 4, kQvMaster, 6},
      {kPower, 3, kQvMaster, 5},
      {kZema, 0, kQvMaster, 1}},
     {"AddLinkagesToPIDAnd466: ModID 0x0A00 setting NoTPNSupportFlag = 1",
      "AddLinkagesToPIDAnd466: ModID 0xA000 setting NotCriticalFlag = 1",
      "AddLinkagesToPIDAnd466: added 4 linkages to module 0x0800", "ApplyLinkages: succeeded"},
     {"ExtractLinkagesFromPIDAnd466: Out: 0x0A00 1  In: 0x0800 2 ",
      "ExtractLinkagesFromPIDAnd466: Out: 0x0A00 4  In: 0x0800 6 ",
      "ExtractLinkagesFromPIDAnd466: Out: 0x0100 3  In: 0x0800 5 ",
      "ExtractLinkagesFromPIDAnd466: Out: 0xA000 0  In: 0x0800 1 "}},
    // The master's group comes first with two rows and ends at 2; row 2 separates it from the
    // plain module's group of three, which ends at 6.
    {"key layout",
     &kKeySystem,
     kKeyModule,
     {{kPlain, 0, kKeyModule, 1},
      {kFixtureMaster, 2, kKeyModule, 3},
      {kPlain, 1, kKeyModule, 2},
      {kFixtureMaster, 3, kKeyModule, 4},
      {kPlain, 5, kKeyModule, 0}},
     {{"PublicMLTTable", {{0x060, 2}, {0x062, 6}}, true},
      {"PublicLinkageTable", {{3, 4}, {4, 5}, {0, 0}, {1, 2}, {2, 3}, {6, 1}}, true}},
     {{kFixtureMaster, 2, kKeyModule, 3},
      {kFixtureMaster, 3, kKeyModule, 4},
      {kPlain, 0, kKeyModule, 1},
      {kPlain, 1, kKeyModule, 2},
      {kPlain, 5, kKeyModule, 0}},
     {"AddLinkagesToKey: added 6 linkages to module 0x0C80", "ApplyLinkages: succeeded"},
     {"ExtractLinkagesFromKey: Out: 0x0C00 2  In: 0x0C80 3 ",
      "ExtractLinkagesFromKey: Out: 0x0C00 3  In: 0x0C80 4 ",
      "ExtractLinkagesFromKey: Out: 0x0C40 0  In: 0x0C80 1 ",
      "ExtractLinkagesFromKey: Out: 0x0C40 1  In: 0x0C80 2 ",
      "ExtractLinkagesFromKey: Out: 0x0C40 5  In: 0x0C80 0 "}},
};

// Runs apply, extract, apply, extract. The first pass is checked against the hand-written rows and
// lines, the second against the bytes and links the first one produced, so the two directions must
// be exact inverses.
TEST_P(LinkageRoundTrip, ApplyingWhatWasExtractedRewritesTheSameTables) {
    const RoundTripCase& c = GetParam();
    auto program = ProgramWithNetVars(*c.modules);
    // A fresh list, because applying removes links from it and the case itself is const.
    KP_NetLinkList links = Links(c.applied);
    {
        LogCapture log(KS_LogType::All);
        ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
        const std::vector<std::string> lines = log.CloseToLines();
        for (const std::string& line : c.applyLines) {
            EXPECT_TRUE(Contains(lines, line)) << line;
        }
    }
    // On success no link is left over: an unplaced link would still be in the list.
    EXPECT_TRUE(links.empty());
    // Raw bytes of the tables after the first apply. They are copied now because the second apply
    // writes to the same tables.
    std::vector<std::vector<std::uint8_t>> written;
    for (const TableRows& expected : c.tables) {
        KM_Table* table = PublicTable(*program, c.receiver, expected.publicName);
        // The table is dereferenced next, so a missing one must end the test here.
        ASSERT_NE(table, nullptr) << expected.publicName;
        ExpectRows(*table, expected);
        written.push_back(TableBytes(*table));
    }

    // The list starts with a link that belongs to no case, which shows that extraction replaces
    // the contents of the list and does not append to them.
    KP_NetLinkList extracted{Link({1, 1, 1, 1})};
    {
        // The extracted links are reported in the verify log, a separate singleton, so the capture
        // has to name that log.
        LogCapture verify(KS_LogType::All, CSingleton<KS_VerifyLog>::Instance());
        ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), extracted));
        EXPECT_EQ(verify.CloseToLines(), c.verifyLines);
    }
    EXPECT_EQ(Describe(extracted), Described(c.extracted));

    // The list names NV items; applying it again turns them back into the same table rows.
    KP_NetLinkList again = extracted;
    // Works on a copy: this call empties its list, while extracted is still needed for the last
    // comparison.
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), again));
    for (std::size_t index = 0; index < c.tables.size(); ++index) {
        EXPECT_EQ(TableBytes(*PublicTable(*program, c.receiver, c.tables[index].publicName)),
                  written[index])
            << c.tables[index].publicName;
    }
    KP_NetLinkList reextracted;
    ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), reextracted));
    EXPECT_EQ(Describe(reextracted), Describe(extracted));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinkageRoundTrip, testing::ValuesIn(kRoundTrips),
                         CaseName<RoundTripCase>);

// The two flag columns of a PID row mirror properties of the sending module: column 1 goes with
// property 4, column 2 with property 5. Extraction carries the flags from the table to the
// properties and applying carries them back, so a value changed in the table must survive both
// steps.
TEST_F(LinkageTables, PIDFlagsTravelThroughTheSendersModuleProperties4And5) {
    auto program = ProgramWithNetVars(kPIDSystem);
    // Rows are given out in the order senders first appear, so the power module gets PID row 0 and
    // the seating module row 1. The row numbers used below depend on this order.
    KP_NetLinkList links = Links({{kPower, 0, kQvMaster, 0}, {kSeating, 1, kQvMaster, 1}});
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
    KM_Table* pid = PublicTable(*program, kQvMaster, "PublicPIDTable");
    ASSERT_NE(pid, nullptr);
    // The controller's table says otherwise: the power module is not critical, the seating
    // module supports the hand-held programmer.
    ASSERT_TRUE(pid->SetEntry(0, 1, 1));
    ASSERT_TRUE(pid->SetEntry(1, 2, 0));

    // The list was emptied by the apply above. This call refills it with both links for the next
    // apply and also writes the table's flags into the senders' properties.
    ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), links));
    // 7 is neither flag value, so the first check cannot pass on a word that was never written.
    std::uint16_t word = 7;
    EXPECT_TRUE(ModuleOf(*program, kPower)->GetModuleProperty(4, &word, 1, nullptr));
    EXPECT_EQ(word, 1);
    EXPECT_TRUE(ModuleOf(*program, kPower)->GetModuleProperty(5, &word, 1, nullptr));
    EXPECT_EQ(word, 0);
    EXPECT_TRUE(ModuleOf(*program, kSeating)->GetModuleProperty(5, &word, 1, nullptr));
    EXPECT_EQ(word, 0);

    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_TRUE(
        Contains(lines, "AddLinkagesToPIDAnd466: ModID 0x0100 setting NotCriticalFlag = 1"));
    EXPECT_TRUE(
        Contains(lines, "AddLinkagesToPIDAnd466: ModID 0x0A00 setting NoTPNSupportFlag = 0"));
    // The power module's address is 0x0100 shifted right by 5, 0x008, now followed by the changed
    // flag. The pointer taken before the second apply is still used, so this also relies on the
    // table object staying the same.
    EXPECT_EQ(Rows(*pid)[0], (std::vector<std::uint32_t>{0x008, 1, 0}));
    EXPECT_EQ(Rows(*pid)[1], (std::vector<std::uint32_t>{0x050, 0, 0}));
}

// The key module's first MLT row belongs to the master even when no link comes from it. With no
// links that row ends at 0, so its group spans no rows and the linkage table shrinks to none.
TEST_F(LinkageTables, AnEmptyListLeavesAKeyModuleTheMastersEmptyGroupOnly) {
    auto program = ProgramWithNetVars(kKeySystem);
    // A first link fills both tables, so the empty list has old rows to remove.
    KP_NetLinkList links = Links({{kPlain, 0, kKeyModule, 0}});
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));

    KP_NetLinkList none;
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), none));
    EXPECT_TRUE(
        Contains(log.CloseToLines(), "AddLinkagesToKey: added 0 linkages to module 0x0C80"));
    EXPECT_EQ(Rows(*PublicTable(*program, kKeyModule, "PublicMLTTable")), (Rows_t{{0x060, 0}}));
    EXPECT_EQ(PublicTable(*program, kKeyModule, "PublicLinkageTable")->GetNumRows(), 0);
    // Starts with a link so that the empty result must come from the extraction.
    KP_NetLinkList extracted = Links({{kPlain, 0, kKeyModule, 0}});
    ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), extracted));
    EXPECT_TRUE(extracted.empty());
}

TEST_F(LinkageTables, AProgramWithoutLinkageTablesExtractsAndAppliesNothing) {
    auto program = ProgramWithNetVars({{kPower, Info(12, 1)}, {kPlain, Info(1, 0)}});
    // The list holds a link at first, and extraction must clear it although it finds no tables.
    // The apply that follows succeeds only because the list is then empty: a link to a receiver
    // with neither layout makes it fail, as a case further down shows.
    KP_NetLinkList links = Links({{kPower, 0, kPlain, 0}});
    LogCapture log(KS_LogType::All);
    ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), links));
    EXPECT_TRUE(links.empty());
    ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"ExtractLinkages: succeeded", "ApplyLinkages: succeeded"}));
}

// An apply that must fail. The lines run from the function that met the problem out to
// ApplyLinkages, and the comparison is exact.
struct ApplyFailure {
    const char* what;
    const KP_ModuleInfoMap* modules;
    std::vector<LinkSpec> links;
    // The failure lines, in order.
    std::vector<std::string> lines;
    // Links still in the list after the failure. With the power and plain senders in the PID
    // program, the power link is placed and taken off, then the plain module is not found, which
    // leaves 1 of 2.
    std::size_t linksLeft;
};

void PrintTo(const ApplyFailure& c, std::ostream* out) {
    *out << c.what;
}

class LinkageApplyFailure : public LinkageTables,
                            public testing::WithParamInterface<ApplyFailure> {};

// Neither module here is a master, so the key module's first group has no owner and applying fails
// even with an empty list.
const KP_ModuleInfoMap kKeySystemWithoutMaster{{kPlain, Info(1, 0)}, {kKeyModule, Info(1, 0)}};
// NV number 8 is one past the NVs every module has: the link's items are looked up by ID, so
// an input item ID names an output the other way round.
const ApplyFailure kApplyFailures[] = {
    {"no master for the key modules first group",
     &kKeySystemWithoutMaster,
     {},
     {"AddLinksToLinkageTable: failed ", "AddLinkagesToKey: failed", "ApplyLinkages: failed"},
     0},
    {"a receiver with neither layout",
     &kKeySystem,
     {{kFixtureMaster, 0, kPlain, 0}},
     {"ApplyLinkages: unable to apply 1 linkages", "ApplyLinkages: failed"},
     1},
    {"a sender missing from the PID layouts program",
     &kPIDSystem,
     {{kPower, 0, kQvMaster, 0}, {kPlain, 0, kQvMaster, 1}},
     {"AddLinkagesToPIDAnd466: failed ", "ApplyLinkages: failed"},
     1},
    {"a sender missing from the key layouts program",
     &kKeySystem,
     {{kPower, 0, kKeyModule, 0}},
     {"AddLinksToLinkageTable: failed ", "AddLinkagesToKey: failed", "ApplyLinkages: failed"},
     1},
};

TEST_P(LinkageApplyFailure, FailsWithItsLinesAndKeepsWhatWasNotPlaced) {
    const ApplyFailure& c = GetParam();
    auto program = ProgramWithNetVars(*c.modules);
    KP_NetLinkList links = Links(c.links);
    // Captures error lines only, so that progress lines cannot upset the exact comparison.
    LogCapture log(KS_LogType::E);
    EXPECT_FALSE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
    EXPECT_EQ(log.CloseToLines(), c.lines);
    EXPECT_EQ(links.size(), c.linksLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkageApplyFailure, testing::ValuesIn(kApplyFailures),
                         CaseName<ApplyFailure>);

// An output NV in the input's place, or the other way round, in either layout.
TEST_F(LinkageTables, NVsOfTheWrongDirectionAreRefused) {
    // The links are built from item IDs so that either end can name an NV of the wrong direction.
    struct Case {
        const KP_ModuleInfoMap* modules;
        KP_NetLink link;
        const char* line;
    };
    // For each layout, first an input stands at the sending end, then an output at the receiving
    // end.
    const Case cases[] = {
        {&kPIDSystem, KP_NetLink(kPower, InputItem(0), kQvMaster, InputItem(0), {}),
         "AddLinkagesToPIDAnd466: output and input NV directions do not match"},
        {&kPIDSystem, KP_NetLink(kPower, OutputItem(0), kQvMaster, OutputItem(0), {}),
         "AddLinkagesToPIDAnd466: output and input NV directions do not match"},
        {&kKeySystem, KP_NetLink(kPlain, InputItem(0), kKeyModule, InputItem(0), {}),
         "AddLinksToLinkageTable: output and input NV directions do not match"},
        {&kKeySystem, KP_NetLink(kPlain, OutputItem(0), kKeyModule, OutputItem(0), {}),
         "AddLinksToLinkageTable: output and input NV directions do not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.link));
        auto program = ProgramWithNetVars(*c.modules);
        KP_NetLinkList links{c.link};
        LogCapture log(KS_LogType::E);
        EXPECT_FALSE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
        const std::vector<std::string> lines = log.CloseToLines();
        // Calling front on an empty vector is undefined, so an empty log must stop the test first.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.line);
    }
}

// Tables of one row made by hand on the plain module, which publishes none, so the adding
// functions meet full tables.
class FullTables : public LinkageTables {
protected:
    // The base set-up comes first. Segments 0x7E00 and 0x7E01 serve the PID and 466 tables, 0x7E02
    // and 0x7E03 the MLT and linkage tables. A fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        LinkageTables::SetUp();
        m_program = ProgramWithNetVars(kKeySystem);
        m_receiver = ModuleOf(*m_program, kPlain);
        for (std::uint16_t id = 0x7E00; id < 0x7E04; ++id) {
            ASSERT_NE(module_items::AddSegment(*m_receiver, id, 16), nullptr);
        }
    }

    // Makes a table with one byte per column and sizes its segment to one row. ASSERT macros
    // cannot be used in a function that returns a value, so this one only records the failure and
    // may return null; callers check before use.
    KM_Table* OneRowTable(std::uint16_t id, std::uint16_t segmentId,
                          const std::vector<KM_BitLocation>& columns) {
        const std::uint32_t rowBytes = static_cast<std::uint32_t>(columns.size());
        KM_Table* table = module_items::AddTable(*m_receiver, id, segmentId, 1, rowBytes, columns);
        EXPECT_TRUE(table != nullptr && table->SizeSegmentToTable(1));
        return table;
    }

    std::unique_ptr<KP_Program> m_program;
    // Borrowed from m_program, so it is valid only while that program lives and the module stays
    // in it.
    KM_Module* m_receiver = nullptr;
};

// In both cases the first link fits and the second does not. A second sender needs a second PID
// row; a second link from the same sender reuses PID row 0 but needs a second 466 row.
TEST_F(FullTables, AFullPIDOr466TableCannotTakeTheLinkage) {
    const std::vector<KM_BitLocation> byteColumns{{0, 0, 8}, {1, 0, 8}, {2, 0, 8}};
    KM_Table* pid = OneRowTable(0x7E10, 0x7E00, byteColumns);
    KM_Table* table466 = OneRowTable(0x7E11, 0x7E01, byteColumns);
    ASSERT_TRUE(pid != nullptr && table466 != nullptr);
    struct Case {
        KP_NetLinkList links;
        const char* line;
    };
    const Case cases[] = {
        {Links({{kFixtureMaster, 0, kPlain, 0}, {kBus, 0, kPlain, 1}}),
         "AddLinkagesToPIDAnd466: unable to add ModID to PID Table"},
        {Links({{kFixtureMaster, 0, kPlain, 0}, {kFixtureMaster, 1, kPlain, 1}}),
         "AddLinkagesToPIDAnd466: unable to add entry to 466 Table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both cases share the two tables, so the row filled by the first must be cleared before
        // the second.
        pid->ClearRowOfThree(0);
        table466->ClearRowOfThree(0);
        KP_NetLinkList links = c.links;
        LogCapture log(KS_LogType::E);
        EXPECT_FALSE(KP_ProgramMethods::AddLinkagesToPIDAnd466(m_program.get(), m_receiver, links,
                                                               pid, table466));
        EXPECT_EQ(log.CloseToLines(),
                  (std::vector<std::string>{c.line, "AddLinkagesToPIDAnd466: failed "}));
        EXPECT_EQ(links.size(), 1u) << "the first linkage was placed";
    }
}

// The master's group takes MLT row 0 whether or not it has links. In the MLT case the bus module
// therefore needs row 1 of a one-row table, although its group would fit the four linkage rows.
TEST_F(FullTables, AFullMLTOrLinkageTableFailsTheKeyModule) {
    struct Case {
        const char* what;
        std::uint32_t mltRows;
        std::uint32_t linkageRows;
        KP_NetLinkList links;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The master's group needs two rows of a one-row table.
        {"linkage table",
         1,
         1,
         Links({{kFixtureMaster, 0, kPlain, 0}, {kFixtureMaster, 1, kPlain, 1}}),
         {"SetEntry: unable to access row 1",
          "AddLinksToLinkageTable: unable to add entry to Linkage Table",
          "AddLinksToLinkageTable: failed ", "AddLinkagesToKey: failed"}},
        // A second sender finds no MLT row left, though its group would fit the linkage table:
        // it must not be written where no MLT row leads to it.
        {"MLT",
         1,
         4,
         Links({{kBus, 0, kPlain, 0}}),
         {"SetEntry: unable to access row 1", "AddLinkagesToKey: failed"}},
    };
    // Both cases add tables to the same module, so the table IDs move on. The segments are shared
    // and sized again for each case.
    std::uint16_t tableId = 0x7E20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 11-bit address is what a 16-bit module ID leaves after the shift by 5. With the
        // 5-bit end row it fills the two bytes of a row.
        KM_Table* mlt = module_items::AddTable(*m_receiver, tableId++, 0x7E02, c.mltRows, 2,
                                               {{1, 0, 11}, {0, 3, 5}});
        KM_Table* linkage = module_items::AddTable(*m_receiver, tableId++, 0x7E03, c.linkageRows, 2,
                                                   {{0, 0, 8}, {1, 0, 8}});
        ASSERT_TRUE(mlt != nullptr && linkage != nullptr);
        ASSERT_TRUE(mlt->SizeSegmentToTable(static_cast<int>(c.mltRows)));
        ASSERT_TRUE(linkage->SizeSegmentToTable(static_cast<int>(c.linkageRows)));
        KP_NetLinkList links = c.links;
        LogCapture log(KS_LogType::E);
        EXPECT_FALSE(KP_ProgramMethods::AddLinkagesToKey(m_program.get(), m_receiver, links, mlt,
                                                         linkage, nullptr));
        EXPECT_EQ(log.CloseToLines(), c.lines);
        // In the first case one of two links was placed; in the second the only link was not.
        EXPECT_EQ(links.size(), 1u);
    }
}

// Cut to the cell, the out NV number 3 (held as 4) would read back as NV 0 of another linkage.
TEST_F(FullTables, A466CellThatCannotHoldTheNVNumberFailsTheReceiver) {
    KM_Table* pid = OneRowTable(0x7E10, 0x7E00, {{0, 0, 8}, {1, 0, 8}, {2, 0, 8}});
    // The middle column has two bits and holds at most 3, but out NV 3 is stored as 4. The other
    // columns are wide enough, so only this cell can refuse.
    KM_Table* table466 = OneRowTable(0x7E11, 0x7E01, {{0, 0, 8}, {1, 0, 2}, {2, 0, 8}});
    ASSERT_TRUE(pid != nullptr && table466 != nullptr);
    KP_NetLinkList links = Links({{kFixtureMaster, 3, kPlain, 0}});
    LogCapture log(KS_LogType::E);
    EXPECT_FALSE(KP_ProgramMethods::AddLinkagesToPIDAnd466(m_program.get(), m_receiver, links, pid,
                                                           table466));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"SetEntry: table 0x7E11 (<null>) row 0 col 1 cannot hold 4",
                                        "AddLinkagesToPIDAnd466: unable to add entry to 466 Table",
                                        "AddLinkagesToPIDAnd466: failed "}));
    // A row written in part would show 1 in the last column, the stored form of input NV 0.
    EXPECT_EQ(Rows(*table466), (Rows_t{{0, 0, 0}})) << "no row written in part";
    EXPECT_EQ(links.size(), 1u);
}

// The master's group of four linkages ends at row 4, which a 2-bit end-row column cannot hold:
// cut to 0, the group would read back empty and the next group's start would be wrong.
TEST_F(FullTables, AnEndRowTheMLTCannotHoldFailsTheKeyModule) {
    KM_Table* mlt =
        module_items::AddTable(*m_receiver, 0x7E20, 0x7E02, 2, 2, {{1, 0, 11}, {0, 6, 2}});
    // Eight rows leave ample room for the four linkages, so only the end row in the MLT can fail.
    KM_Table* linkage =
        module_items::AddTable(*m_receiver, 0x7E21, 0x7E03, 8, 2, {{0, 0, 8}, {1, 0, 8}});
    ASSERT_TRUE(mlt != nullptr && linkage != nullptr);
    ASSERT_TRUE(mlt->SizeSegmentToTable(2) && linkage->SizeSegmentToTable(8));
    // The name appears in the expected SetEntry line, where an unnamed table shows <null>.
    mlt->SetDebugName("MLT");
    KP_NetLinkList links = Links({{kFixtureMaster, 0, kPlain, 0},
                                  {kFixtureMaster, 1, kPlain, 1},
                                  {kFixtureMaster, 2, kPlain, 2},
                                  {kFixtureMaster, 3, kPlain, 3}});
    LogCapture log(KS_LogType::E);
    EXPECT_FALSE(KP_ProgramMethods::AddLinkagesToKey(m_program.get(), m_receiver, links, mlt,
                                                     linkage, nullptr));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"SetEntry: table 0x7E20 (MLT) row 0 col 1 cannot hold 4",
                                        "AddLinkagesToKey: unable to set end row in MLT Table",
                                        "AddLinkagesToKey: failed"}));
    EXPECT_EQ(mlt->GetColumn1(0), 0u);
}

// A sender missing at extraction is skipped with a log line and the call still succeeds. In the
// key case the master has row 0 and ends at 1, the bus module has rows 2 and 3 and ends at 4, and
// the plain module has row 5. The skipped group's end row is still needed to find where the plain
// module's group starts.
TEST_F(LinkageTables, ExtractionPassesOverSendersTheProgramLacks) {
    struct Case {
        const KP_ModuleInfoMap* modules;
        std::uint16_t receiver;
        // This sender is removed only after applying, so the receiver's tables still name it.
        std::uint16_t removed;
        KP_NetLinkList applied;
        std::vector<std::string> extracted;
        const char* line;
    };
    const Case cases[] = {
        {&kPIDSystem, kQvMaster, kPower,
         Links({{kPower, 0, kQvMaster, 0}, {kSeating, 1, kQvMaster, 1}}),
         Described({{kSeating, 1, kQvMaster, 1}}),
         "ExtractLinkagesFromPIDAnd466: can't find module 0x0100 - ignoring"},
        // The middle group of three is skipped; the last one is still found where it starts.
        {&kKeySystem, kKeyModule, kBus,
         Links({{kFixtureMaster, 0, kKeyModule, 0},
                {kBus, 1, kKeyModule, 1},
                {kBus, 2, kKeyModule, 2},
                {kPlain, 3, kKeyModule, 3}}),
         Described({{kFixtureMaster, 0, kKeyModule, 0}, {kPlain, 3, kKeyModule, 3}}),
         "ExtractLinkagesFromKey: can't find module 0x0C20 - ignoring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto program = ProgramWithNetVars(*c.modules);
        KP_NetLinkList links = c.applied;
        ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
        int index = -1;
        // RemoveModule takes a position, not an ID, so the module's place in the program is looked
        // up first.
        ASSERT_TRUE(KP_ProgramMethods::FindModuleIndex(program.get(), c.removed, index));
        ASSERT_TRUE(KP_ProgramMethods::RemoveModule(program.get(), index));

        LogCapture log(KS_LogType::All);
        ASSERT_TRUE(KP_ProgramMethods::ExtractLinkages(program.get(), links));
        EXPECT_TRUE(Contains(log.CloseToLines(), c.line));
        EXPECT_EQ(Describe(links), c.extracted);
    }
}

// Unlike a missing sender, a missing NV is an error: extraction returns false in both layouts and
// does not skip the link.
TEST_F(LinkageTables, AnNVNumberTheModuleLacksFailsTheExtraction) {
    struct Case {
        const KP_ModuleInfoMap* modules;
        std::uint16_t receiver;
        KP_NetLink link;
        const char* line;
    };
    const Case cases[] = {
        {&kPIDSystem, kQvMaster, Link({kPower, 0, kQvMaster, 0}),
         "ExtractLinkagesFromPIDAnd466: failed "},
        {&kKeySystem, kKeyModule, Link({kPlain, 0, kKeyModule, 0}),
         "ExtractLinkagesFromKey: failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto program = ProgramWithNetVars(*c.modules);
        KP_NetLinkList links{c.link};
        ASSERT_TRUE(KP_ProgramMethods::ApplyLinkages(program.get(), links));
        // The receiver gets an NV of the same number in the other direction only: the table's
        // input number now names no input.
        KM_Module* receiver = ModuleOf(*program, c.receiver);
        // The new output takes the item ID of input 0, so replacing the item removes that input
        // from the module.
        auto output = std::make_unique<KM_NetVar>(KP_ProgramMethods::kNVOutput, 0);
        output->InitItem(receiver, InputItem(0));
        ASSERT_TRUE(receiver->ReplaceItem(std::move(output)));

        KP_NetLinkList extracted;
        LogCapture log(KS_LogType::E);
        EXPECT_FALSE(KP_ProgramMethods::ExtractLinkages(program.get(), extracted));
        EXPECT_EQ(log.CloseToLines(),
                  (std::vector<std::string>{c.line, "ExtractLinkages: failed"}));
    }
}

// Two outputs carry the number 3, the added item 0x7000 and the one from AddNetVars, and the
// search must settle on 0x7000. Direction is part of the match, so input 3 is still found as its
// own item.
TEST_F(LinkageTables, NVsAreFoundByDirectionAndNumberInItemIdOrder) {
    auto program = ProgramWithNetVars({{kPlain, Info(1, 0)}});
    KM_Module* plain = ModuleOf(*program, kPlain);
    ASSERT_NE(module_items::AddNetVar(*plain, 0x7000, KP_ProgramMethods::kNVOutput, 3), nullptr);
    struct Case {
        std::uint32_t direction;
        std::uint16_t number;
        bool found;
        std::uint16_t item;
    };
    const Case cases[] = {
        {KP_ProgramMethods::kNVOutput, 3, true, 0x7000},
        {KP_ProgramMethods::kNVInput, 3, true, InputItem(3)},
        {KP_ProgramMethods::kNVOutput, kNVCount, false, 0},
        {5, 3, false, 0},
    };
    for (const Case& c : cases) {
        // Neither a valid result nor 0, so a failed search must be seen to set the item to 0.
        std::uint16_t item = 0xBEEF;
        EXPECT_EQ(KP_ProgramMethods::FindNVItemID(plain, c.direction, c.number, item), c.found)
            << c.direction << " " << c.number;
        EXPECT_EQ(item, c.item) << c.direction << " " << c.number;
    }
}

// The result comes back through the reference, and 0 stands for no master, both for a program
// without one and for a null program.
TEST_F(LinkageTables, TheMasterIsTheFirstModuleWithTheMasterProperty) {
    std::uint16_t master = 0xFFFF;
    KP_ProgramMethods::GetMasterModID(MakeProgram(kKeySystem).get(), master);
    EXPECT_EQ(master, kFixtureMaster);
    KP_ProgramMethods::GetMasterModID(MakeProgram(kKeySystemWithoutMaster).get(), master);
    EXPECT_EQ(master, 0);
    // The call before left 0 here, so the value is changed again to show that the null case writes
    // it too.
    master = 0xFFFF;
    KP_ProgramMethods::GetMasterModID(nullptr, master);
    EXPECT_EQ(master, 0);
}

} // namespace
