// The facade's program life, display groups and table layout, description texts and module
// database look-ups, on programs built from the sample database.
#include "core/facade/FacadeTest.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_DisplayGroup.h"
#include "platform/MessageRegistry.h"
#include "platform/MessageTarget.h"
#include "program/methods/KP_OutputPreparation.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace facade_test {
namespace {

// Takes one facade through three states in turn: no program object, an empty program, and a
// program with modules. Each block starts from the state the block above left, so their order
// matters.
TEST_F(FacadeTest, ProgramLifeFromNoneToResetToLoaded) {
    EXPECT_EQ(facade.GetCurrentProgram(), nullptr);
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_FALSE(facade.IsChanged());
    // With no program Save answers false and leaves eERROR_UNKNOWN as the last error, which is
    // read before another failing call could replace it.
    EXPECT_FALSE(facade.Save("/tmp/never-written.opr"));
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_UNKNOWN);
    EXPECT_EQ(facade.GetLiteProgDescription(), nullptr);
    std::list<std::uint16_t> ids{7};
    EXPECT_FALSE(facade.GetSortedModIDList(ids));

    // ResetProgram makes a program rather than taking one away: the pointer is no longer null, yet
    // HasProgLoaded stays false until modules are in it.
    facade.ResetProgram();
    ASSERT_NE(facade.GetCurrentProgram(), nullptr);
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_FALSE(facade.GetSortedModIDList(ids));

    // Resetting a loaded program leads back to the empty state, with the file type at 0 as well.
    Install(QvSystem());
    EXPECT_TRUE(facade.HasProgLoaded());
    facade.ResetProgram();
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_EQ(KI_OrvProgPeer::FileInfo(facade).FileType, 0);
}

// What a window shows of the current program comes through the facade, as the program holds it.
TEST_F(FacadeTest, ProgramNameFlagsAndModulesThroughTheFacade) {
    // The marker shows up a getter that writes to its output although it answers false.
    std::string name = "untouched";
    std::uint16_t version = 7;
    std::uint16_t type = 7;
    EXPECT_FALSE(facade.GetProgramName(name));
    EXPECT_EQ(name, "untouched");
    EXPECT_FALSE(facade.IsStandardProgram());
    EXPECT_FALSE(facade.IsTemplateProgram());
    EXPECT_EQ(facade.NumProgramModules(), 0);
    EXPECT_FALSE(facade.GetModuleVersionAndType(kQvMaster, version, type));

    KP_Program& program = Install(QvSystem());
    program.SetName("Chair one");
    struct Case {
        bool standard;
        bool isTemplate;
    };
    // The two flags are opposite in both rounds, so a getter that read the other flag would fail.
    for (const Case& flags : {Case{true, false}, Case{false, true}}) {
        program.SetStandard(flags.standard);
        program.SetTemplate(flags.isTemplate);
        EXPECT_EQ(facade.IsStandardProgram(), flags.standard);
        EXPECT_EQ(facade.IsTemplateProgram(), flags.isTemplate);
    }
    ASSERT_TRUE(facade.GetProgramName(name));
    EXPECT_EQ(name, "Chair one");
    EXPECT_EQ(facade.NumProgramModules(), 3);
    // The expected numbers come from the map the program was built from, so they follow the sample
    // if it changes.
    for (const auto& [moduleId, info] : QvSystem()) {
        ASSERT_TRUE(facade.GetModuleVersionAndType(moduleId, version, type)) << moduleId;
        EXPECT_EQ(version, info.versions[0]) << moduleId;
        EXPECT_EQ(type, info.type) << moduleId;
    }
    // The loop left a real version here. It goes back to 7 so that the check on the unknown ID can
    // tell whether the failed look-up wrote to it.
    version = 7;
    EXPECT_FALSE(facade.GetModuleVersionAndType(0x0BAD, version, type));
    EXPECT_EQ(version, 7);
}

// The first place of the list belongs to the master and the other IDs follow in ascending order.
// Without a master the first place holds 0x0000, so the last case gives 0x0000, 0x0A01.
TEST_F(FacadeTest, SortedModuleIdsPutTheMasterFirst) {
    struct Case {
        const char* what;
        KP_ModuleInfoMap system;
        // New IDs given after the install, chosen for their place in the order: 0x0300 sorts below
        // the master's 0x0800 and 0x0A01 above it.
        std::map<std::uint16_t, std::uint16_t> renamed;
        std::list<std::uint16_t> expected;
    };
    const std::vector<Case> cases = {
        // In list order 0x0300, 0x0800, 0x0A01: the master moves to the front.
        {"master among others",
         QvSystem(),
         {{kPower, 0x0300}, {kSeating, 0x0A01}},
         {0x0800, 0x0300, 0x0A01}},
        {"master alone", {{kQvMaster, Info(14, 1)}}, {}, {0x0800}},
        {"no master", {{kPower, Info(12, 1)}}, {{kPower, 0x0A01}}, {0x0000, 0x0A01}},
    };
    for (const Case& c : cases) {
        KP_Program& program = Install(c.system);
        for (const auto& [from, to] : c.renamed) {
            program_methods_test::ModuleOf(program, from)->SetModuleID(to);
        }
        // 0xFFFF belongs to no expected list, so comparing the whole list shows that the call
        // replaces the contents instead of adding to them.
        std::list<std::uint16_t> ids{0xFFFF};
        EXPECT_TRUE(facade.GetSortedModIDList(ids)) << c.what;
        EXPECT_EQ(ids, c.expected) << c.what;
        // A module gives its definition back under its ID: the sample's own again.
        for (const auto& [from, to] : c.renamed) {
            // The look-up goes by the new ID, the one the module has carried since the first loop.
            program_methods_test::ModuleOf(program, to)->SetModuleID(from);
        }
    }
}

// The same checks run for the normal groups and for the diagnostic ones; the flag also picks the
// root item from which the expected groups are taken.
TEST_F(FacadeTest, DisplayGroupsAreEachModulesHeaderThenItsRootsGroups) {
    Install(QvSystem());
    for (const bool diagnostics : {false, true}) {
        std::vector<KM_DisplayGroup*> groups;
        ASSERT_TRUE(facade.GetDisplayGroups(groups, diagnostics));
        ASSERT_FALSE(groups.empty());
        // Headers in the sorted module order; every group after a header belongs to its module.
        std::vector<std::uint16_t> headers;
        // Holds the module of the last header seen. A group ahead of the first header would be
        // compared with 0 and not with a module's ID.
        std::uint16_t current = 0;
        for (KM_DisplayGroup* group : groups) {
            if (group->GetItemType() == ITEM_TYPE_MODULE_HEADER) {
                current = static_cast<KM_ModuleHeader*>(group)->GetModule()->GetModuleID();
                headers.push_back(current);
            } else {
                EXPECT_EQ(group->GetItemType(), ITEM_TYPE_DISPLAY_GROUP);
                EXPECT_EQ(group->GetParent()->GetModuleID(), current);
            }
        }
        EXPECT_EQ(groups.front(), Module(kQvMaster).GetModuleHeader()) << diagnostics;
        // The first header is left out of the order check: the master leads whatever its ID, and
        // only the IDs after it ascend.
        EXPECT_TRUE(std::is_sorted(headers.begin() + 1, headers.end())) << diagnostics;

        // The master's groups are the display groups among its root's children, in order.
        std::vector<KM_DisplayGroup*> expected;
        KM_DisplayGroup* root = nullptr;
        ASSERT_TRUE(KM_DisplayGroup::SafeCast(
            Module(kQvMaster).FindPublicItem(diagnostics ? KI_OrvProg::kRootDiagDisplayGroup
                                                         : KI_OrvProg::kRootDisplayGroup),
            root));
        // Children are stored as IDs, which GetPointerToItem turns into items. SafeCast answers
        // false for a child that is no display group, and such a child is left out of the expected
        // list.
        for (int index = 0; index < root->GetNumChildren(); ++index) {
            KM_DisplayGroup* group = nullptr;
            if (KM_DisplayGroup::SafeCast(root->GetPointerToItem(root->GetChild(index)), group)) {
                expected.push_back(group);
            }
        }
        ASSERT_FALSE(expected.empty());
        // Skips the master's header at index 0 and takes as many entries as the root has groups:
        // with four expected groups, entries 1 to 4.
        const std::vector<KM_DisplayGroup*> masterGroups(
            groups.begin() + 1, groups.begin() + 1 + static_cast<long>(expected.size()));
        EXPECT_EQ(masterGroups, expected) << diagnostics;
    }
}

TEST_F(FacadeTest, NoDisplayGroupsWithoutAMaster) {
    Install({{kPower, Info(12, 1)}});
    // The list starts with an entry to show that it is emptied even when the call fails, so a
    // caller is not left with pointers from before.
    std::vector<KM_DisplayGroup*> groups{nullptr};
    EXPECT_FALSE(facade.GetDisplayGroups(groups, false));
    EXPECT_TRUE(groups.empty());
}

// Hand-made groups over the sample master's displays, each laid out as a table.
class DisplayParamsTest : public FacadeTest {
protected:
    // Picks the displays that the cases name from the sample master: the first three viewable ones
    // without a label, the first viewable one whose label item exists, and the first that cannot
    // be viewed and has no label. Label and visibility both change the layout, so each pick is
    // kept to a known mix of the two.
    void SetUp() override {
        FacadeTest::SetUp();
        Install({{kQvMaster, Info(15, 1)}});
        for (KM_ParamDisplayABC* display : DisplaysOf(Module(kQvMaster))) {
            const std::uint16_t labelId = display->GetTextDisplayItemID();
            if (!display->CanView()) {
                if (labelId == 0 && hidden == nullptr) {
                    hidden = display;
                }
            } else if (labelId == 0 && plain.size() < 3) {
                plain.push_back(display);
            } else if (labelId != 0 && labelled == nullptr &&
                       display->GetPointerToItem(labelId) != nullptr) {
                labelled = display;
                // The label is kept beside its display because the layout gives it a place of its
                // own, to the left of the display.
                label = display->GetPointerToItem(labelId);
            }
        }
        // The helpers below use these picks without checking them. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_EQ(plain.size(), 3U);
        ASSERT_NE(labelled, nullptr);
        ASSERT_NE(hidden, nullptr);
    }

    // Makes a row or group in the master and returns it. The module takes the item over and gives
    // it its ID, so callers read GetID() only from the returned pointer, after the item was added.
    template <class ListItem>
    ListItem* Add(const std::vector<std::uint16_t>& children, std::uint16_t viewMask = 0xFFFF) {
        auto item = std::make_unique<ListItem>();
        // The first mask stays fully open, so the view mask alone decides whether a case's item is
        // hidden.
        item->SetAccessMasks(0xFFFF, viewMask);
        for (const std::uint16_t child : children) {
            item->AddChild(child);
        }
        // The unique_ptr is empty after the move below, so the plain pointer has to be fetched
        // first.
        ListItem* added = item.get();
        EXPECT_TRUE(Module(kQvMaster).AddItemWithNewID(std::move(item)));
        return added;
    }

    // The item a token of a case stands for, made when it is a row or a group.
    std::uint16_t Child(const std::string& token) {
        const std::vector<std::uint16_t> rowOfThree = {plain[0]->GetID(), plain[1]->GetID(),
                                                       plain[2]->GetID()};
        if (token == "p0" || token == "p1" || token == "p2") {
            // The digit of the token is the index: for "p1", '1' - '0' is 1, which picks plain[1].
            return plain[static_cast<std::size_t>(token[1] - '0')]->GetID();
        }
        if (token == "labelled") {
            return labelled->GetID();
        }
        if (token == "hidden") {
            return hidden->GetID();
        }
        if (token == "row") {
            // Each use of the token makes a new row, so cases share the displays but not the rows.
            return Add<KM_DisplayRow>(rowOfThree)->GetID();
        }
        if (token == "hidden-row") {
            // Only the row is hidden, by its view mask of 0; its three displays can still be
            // viewed.
            return Add<KM_DisplayRow>(rowOfThree, 0)->GetID();
        }
        if (token == "group") {
            return Add<KM_DisplayGroup>({plain[0]->GetID()})->GetID();
        }
        if (token == "row-with-group") {
            // The inner call adds the nested group to the module first, as the row needs the
            // group's ID in its list of children.
            return Add<KM_DisplayRow>({plain[0]->GetID(), Child("group")})->GetID();
        }
        if (token == "nothing") {
            return 0x7FFF; // names no item
        }
        // A misspelt token fails the test instead of passing for a child that names no item.
        ADD_FAILURE() << token;
        return 0;
    }

    // Turns a place of the layout back into the token of a case, so that a mismatch prints as
    // words. An empty place is "-", and "?" is an item that the fixture does not know.
    std::string NameOf(const KM_ParamDisplayABC* place) const {
        if (place == nullptr) {
            return "-";
        }
        for (std::size_t index = 0; index < plain.size(); ++index) {
            if (place == plain[index]) {
                return std::string("p").append(std::to_string(index));
            }
        }
        return place == labelled ? "labelled" : place == label ? "label" : "?";
    }

    std::vector<KM_ParamDisplayABC*> plain;
    KM_ParamDisplayABC* labelled = nullptr;
    KM_ItemABC* label = nullptr;
    KM_ParamDisplayABC* hidden = nullptr;
};

TEST_F(DisplayParamsTest, GroupsLaidOutAsTables) {
    struct Case {
        const char* what;
        std::vector<std::string> children;
        // The expected answer. It is false for a group that yields no row at all and for one with
        // a row that holds a group.
        bool laidOut;
        // Counts only the children that give a table row: hidden ones, nested groups and IDs
        // without an item do not. A value of -1 means that only the return value is checked.
        int rows;
        // The widest child sets this: a display counts 1, a display with its label 2, a row the
        // number of its displays. The first case has widths 1, 1 and 3, so 3 columns. With no rows
        // it is still 1.
        int columns;
        // The table as one flat list, row after row, so a place is found at row * columns +
        // column. In the first case the single p1 is at 1 * 3 + 0 = 3, and the places to its right
        // stay empty.
        std::vector<std::string> places;
    };
    const std::vector<Case> cases = {
        {"two single displays and a row of three",
         {"p0", "p1", "row"},
         true,
         3,
         3,
         {"p0", "-", "-", "p1", "-", "-", "p0", "p1", "p2"}},
        {"a display with its label, then a row",
         {"labelled", "row"},
         true,
         2,
         3,
         {"label", "labelled", "-", "p0", "p1", "p2"}},
        {"a label widens to two columns",
         {"p0", "labelled"},
         true,
         2,
         2,
         {"p0", "-", "label", "labelled"}},
        // A nested group is no table row: it must not count as one.
        {"a nested group among the children", {"p0", "group", "p1"}, true, 2, 1, {"p0", "p1"}},
        {"only a nested group", {"group"}, false, 0, 1, {}},
        {"a hidden display gives no row", {"hidden", "p2"}, true, 1, 1, {"p2"}},
        {"a hidden row still widens the table", {"p0", "hidden-row"}, true, 1, 3, {"p0", "-", "-"}},
        {"a child that names no item", {"nothing", "p1"}, true, 1, 1, {"p1"}},
        {"a row holding a group", {"p0", "row-with-group"}, false, -1, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> children;
        for (const std::string& token : c.children) {
            children.push_back(Child(token));
        }
        // The groups of earlier cases stay in the master but do not disturb, since the call lays
        // out only the group it is given.
        KM_DisplayGroup* group = Add<KM_DisplayGroup>(children);
        // Two left-over entries would appear as extra "-" names if the call added to the list
        // instead of replacing it.
        std::vector<KM_ParamDisplayABC*> places{nullptr, nullptr};
        int rows = -1;
        int columns = -1;
        EXPECT_EQ(facade.GetDisplayParams(group, places, rows, columns), c.laidOut) << c.what;
        // Without an expected table, what the refused call left in its outputs is not compared.
        if (c.rows >= 0) {
            EXPECT_EQ(rows, c.rows) << c.what;
            EXPECT_EQ(columns, c.columns) << c.what;
            std::vector<std::string> names;
            for (const KM_ParamDisplayABC* place : places) {
                names.push_back(NameOf(place));
            }
            EXPECT_EQ(names, c.places) << c.what;
        }
    }
}

// Laying out a group also acts on its displays: those in a row report the row's description
// afterwards, so the call is more than a query.
TEST_F(DisplayParamsTest, RowDisplaysTakeTheRowsDescription) {
    KM_DisplayRow* row = Add<KM_DisplayRow>({plain[0]->GetID(), plain[1]->GetID()});
    // The second argument is the description that both displays are expected to give back below.
    row->SetTextIds(0, 0x01234567);
    KM_DisplayGroup* group = Add<KM_DisplayGroup>({row->GetID()});
    std::vector<KM_ParamDisplayABC*> places;
    int rows = 0;
    int columns = 0;
    ASSERT_TRUE(facade.GetDisplayParams(group, places, rows, columns));
    EXPECT_EQ(plain[0]->GetDescriptionId(), 0x01234567U);
    EXPECT_EQ(plain[1]->GetDescriptionId(), 0x01234567U);
}

TEST_F(DisplayParamsTest, NoLayoutWithoutGroupOrProgram) {
    KM_DisplayGroup* group = Add<KM_DisplayGroup>({plain[0]->GetID()});
    std::vector<KM_ParamDisplayABC*> places;
    int rows = 0;
    int columns = 0;
    EXPECT_FALSE(facade.GetDisplayParams(nullptr, places, rows, columns));
    // A facade that never had a program. The group itself is valid and was made in the other
    // facade, so the refusal comes from the lack of a program.
    KI_OrvProg empty;
    EXPECT_FALSE(empty.GetDisplayParams(group, places, rows, columns));
}

// IsViewChange compares with what its previous call saw and remembers the new state. A true is
// therefore followed by false until something changes again, which is why the calls come in pairs.
TEST_F(FacadeTest, ViewChangeWhenAValueHidesOrShowsADisplay) {
    Install({{kQvMaster, Info(15, 1)}});
    EXPECT_TRUE(facade.IsViewChange()); // nothing was looked at yet
    EXPECT_FALSE(facade.IsViewChange());

    // The service group, whose technician code is shown only when it is not 0, placed among
    // the program's groups.
    KM_Module& master = Module(kQvMaster);
    std::uint16_t serviceGroup = 0;
    // The group is looked up by name because the root's list of children takes an ID.
    ASSERT_TRUE(KM_ModuleBuilder::ResolveItemId(&master, "DGService", serviceGroup));
    KM_ItemWithListABC* root = nullptr;
    ASSERT_TRUE(
        KM_ItemWithListABC::SafeCast(master.FindPublicItem(KI_OrvProg::kRootDisplayGroup), root));
    root->AddChild(serviceGroup);
    // The answer is dropped on purpose: this call takes in the added group, so that the next true
    // can come only from the value.
    facade.IsViewChange();
    EXPECT_FALSE(facade.IsViewChange());

    // 1234 brings the technician code into view and the 0 below hides it again; both directions
    // count as a change.
    program_methods_test::SetValue(&master, "TechnicianCode", 1234);
    EXPECT_TRUE(facade.IsViewChange());
    EXPECT_FALSE(facade.IsViewChange());
    program_methods_test::SetValue(&master, "TechnicianCode", 0);
    EXPECT_TRUE(facade.IsViewChange());
    EXPECT_FALSE(facade.IsViewChange());
}

// Each text goes in through its setter, comes back through its getter and is then compared with
// the program's public string of the listed name. A getter and setter that agreed on a wrong item
// would fail at that last step.
TEST_F(FacadeTest, DescriptionsAndProgrammeIdLiveInTheMaster) {
    using Getter = std::unique_ptr<std::string> (KI_OrvProg::*)() const;
    using Setter = bool (KI_OrvProg::*)(const std::string&);
    struct Case {
        const char* publicName;
        Getter get;
        Setter set;
    };
    const std::vector<Case> cases = {
        {KI_OrvProg::kLiteDescription, &KI_OrvProg::GetLiteProgDescription,
         &KI_OrvProg::SetLiteProgDescription},
        {KI_OrvProg::kStdDescription, &KI_OrvProg::GetStdProgDescription,
         &KI_OrvProg::SetStdProgDescription},
        {KI_OrvProg::kAdvDescription, &KI_OrvProg::GetAdvProgDescription,
         &KI_OrvProg::SetAdvProgDescription},
        {KI_OrvProg::kDesignerDescription, &KI_OrvProg::GetDesignerProgDescription,
         &KI_OrvProg::SetDesignerProgDescription},
        {KI_OrvProg::kProgramID, &KI_OrvProg::GetProgramID, &KI_OrvProg::SetProgramID},
    };
    KP_Program& program = Install(QvSystem());
    // Gives each case a text of its own, "id-a" to "id-e", so a text left by an earlier case
    // cannot pass for one that was not stored.
    char mark = 'a';
    for (const Case& c : cases) {
        // Short enough for the programme identifier's few bytes.
        const std::string text = std::string("id-") + mark++;
        EXPECT_TRUE((facade.*c.set)(text)) << c.publicName;
        const std::unique_ptr<std::string> back = (facade.*c.get)();
        ASSERT_NE(back, nullptr) << c.publicName;
        // Only the first four characters are compared, so whatever the stored string carries after
        // the text does not matter here. The next line compares the strings in full.
        EXPECT_EQ(back->substr(0, text.size()), text) << c.publicName;
        EXPECT_EQ(*back, *program.GetPublicString(c.publicName)) << c.publicName;
    }
    // Asked once after the five setters, so it shows that setting the texts marks the program as
    // changed, not which setter did it.
    EXPECT_TRUE(facade.IsChanged());

    Install({{kPower, Info(12, 1)}}); // no master: nowhere to keep them
    for (const Case& c : cases) {
        // Without a master the getter answers null and not an empty string, so callers have to
        // check the pointer before they use it.
        EXPECT_EQ((facade.*c.get)(), nullptr) << c.publicName;
        EXPECT_FALSE((facade.*c.set)("x")) << c.publicName;
    }
}

TEST_F(FacadeTest, ClearChangeIndicatorsForgetsTheUsersChanges) {
    KP_Program& program = Install(QvSystem());
    program_methods_test::SetValue(&Module(kQvMaster), "TechnicianCode", 42);
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    std::uint32_t value = 0;
    KM_ValueParamABC* param = program_methods_test::Param(&Module(kQvMaster), "TechnicianCode");
    ASSERT_TRUE(param->GetValueAndIndicator(value, indicator));
    // Makes sure there is a mark to clear; without this the check for PARAM_UNCHANGED below would
    // prove nothing.
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_USER);
    // The program's own mark is set here by hand, apart from the parameter's, as the facade call
    // has to clear both.
    program.SetChanged(true);
    facade.ClearChangeIndicators();
    ASSERT_TRUE(param->GetValueAndIndicator(value, indicator));
    EXPECT_EQ(indicator, PARAM_UNCHANGED);
    // Only the mark goes: the value the user set stays.
    EXPECT_EQ(value, 42U);
    EXPECT_FALSE(facade.IsChanged()) << "nothing asks to be saved";
    (void)program;
}

TEST_F(FacadeTest, ModuleDatabaseNamesAndList) {
    struct Case {
        std::uint16_t moduleId;
        const char* name;
    };
    // An ID that the database lacks is named by its four hexadecimal digits, in capitals and with
    // leading zeros: 0x00AB gives "00AB".
    for (const Case& c : std::vector<Case>{{0x0800, "QV PKE Master"},
                                           {0xFF21, "TQ Controller"},
                                           {0x1234, "1234"},
                                           {0x00AB, "00AB"}}) {
        EXPECT_EQ(facade.GetDBName(c.moduleId), c.name) << std::hex << c.moduleId;
    }
    std::vector<std::string> lines{"stale"};
    facade.GetDBList(lines);
    EXPECT_EQ(static_cast<int>(lines.size()),
              CSingleton<KS_ModuleDatabase>::Instance()->NumModules());
    // A line is the name, two spaces and the numbers in brackets, led by the module ID in
    // hexadecimal.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "QV PKE Master  [0800.15.02]"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "stale"), lines.end());
}

// The read replaces the current program before it asks the comms manager, as the GUI clears its
// document's path: a refused read leaves an empty program and no file behind it.
TEST_F(FacadeTest, ReadWithoutAValidSystemFailsWithNothingPosted) {
    QueueMessageTarget observer;
    // Registered before the reads, so that a notification posted by either of them would be in the
    // queue for the check at the end.
    facade.RegisterCommsObserver(observer.Handle(),
                                 RegisterWindowMessage(KP_CommsManager::kObserverMessageName));
    Install(QvSystem());
    // Keeps the old program alive during the test. If it were freed, a new program could get the
    // same address and the comparison of pointers would mean nothing.
    const std::shared_ptr<KP_Program> previous = KI_OrvProgPeer::Program(facade);
    // The second round starts from the empty program that the first refused read left, and must
    // again end with a new, empty one.
    for (const TRANSFER_CLASS transferClass : {TRANSFER_CLASS_PROG, TRANSFER_CLASS_DIAG}) {
        EXPECT_FALSE(facade.Read(transferClass));
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
        ASSERT_NE(facade.GetCurrentProgram(), nullptr);
        EXPECT_NE(facade.GetCurrentProgram(), previous.get());
        EXPECT_FALSE(facade.HasProgLoaded());
        EXPECT_EQ(KI_OrvProgPeer::FileInfo(facade).FileType, 0);
    }
    // A wait of 0 takes only what is already in the queue.
    EXPECT_FALSE(observer.Take(std::chrono::milliseconds(0)).has_value());
    // The observer is a local object, so the facade has to forget its handle before the test ends.
    facade.UnregisterCommsObserver(observer.Handle());
}

// The two refusals differ by their error. With neither program nor system Write reports
// eERROR_UNKNOWN, so the missing program counts first; with a program the missing system is
// reported.
TEST_F(FacadeTest, WriteAndPostWriteNeedAProgramAndAValidSystem) {
    EXPECT_FALSE(facade.Write(false));
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_UNKNOWN);
    EXPECT_FALSE(facade.PostWrite(true));
    Install(QvSystem());
    EXPECT_FALSE(facade.Write(true));
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
}

// After a write: a power cycle only when one is wanted, the master can lead it and something
// changed; the change marks go in every case.
TEST_F(FacadeTest, PostWriteAsksForAPowerCycleOnlyForChanges) {
    struct Case {
        const char* what;
        // Version 15 can lead a power cycle and version 13 cannot. The last case differs from "the
        // master changed" in this number alone.
        std::uint16_t masterVersion;
        bool wanted;
        std::vector<std::uint16_t> changed;
        bool cycle;
    };
    const std::vector<Case> cases = {
        {"nothing changed", 15, true, {}, false},
        {"the master changed", 15, true, {kQvMaster}, true},
        {"two modules changed", 15, true, {kQvMaster, kPower}, true},
        {"no power cycle wanted", 15, false, {kQvMaster}, false},
        {"a master that cannot lead one", 13, true, {kQvMaster}, false},
    };
    // One parameter to change for each module that the cases name. at() throws for a module
    // without an entry, so a case with another module needs one here.
    const std::map<std::uint16_t, std::string> parameter = {{kQvMaster, "SleepTimer"},
                                                            {kPower, "BrakeDelay"}};
    for (const Case& c : cases) {
        KP_ModuleInfoMap system = QvSystem();
        system[kQvMaster] = Info(c.masterVersion, 1);
        // Starts each case without change marks, so that only the modules listed in changed can
        // ask for a power cycle.
        KP_ProgramMethods::ClearChangedParams(&Install(system)); // as after a read
        for (const std::uint16_t moduleId : c.changed) {
            KM_ValueParamABC* param =
                program_methods_test::Param(&Module(moduleId), parameter.at(moduleId));
            std::uint32_t value = 0;
            ASSERT_TRUE(param->GetValue(value));
            // Lasts until the end of this pass, so it is in force for the SetValue below.
            KS_Security::DisableScope securityOff;
            // Adding 1 makes sure that the new value differs from the old one, and the User mark
            // makes it a change by the user.
            ASSERT_TRUE(param->SetValue(value + 1, KM_ChangeMark::User)) << c.what;
        }
        EXPECT_EQ(facade.PostWrite(c.wanted), c.cycle) << c.what;
        KP_ModuleIdSet left;
        // Collects the modules that still hold changed parameters. The set has to be empty even
        // where PostWrite answered false, since the marks go with or without a power cycle.
        KP_ProgramMethods::MarkChangedItems(facade.GetCurrentProgram(), left);
        EXPECT_TRUE(left.empty()) << c.what;
    }
}

} // namespace
} // namespace facade_test
