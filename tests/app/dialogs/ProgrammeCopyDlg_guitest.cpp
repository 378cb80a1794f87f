// The programme copy on two small programs made for it: which sets the tree offers, how clicks
// on its marks spread, what Copy hands over (kvt-prog compares the programs), the boxes of a
// source that cannot be read, and the main window's command around the dialog.
#include "dialogs/ProgrammeCopyDlg.h"

#include "dialogs/DialogChecks.h"
#include "frame/GUIManager.h"
#include "frame/GUIMode.h"
#include "ui/CommandIds.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"
#include "views/LayoutManager.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"
#include "support/KvtProg.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace programme_copy_dlg_test {

namespace fs = std::filesystem;
using dialog_checks::ExpectCaptionedBox;
using State = CopySetChoice::CheckState;

// Control ids the tests pass to FindWindow; the fourth button is found by wxID_CANCEL instead.
constexpr int kCopyId = 1081;
constexpr int kSelectAllId = 1085;
constexpr int kDeselectAllId = 1086;
// Module IDs as the program stores them; the kvt-prog arguments in SetUpTestSuite spell the same
// two as 0x0800 and 0x0A00.
constexpr std::uint16_t kQvMaster = 0x0800;
constexpr std::uint16_t kSeating = 0x0A00;

// A window that counts the conversion-complete messages broadcast to it.
class MessageCounter : public wxFrame {
public:
    MessageCounter() : wxFrame(nullptr, wxID_ANY, "parent") {
        Bind(EVT_WINDOW_MESSAGE, [this](wxThreadEvent& event) {
            // The same event type carries other window messages too, so only the registered
            // conversion-complete number is counted.
            if (MessageOf(event).message == registered_messages::Register().conversionComplete) {
                ++conversionsComplete;
            }
        });
    }
    int conversionsComplete = 0;
};

// A point on the item's check image, as the tree itself finds it.
wxPoint ImagePoint(wxTreeCtrl& tree, const wxTreeItemId& item) {
    wxRect text;
    EXPECT_TRUE(tree.GetBoundingRect(item, text, true));
    const int y = text.y + text.height / 2;
    // The image lies left of the text, so the scan starts at the tree's left edge, at half the
    // text's height, and takes the first x that HitTest reports as this item's icon. Searching
    // this way keeps indent and image width out of the tests.
    for (int x = 0; x < text.GetRight(); ++x) {
        int flags = 0;
        if (tree.HitTest(wxPoint(x, y), flags) == item &&
            (flags & wxTREE_HITTEST_ONITEMICON) != 0) {
            return {x, y};
        }
    }
    // A failure is recorded but a point is still returned, as the function must return a value;
    // the click that follows then lands at the corner.
    ADD_FAILURE() << "no image on the item";
    return {0, 0};
}

// The middle of the item's text, where a click must leave the marks alone.
wxPoint LabelPoint(wxTreeCtrl& tree, const wxTreeItemId& item) {
    wxRect text;
    EXPECT_TRUE(tree.GetBoundingRect(item, text, true));
    return {text.x + text.width / 2, text.y + text.height / 2};
}

// Sends press and release straight to the tree's handlers. ProcessEvent returns after they have
// run, so the marks can be checked on the next line without waiting for events.
void Click(wxTreeCtrl& tree, const wxPoint& point) {
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetPosition(point);
        click.SetEventObject(&tree);
        tree.GetEventHandler()->ProcessEvent(click);
    }
}

// Presses the dialog's Copy as soon as it runs, after unchecking every set but the seating
// module's first.
class CopyFirstSeatingSet : public wxExpectModalBase<ProgrammeCopyDlg, CopyFirstSeatingSet> {
protected:
    // What it returns becomes the result of the dialog's ShowModal, which the hook answers without
    // the dialog being shown to a user.
    int OnInvoked(ProgrammeCopyDlg* dialog) const override;
};

class ProgrammeCopyDlgTest : public testing::Test {
protected:
    // The file to copy from: master, seating module at version 3 (it has a set version 2 lacks)
    // and a power module; values changed in a seating set and a master set. The program to copy
    // into: master, seating module at version 2 and the ZEMA add-on.
    static void SetUpTestSuite() {
        s_folder = new TempFolder;
        const std::string data = KVT_TEST_DATA_DIR;
        // Holds the values as created; the set command below reads it and writes the changed
        // program to from.opr, so this step has to come first.
        const std::string from = Path("from-new.opr");
        gui_test::KvtProg(data, "new '" + from + "' 0x0800:15 0x0A00:3 0x0100:12");
        // Chan1Speed and Chan3Speed (the seating's channels) and SleepTimer (the master's timers).
        gui_test::KvtProg(data, "set '" + from + "' '" + Path("from.opr") +
                                    "' 0x0A00:0x800E=70 0x0A00:0x8018=65 0x0800:0x8017=45");
        // Seating version 2 here against version 3 in the source is what makes one set known to
        // the source alone.
        gui_test::KvtProg(data, "new '" + Path("into.opr") + "' 0x0800:15 0x0A00:2 0xA000:0");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    // Needs s_folder, so it works only between SetUpTestSuite and TearDownTestSuite.
    static std::string Path(const std::string& name) { return (s_folder->Path() / name).string(); }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(Path("from.opr"))) << "kvt-prog made the file to copy from";
        // Each test reads into.opr afresh, so what an earlier test copied into its own facade has
        // no effect here.
        ASSERT_TRUE(m_facade.Open(Path("into.opr").c_str()));
        m_parent = new MessageCounter;
        m_parent->Show();
    }
    void TearDown() override {
        // The dialog goes before m_parent: a wxWidgets parent deletes its children, so the other
        // order would leave m_dialog pointing to a deleted window.
        gui_test::DeleteTestWindow(m_dialog);
        gui_test::DeleteTestWindow(m_frame);
        gui_test::DeleteTestWindow(m_parent);
        m_facade.ResetProgram();
    }

    // The default argument is evaluated at each call, not at declaration, so Path finds the folder
    // the suite has made by then.
    ProgrammeCopyDlg& Started(const std::string& source = Path("from.opr")) {
        m_dialog = new ProgrammeCopyDlg(m_parent, m_facade);
        // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void.
        EXPECT_TRUE(m_dialog->Start(source));
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }
    // The position of the module of the ID in the tree.
    std::size_t ModuleAt(std::uint16_t moduleId) const {
        const auto& modules = m_dialog->Choice().Modules();
        for (std::size_t module = 0; module < modules.size(); ++module) {
            // The data word holds the mark and the ID together; ValueOf takes the mark off, so
            // 0x40000A00 compares as 0x0A00.
            if (CopySetChoice::ValueOf(modules[module].data) == moduleId) {
                return module;
            }
        }
        ADD_FAILURE() << "no module " << moduleId;
        return 0;
    }
    // The states the tree's items show by their images and keep in their data, module first.
    std::vector<State> ShownStates(std::size_t module) const {
        // Entry 0 is the module and entry n + 1 its set n, so the seating module with its two sets
        // gives three states.
        wxTreeCtrl& tree = *m_dialog->Tree();
        std::vector<State> states;
        std::vector<wxTreeItemId> items{m_dialog->ModuleItem(module)};
        for (std::size_t set = 0; set < m_dialog->Choice().Modules()[module].sets.size(); ++set) {
            items.push_back(m_dialog->SetItem(module, set));
        }
        for (const wxTreeItemId& item : items) {
            const State state = CopySetChoice::StateOf(m_dialog->ItemData(item));
            // Image and data are stored separately in the tree, so each call also checks that they
            // agree.
            EXPECT_EQ(tree.GetItemImage(item), CopySetChoice::ImageOf(state));
            states.push_back(state);
        }
        return states;
    }
    void Press(int id) { gui_test::SendButtonClick(*m_dialog->FindWindow(id)); }
    // Unchecks everything, then checks the seating module's first set (its channels).
    void ChooseSeatingChannels() {
        // All sets start checked, and a click toggles. Without this step the click below would
        // uncheck the channels and leave the rest to be copied.
        Press(kDeselectAllId);
        const std::size_t seating = ModuleAt(kSeating);
        // A set's value is an index into Keys(). The check guards against a changed order of sets;
        // on failure ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_EQ(
            m_dialog->Choice()
                .Keys()[CopySetChoice::ValueOf(m_dialog->Choice().Modules()[seating].sets[0].data)],
            "CSChannels");
        Click(*m_dialog->Tree(), ImagePoint(*m_dialog->Tree(), m_dialog->SetItem(seating, 0)));
    }
    int Broadcasts() {
        // Broadcasts reach the parent as events, so those still queued are run before the count is
        // read.
        gui_test::RunPendingEvents();
        return m_parent->conversionsComplete;
    }
    std::string DiffAfterCopy() {
        // Saved in a subfolder, so into.opr stays as it was: it is the left side of the diff and
        // the file the next test opens. The folder is shared by the suite, and create_directories
        // accepts one that already exists.
        const std::string after = (s_folder->Path() / "after" / "into.opr").string();
        fs::create_directories(fs::path(after).parent_path());
        EXPECT_TRUE(m_facade.Save(after.c_str()));
        return gui_test::KvtProg(KVT_TEST_DATA_DIR,
                                 "diff '" + Path("into.opr") + "' '" + after + "'");
    }

    // One folder for the whole suite, so a test must not alter from.opr or into.opr.
    static TempFolder* s_folder;
    // Declared before the facade, so it is constructed first and destroyed last, and the sample
    // database is in place for as long as the facade lives.
    SampleDatabaseScope m_database;
    KI_OrvProg m_facade;
    MessageCounter* m_parent = nullptr;
    ProgrammeCopyDlg* m_dialog = nullptr;
    GUIManager* m_frame = nullptr;
};

TempFolder* ProgrammeCopyDlgTest::s_folder = nullptr;

int CopyFirstSeatingSet::OnInvoked(ProgrammeCopyDlg* dialog) const {
    gui_test::SendButtonClick(*dialog->FindWindow(kDeselectAllId));
    // The hook has no fixture to ask for ModuleAt, so it relies on the order of the tree: master
    // at 0, seating module at 1.
    const wxTreeItemId channels = dialog->SetItem(1, 0);
    Click(*dialog->Tree(), ImagePoint(*dialog->Tree(), channels));
    gui_test::SendButtonClick(*dialog->FindWindow(kCopyId));
    // Copy has already set the return code, so the main window sees the result a user's click
    // would give.
    return dialog->GetReturnCode();
}

// Sets and modules only one program knows are not offered; all start checked.
TEST_F(ProgrammeCopyDlgTest, TheTreeOffersTheSetsBothProgramsKnowAllChecked) {
    ProgrammeCopyDlg& dialog = Started();
    EXPECT_EQ(dialog.GetTitle(), "_Copy Items");
    EXPECT_EQ(dialog.FindWindow(kCopyId)->GetLabel(), "_Co&py");
    EXPECT_EQ(dialog.FindWindow(kSelectAllId)->GetLabel(), "_&Select All");
    EXPECT_EQ(dialog.FindWindow(kDeselectAllId)->GetLabel(), "_&Deselect All");
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "_&Cancel");
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(kCopyId));

    const auto& modules = dialog.Choice().Modules();
    std::vector<std::uint32_t> ids;
    for (const CopySetChoice::Module& module : modules) {
        ids.push_back(module.data);
    }
    // Checked, with the module ID: the power module (file only) and ZEMA (loaded only) are not
    // there.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x40000000U | kQvMaster, 0x40000000U | kSeating}));
    const std::size_t seating = ModuleAt(kSeating);
    std::vector<std::string> seatingKeys;
    for (const CopySetChoice::Set& set : modules[seating].sets) {
        seatingKeys.push_back(dialog.Choice().Keys()[CopySetChoice::ValueOf(set.data)]);
    }
    EXPECT_EQ(seatingKeys, (std::vector<std::string>{"CSChannels", "CSSeat"}))
        << "the memory set of version 3 is not offered";
    EXPECT_EQ(dialog.Tree()->GetItemText(dialog.ModuleItem(seating)), "QV Seating Module");
    EXPECT_TRUE(dialog.Tree()->IsExpanded(dialog.ModuleItem(0)));
    EXPECT_TRUE(dialog.Tree()->IsExpanded(dialog.ModuleItem(seating)));
    // Three entries: the module and its two sets.
    EXPECT_EQ(ShownStates(seating), std::vector<State>(3, CopySetChoice::kChecked));
    const wxImageList* images = dialog.Tree()->GetImageList();
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 3);
    EXPECT_EQ(images->GetSize(), wxSize(17, 18));
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "ProgrammeCopyDlg");
}

// Walks the seating module through its marks by clicks: one set off leaves the module partly
// checked, both off uncheck it, and a click on the unchecked module checks both sets again.
TEST_F(ProgrammeCopyDlgTest, OnlyAClickOnAnImageChangesTheMarks) {
    ProgrammeCopyDlg& dialog = Started();
    wxTreeCtrl& tree = *dialog.Tree();
    const std::size_t seating = ModuleAt(kSeating);
    constexpr State kOff = CopySetChoice::kUnchecked;
    constexpr State kOn = CopySetChoice::kChecked;
    constexpr State kPart = CopySetChoice::kPartlyChecked;

    Click(tree, LabelPoint(tree, dialog.SetItem(seating, 0)));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kOn, kOn, kOn})) << "a click on the text";
    Click(tree, ImagePoint(tree, dialog.SetItem(seating, 0)));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kPart, kOff, kOn}));
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "ProgrammeCopyDlg-partly");
    // The last checked set goes off, so the module moves from partly checked to unchecked without
    // being clicked.
    Click(tree, ImagePoint(tree, dialog.SetItem(seating, 1)));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kOff, kOff, kOff}));
    Click(tree, ImagePoint(tree, dialog.ModuleItem(seating)));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kOn, kOn, kOn}));
    // The changes of mark must leave the module ID in the same data word untouched.
    EXPECT_EQ(CopySetChoice::ValueOf(dialog.ItemData(dialog.ModuleItem(seating))), kSeating);

    Press(kDeselectAllId);
    // The expected vector takes its length from the master's own states, so the test does not
    // depend on how many sets the master has.
    EXPECT_EQ(ShownStates(0), std::vector<State>(ShownStates(0).size(), kOff));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kOff, kOff, kOff}));
    Press(kSelectAllId);
    EXPECT_EQ(ShownStates(0), std::vector<State>(ShownStates(0).size(), kOn));
    EXPECT_EQ(ShownStates(seating), (std::vector<State>{kOn, kOn, kOn}));
}

// kvt-prog finds the chosen set's changed values copied and nothing else: the master's changed
// timer stays.
TEST_F(ProgrammeCopyDlgTest, CopyHandsOverTheChosenSetsAlone) {
    ProgrammeCopyDlg& dialog = Started();
    ChooseSeatingChannels();
    Press(kCopyId);
    // The dialog runs modeless here, so its end shows as a hidden window with a return code
    // instead of a ShowModal result.
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(Broadcasts(), 1);
    const std::string diff = DiffAfterCopy();
    // The diff has one line for each changed value. Copying the master's set as well would add
    // SleepTimer as a third.
    ASSERT_EQ(std::count(diff.begin(), diff.end(), '\n'), 2) << diff;
    EXPECT_NE(diff.find("\"Chan1Speed\" \"50\" -> \"70\"\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("\"Chan3Speed\" \"50\" -> \"65\"\n"), std::string::npos) << diff;
}

// An empty choice still ends with wxID_OK, so the missing broadcast and the unchanged facade are
// what tell it from a copy.
TEST_F(ProgrammeCopyDlgTest, NothingCheckedEndsWithoutACopyOrAMessage) {
    ProgrammeCopyDlg& dialog = Started();
    Press(kDeselectAllId);
    Press(kCopyId);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(Broadcasts(), 0);
    EXPECT_FALSE(m_facade.IsChanged());
}

// Unreadable when opened, or by the time Copy reads it: the facade's reason in a box, Cancel.
TEST_F(ProgrammeCopyDlgTest, AnUnreadableSourceShowsItsErrorAndCancels) {
    const std::string broken = Path("broken.opr");
    std::ofstream(broken) << "no program here\n";
    m_dialog = new ProgrammeCopyDlg(m_parent, m_facade);
    // A second facade fails on the same file to supply the expected text, which leaves the last
    // error of m_facade alone.
    KI_OrvProg reader;
    ASSERT_FALSE(reader.Open(broken.c_str()));
    std::string error;
    reader.GetLastError(error);
    ASSERT_FALSE(error.empty());
    wxTEST_DIALOG(EXPECT_FALSE(m_dialog->Start(broken)),
                  ExpectCaptionedBox(error, "_Copy Items", wxICON_ERROR));
    // Started below overwrites m_dialog, so the first dialog is deleted while its pointer is still
    // known.
    gui_test::DeleteTestWindow(m_dialog);

    // The source is spoiled after the dialog has read it, so a copy is used: from.opr serves the
    // other tests too.
    const std::string vanishing = Path("vanishing.opr");
    fs::copy_file(Path("from.opr"), vanishing, fs::copy_options::overwrite_existing);
    ProgrammeCopyDlg& dialog = Started(vanishing);
    // The temporary stream closes at the end of the statement, so the new content is on disk
    // before Copy is pressed.
    std::ofstream(vanishing, std::ios::trunc) << "no program here any more\n";
    wxTEST_DIALOG(Press(kCopyId), ExpectCaptionedBox(error, "_Copy Items", wxICON_ERROR));
    EXPECT_EQ(m_facade.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(Broadcasts(), 0);
    EXPECT_FALSE(m_facade.IsChanged());
}

TEST_F(ProgrammeCopyDlgTest, TabReachesEveryControlAndEscCancels) {
    ProgrammeCopyDlg& dialog = Started();
    const std::vector<wxWindow*> reached = dialog_checks::TabCycle(*dialog.Tree());
    // int{} gives the list a single element type; wxID_CANCEL is an enumerator, and mixed types
    // would not compile.
    for (const int id : {kCopyId, kSelectAllId, kDeselectAllId, int{wxID_CANCEL}}) {
        EXPECT_TRUE(dialog_checks::Reached(reached, dialog.FindWindow(id))) << id;
    }
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(Broadcasts(), 0);
    EXPECT_FALSE(m_facade.IsChanged());
}

// The source is asked for with its title and filter; cancelled, the dialog never shows.
class ExpectSourceDialog : public wxExpectModalBase<wxFileDialog, ExpectSourceDialog> {
protected:
    int OnInvoked(wxFileDialog* chooser) const override {
        EXPECT_EQ(chooser->GetMessage(), "_Select source program");
        EXPECT_EQ(chooser->GetWildcard(), ProgrammeCopyDlg::kFilter);
        EXPECT_TRUE(chooser->HasFlag(wxFD_FILE_MUST_EXIST));
        // Answers as a user who cancels the chooser.
        return wxID_CANCEL;
    }
};

// A layout maker that counts the view's rebuilds.
class CountingMode : public ModeStandard {
public:
    explicit CountingMode(int& made) : m_made(made) {}
    std::unique_ptr<LayoutManager> CreateLayout(Surface& view, InfoPane& info) override {
        // Counts the call and leaves the layout itself to ModeStandard, so the view is built as
        // usual.
        ++m_made;
        return ModeStandard::CreateLayout(view, info);
    }

private:
    int& m_made;
};

TEST_F(ProgrammeCopyDlgTest, TheWindowsCommandCopiesAndRebuildsTheViewWhateverTheResult) {
    int layoutsMade = 0;
    m_frame = new GUIManager(m_facade, [&] { return std::make_unique<CountingMode>(layoutsMade); });
    gui_test::ShowAndWait(*m_frame);
    // The program was opened through the facade in SetUp and not through the window, so the
    // document's kind is set by hand and the view refreshed.
    m_frame->Document().kind = eDocProgram;
    m_frame->RefreshView();
    // The menu event needs the wx id, while IsCommandEnabled takes the command number itself.
    const int wxId = *command_ids::WxIdOf(32803);
    ASSERT_TRUE(m_frame->IsCommandEnabled(32803));

    // Showing the frame and RefreshView may have built layouts already, so only the difference
    // from here counts.
    int before = layoutsMade;
    wxTEST_DIALOG(gui_test::SendMenuCommand(*m_frame, wxId), ExpectSourceDialog());
    gui_test::RunPendingEvents();
    EXPECT_EQ(layoutsMade, before + 1) << "rebuilt after a cancelled choice";
    EXPECT_FALSE(m_facade.IsChanged());

    before = layoutsMade;
    // The expected dialogs are listed in the order they open: the chooser answers with from.opr,
    // then the copy dialog is driven by its hook.
    wxTEST_DIALOG(gui_test::SendMenuCommand(*m_frame, wxId),
                  wxExpectModal<wxFileDialog>(wxString(Path("from.opr"))), CopyFirstSeatingSet());
    EXPECT_TRUE(m_facade.IsChanged());
    // A lower bound only, unlike the exact count after the cancelled choice.
    EXPECT_GE(layoutsMade, before + 1);
    const std::string diff = DiffAfterCopy();
    // The same two channel values as in the dialog's own copy test.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 2) << diff;
    gui_test::RepaintAndWait(*m_frame);
    gui_test::SaveScreenshot(*m_frame, "ProgrammeCopy-copied");
}

} // namespace programme_copy_dlg_test
