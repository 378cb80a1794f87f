// The system builder driven through its own controls on the sample templates, alone and under
// File New of the main window, with screenshots of its three steps.
#include "dialogs/SystemBuilderDialog.h"

#include "dialogs/CopyEverySharedSet.h"
#include "dialogs/ProgrammeCopyDlg.h"

#include "base/VeskUserPrefs.h"
#include "frame/GUIManager.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"
#include "ui/TextFormat.h"
#include "views/LayoutManager.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace system_builder_dialog_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kQvMaster = 0x0800;
const fs::path kTemplates = system_builder::TemplateFolder(KVT_TEST_DATA_DIR);

// Looks expected wording up by id, so the checks compare with the language table and not with a
// spelling copied into the test.
wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

// A type's lines in the history: its name, and its description unless it has none.
wxString Lines(const std::pair<wxString, wxString>& type) {
    // Each part ends its own line, and a missing description leaves no blank one: "40 A" alone
    // gives "40 A\n", and with "Two motors" it gives "40 A\nTwo motors\n".
    return type.first + "\n" + (type.second.empty() ? wxString() : type.second + "\n");
}

// The caption of a module's step.
wxString Caption(const wxString& module) {
    return TextFormat::Texts(Text(172), {module});
}

// Selects a line as a user's click would. SetSelection sends no event in wxWidgets, so the list
// box event is made and processed by hand; without it the dialog would not learn of the choice. A
// line that is not found ends this helper but not the test that called it.
void Choose(SystemBuilderDialog& dialog, const wxString& line) {
    wxListBox& list = *dialog.Choices();
    const int index = list.FindString(line, true);
    ASSERT_NE(index, wxNOT_FOUND) << line;
    list.SetSelection(index);
    wxCommandEvent event(wxEVT_LISTBOX, list.GetId());
    event.SetEventObject(&list);
    event.SetInt(index);
    list.ProcessWindowEvent(event);
}

// Moves the builder on by one press. A press can pass several modules, and on the last page the
// same button finishes the dialog with wxID_OK.
void Next(SystemBuilderDialog& dialog) {
    gui_test::SendButtonClick(*dialog.NextButton());
}

// Answers the builder when the window runs it: the test drives it, and its result is returned.
class DriveBuilder : public wxExpectModalBase<SystemBuilderDialog, DriveBuilder> {
public:
    explicit DriveBuilder(std::function<void(SystemBuilderDialog&)> drive)
        : m_drive(std::move(drive)) {}

protected:
    // Runs in place of the modal loop, and its result is what ShowModal returns to the window. The
    // drive function therefore has to press a button that ends the dialog, so that the return code
    // read afterwards is the one the user's answer would give.
    int OnInvoked(SystemBuilderDialog* dialog) const override {
        m_drive(*dialog);
        return dialog->GetReturnCode();
    }
    wxString GetDefaultDescription() const override { return "the system builder"; }

private:
    std::function<void(SystemBuilderDialog&)> m_drive;
};

// Presses Copy in the programme copy the builder's import runs: every set both programs know.
class PressCopy : public wxExpectModalBase<ProgrammeCopyDlg, PressCopy> {
protected:
    int OnInvoked(ProgrammeCopyDlg* dialog) const override {
        constexpr int kCopyId = 1081;
        gui_test::SendButtonClick(*dialog->FindWindow(kCopyId));
        return dialog->GetReturnCode();
    }
    wxString GetDefaultDescription() const override { return "the programme copy"; }
};

class SystemBuilderDialogTest : public testing::Test {
protected:
    // The import function is what the Import button runs. It returns the path of the program it
    // copied from, or nullopt when the copy did not succeed.
    SystemBuilderDialog& Open(SystemBuilderDialog::ImportSettings import = {}) {
        m_dialog = new SystemBuilderDialog(nullptr, facade, kTemplates, std::move(import));
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }
    void TearDown() override {
        // The dialog works on the facade's program, so it is deleted before that program is reset.
        gui_test::DeleteTestWindow(m_dialog);
        facade.ResetProgram();
    }
    // A saved program to import settings from.
    fs::path SourceProgram() {
        KI_OrvProg writer;
        writer.ResetProgram();
        // These checks are EXPECTs because googletest's ASSERT macros cannot be used in a function
        // that returns a value. The path comes back even when a step fails.
        EXPECT_TRUE(writer.AddModule(kQvMaster, 15));
        const fs::path path = folder.Path() / "source.opr";
        EXPECT_TRUE(writer.Save(path.c_str()));
        return path;
    }
    // The current type of the module on show, as its list offers it.
    std::pair<wxString, wxString> ShownType(const SystemBuilderDialog& dialog) {
        const BuilderListEntry* entry = nullptr;
        const int line = dialog.Choices()->GetSelection();
        if (line != wxNOT_FOUND) {
            const auto position =
                reinterpret_cast<wxUIntPtr>(dialog.Choices()->GetClientData(line));
            entry = &dialog.Entries().at(position);
        }
        return entry ? std::make_pair(entry->name, entry->description)
                     : std::make_pair(wxString(), wxString());
    }

    // Members are built in this order and destroyed in reverse, so the sample database is in place
    // before the facade is made and goes after it.
    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
    // Stays null in a test that never calls Open, such as the one that runs the builder under the
    // main window; TearDown then passes null on.
    SystemBuilderDialog* m_dialog = nullptr;
};

TEST_F(SystemBuilderDialogTest, ATemplateThenEachModulesTypeThenTheLastPage) {
    SystemBuilderDialog& dialog = Open();
    EXPECT_EQ(dialog.GetTitle(), Text(169));
    EXPECT_EQ(dialog.CurrentStep(), SystemBuilderDialog::kSelectTemplate);
    // Sorted by name; User0 of the basic system names text 168.
    const wxArrayString lines = dialog.Choices()->GetStrings();
    std::vector<wxString> names(lines.begin(), lines.end());
    // Sorting a copy leaves the list's own order out of the check. The expected vector is in
    // wxString order, so it also needs text 168 to sort after "QV full system".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"QV fixed types", "QV full system", Text(168)}));
    EXPECT_FALSE(dialog.NextButton()->IsEnabled());
    EXPECT_FALSE(dialog.ImportButton()->IsShown());
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.NextButton());
    Choose(dialog, "QV full system");
    EXPECT_TRUE(dialog.NextButton()->IsEnabled());
    EXPECT_EQ(dialog.Description()->GetValue(),
              "QV PKE master, power module, seating module and ZEMA add-on");
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "SystemBuilderDialog-1-templates");

    // The expected history grows beside the dialog's: first heading 186 with the template's name
    // and description, then a blank line and a block for each module. A module's block is added
    // here after its type has been checked on show, because the dialog enters a type when Next
    // leaves it, not when it appears.
    wxString history = Text(186) + "\nQV full system\n" +
                       "QV PKE master, power module, seating module and ZEMA add-on\n";
    Next(dialog);
    ASSERT_EQ(dialog.CurrentStep(), SystemBuilderDialog::kModuleTypes);
    EXPECT_TRUE(facade.HasProgLoaded());
    EXPECT_EQ(dialog.GetTitle(), Caption("QV PKE Master"));
    EXPECT_EQ(dialog.Instructions()->GetLabel(), Text(181));
    EXPECT_GT(dialog.Choices()->GetCount(), 1u);
    const auto master = ShownType(dialog);
    EXPECT_FALSE(master.first.empty()) << "the current type is selected";
    EXPECT_EQ(dialog.History()->GetValue(), history);
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "SystemBuilderDialog-2-types");
    history += "\nQV PKE Master\n" + Lines(master);

    Next(dialog);
    EXPECT_EQ(dialog.GetTitle(), Caption("QV2 Power Module"));
    // Another type than the template's.
    const auto templateType = ShownType(dialog);
    const wxString other =
        dialog.Choices()->GetString(dialog.Choices()->GetString(0) == templateType.first ? 1 : 0);
    Choose(dialog, other);
    const auto power = ShownType(dialog);
    history += "\nQV2 Power Module\n" + Lines(power);
    // This one press passes two modules: it applies the power module's new type, then runs on over
    // the seating module and stops at the add-on.
    Next(dialog);
    // The seating module takes the master's type: no record, it passes by itself.
    history += "\nQV Seating Module\n" + Text(184) + "\n" + Text(185) + "\n";
    EXPECT_EQ(dialog.GetTitle(), Caption("ZEMA Add-On"));
    const auto zema = ShownType(dialog);
    history += "\nZEMA Add-On\n" + Lines(zema);
    Next(dialog);

    ASSERT_EQ(dialog.CurrentStep(), SystemBuilderDialog::kFinished);
    EXPECT_EQ(dialog.History()->GetValue().ToStdString(), history.ToStdString());
    EXPECT_FALSE(dialog.Choices()->IsShown());
    EXPECT_FALSE(dialog.Description()->IsShown());
    EXPECT_TRUE(dialog.History()->IsShown());
    EXPECT_TRUE(dialog.ImportButton()->IsShown());
    EXPECT_EQ(dialog.NextButton()->GetLabel(), Text(53));
    EXPECT_EQ(dialog.Instructions()->GetLabel(), Text(187));
    // The history fills what the choices left.
    EXPECT_GT(dialog.History()->GetSize().x, dialog.GetClientSize().x * 3 / 4);
    EXPECT_FALSE(facade.IsChanged()) << "the change marks are cleared on the last page";
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "SystemBuilderDialog-3-finished");

    // The converted type is in the program.
    std::vector<ConversionInfoStruct> infos;
    // The records are read from the facade and not from the dialog, so this proves that the
    // conversion reached the program and not just the history.
    facade.GetTypeConversionInfo(infos);
    const auto record = std::find_if(infos.begin(), infos.end(), [](const auto& info) {
        return info.moduleName == "QV2 Power Module";
    });
    ASSERT_NE(record, infos.end());
    EXPECT_EQ(wxString(record->currentName), other);

    // On the last page Next is the finishing button. The program stays loaded after it, whereas
    // Cancel on the same page drops it.
    Next(dialog);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(facade.HasProgLoaded());
}

// Modules with a single type need no choice, so the first Next opens the template and runs through
// to the last page. The newlines around each name make the check match a whole line of the
// history.
TEST_F(SystemBuilderDialogTest, ModulesOfOneTypeEachPassByThemselvesAfterOneNext) {
    SystemBuilderDialog& dialog = Open();
    Choose(dialog, "QV fixed types");
    Next(dialog);
    EXPECT_EQ(dialog.CurrentStep(), SystemBuilderDialog::kFinished);
    const wxString history = dialog.History()->GetValue();
    EXPECT_TRUE(history.Contains("\nQV PKE Master\n")) << history;
    EXPECT_TRUE(history.Contains("\nQV2 Power Module\n")) << history;
    EXPECT_TRUE(facade.HasProgLoaded());
}

TEST_F(SystemBuilderDialogTest, CancelAfterAnImportLeavesNoProgram) {
    const fs::path source = SourceProgram();
    int imports = 0;
    // The function holds the test's locals by reference, so Import may be pressed only while this
    // test body runs. The count proves that one click runs it once.
    SystemBuilderDialog& dialog = Open([&](wxWindow&) -> std::optional<std::string> {
        ++imports;
        if (!settings_import::CopyEverySharedSet(facade, source.string())) {
            return std::nullopt;
        }
        return source.string();
    });
    Choose(dialog, "QV fixed types");
    Next(dialog);
    ASSERT_EQ(dialog.CurrentStep(), SystemBuilderDialog::kFinished);
    gui_test::SendButtonClick(*dialog.ImportButton());
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(dialog.History()->GetValue().EndsWith(Text(188) + "\n" + source.string() + "\n"))
        << dialog.History()->GetValue();
    // Esc is Cancel.
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    EXPECT_FALSE(dialog.IsShown());
    // The template was opened and the import had succeeded, yet Cancel still drops the whole
    // program, even from the last page.
    EXPECT_FALSE(facade.HasProgLoaded());
}

TEST_F(SystemBuilderDialogTest, FileNewKeepsTheBuiltProgramAsUntitledOrDropsItOnCancel) {
    VeskUserPrefs& prefs = *VeskUserPrefs::Instance();
    const std::string sharedData = prefs.sharedDataDirectory;
    // The preferences are a singleton that outlives the test, so the directory found is kept and
    // put back at the end. The window is given no template folder as Open gives one; it has to
    // reach the samples through this setting.
    prefs.sharedDataDirectory = KVT_TEST_DATA_DIR;
    auto* frame = new GUIManager(facade);
    gui_test::ShowAndWait(*frame);
    // Menu events carry the wxWidgets id, while IsCommandEnabled takes the program's own command
    // id, so 57600 is mapped for the one and passed as it is to the other.
    const int newId = *command_ids::WxIdOf(57600);
    EXPECT_TRUE(frame->IsCommandEnabled(57600));

    // Two presses are enough: the first runs from the template to the last page, as each module
    // has one type, and the second finishes the builder.
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, newId),
                  DriveBuilder([](SystemBuilderDialog& dialog) {
                      Choose(dialog, "QV fixed types");
                      Next(dialog);
                      Next(dialog);
                  }));
    EXPECT_TRUE(facade.HasProgLoaded());
    EXPECT_EQ(frame->Document().title, Text(61));
    EXPECT_EQ(frame->Document().kind, eDocProgram);
    EXPECT_TRUE(frame->Document().path.empty());
    ASSERT_NE(frame->CurrentLayout(), nullptr);
    EXPECT_FALSE(frame->CurrentLayout()->TableExpandedStates().empty())
        << "the view shows the program";

    const fs::path source = SourceProgram();
    // The dialogs are expected in the order they open. Import, pressed while the builder is being
    // driven, brings up the file dialog, which is answered with the source path, and then the
    // programme copy, where PressCopy presses Copy. Cancel comes after both have returned.
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, newId),
                  DriveBuilder([](SystemBuilderDialog& dialog) {
                      Choose(dialog, "QV fixed types");
                      Next(dialog);
                      gui_test::SendButtonClick(*dialog.ImportButton());
                      gui_test::SendButtonClick(*dialog.FindWindow(wxID_CANCEL));
                  }),
                  wxExpectModal<wxFileDialog>(wxString(source.string())), PressCopy());
    // The program kept by the first File New is not put back: after Cancel the window has no
    // document, no title and an empty view.
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_EQ(frame->Document().kind, eDocNone);
    EXPECT_TRUE(frame->Document().title.empty());
    EXPECT_TRUE(frame->CurrentLayout()->TableExpandedStates().empty());

    gui_test::DeleteTestWindow(frame);
    prefs.sharedDataDirectory = sharedData;
}

} // namespace
} // namespace system_builder_dialog_test
