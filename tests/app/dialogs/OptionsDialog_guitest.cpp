// The options dialog through its own controls, and the frame's Options command.
#include "dialogs/OptionsDialog.h"

#include "base/VeskUserPrefs.h"
#include "frame/GUIManager.h"
#include "frame/GUIMode.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_UiModes.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace options_dialog_test {
namespace {

// Position starts at -1 and is cast to an unsigned index, so if no current mode is reported, at()
// throws instead of reading a wrong entry. The mode comes from KI_UiModes and not from the
// preferences, which lets the tests compare the two.
eUIMODE CurrentMode() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    EXPECT_TRUE(KI_UiModes::GetUiModes(modes, position));
    return modes.at(static_cast<std::size_t>(position)).mode;
}

// SetSelection sends no event in wxWidgets, so the choice event a user's pick would cause is built
// by hand. ProcessWindowEvent runs the handlers before it returns, so callers can check the
// effects at once.
void ChooseEntry(wxChoice& list, int index) {
    list.SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, list.GetId());
    event.SetEventObject(&list);
    event.SetInt(index);
    list.ProcessWindowEvent(event);
}

// Answers the options dialog when the window runs it: the test drives it.
class DriveOptions : public wxExpectModalBase<OptionsDialog, DriveOptions> {
public:
    // The button is a window id that must exist in the dialog. Without a choose function the
    // dialog is answered as it opened.
    explicit DriveOptions(int button, std::function<void(OptionsDialog&)> choose = {})
        : m_button(button), m_choose(std::move(choose)) {}

protected:
    // The choices are made before the button is pressed, so an OK already finds them in the
    // controls. The result handed back is the dialog's own return code, not a fixed one, so the
    // frame acts on what the dialog decided.
    int OnInvoked(OptionsDialog* dialog) const override {
        if (m_choose) {
            m_choose(*dialog);
        }
        gui_test::SendButtonClick(*dialog->FindWindow(m_button));
        return dialog->GetReturnCode();
    }
    wxString GetDefaultDescription() const override { return "the options dialog"; }

private:
    int m_button;
    std::function<void(OptionsDialog&)> m_choose;
};

// The preferences the dialog changes are put back after each test.
class OptionsDialogTest : public testing::Test {
protected:
    // The preferences are saved before the current mode is written over the stored one. From then
    // on both agree, which the checks after Cancel rely on.
    void SetUp() override {
        m_saved = prefs;
        m_mode = CurrentMode();
        prefs.userModeCurrent = static_cast<std::uint32_t>(m_mode);
    }
    // The dialog goes first, as it was given a reference to these preferences. In tests that never
    // call Open, m_dialog is still null here.
    void TearDown() override {
        gui_test::DeleteTestWindow(m_dialog);
        KI_UiModes::SetUiMode(m_mode);
        prefs.comPortCurrent = m_saved.comPortCurrent;
        prefs.userModeCurrent = m_saved.userModeCurrent;
        prefs.languageName = m_saved.languageName;
        prefs.performPowerCycle = m_saved.performPowerCycle;
        prefs.includeTPNStrings = m_saved.includeTPNStrings;
    }
    // The dialog is shown without a modal loop, so the test goes on while it is open. It lives
    // until TearDown, which is why its return code and lists can still be read after OK or Cancel.
    // Call it once per test: m_dialog holds a single window.
    OptionsDialog& Open() {
        m_dialog = new OptionsDialog(nullptr, facade, prefs);
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }

    // Holds just the preferences that these tests change. Another one needs a field here, a line
    // in the assignment and a line in TearDown.
    struct Saved {
        std::string comPortCurrent;
        std::uint32_t userModeCurrent = 0;
        std::string languageName;
        bool performPowerCycle = false;
        std::uint32_t includeTPNStrings = 0;
        Saved& operator=(const VeskUserPrefs& p) {
            comPortCurrent = p.comPortCurrent;
            userModeCurrent = p.userModeCurrent;
            languageName = p.languageName;
            performPowerCycle = p.performPowerCycle;
            includeTPNStrings = p.includeTPNStrings;
            return *this;
        }
    };

    SampleDatabaseScope database;
    KI_OrvProg facade;
    // The instance is shared by the whole process, so a value left changed would reach later
    // tests.
    VeskUserPrefs& prefs = *VeskUserPrefs::Instance();
    Saved m_saved;
    eUIMODE m_mode = eUIMODE{};
    OptionsDialog* m_dialog = nullptr;
};

TEST_F(OptionsDialogTest, AModeAppliesAtOnceAndCancelPutsItBack) {
    OptionsDialog& dialog = Open();
    wxChoice& modes = *dialog.Modes();
    ASSERT_GT(modes.GetCount(), 1u);
    const int current = modes.GetSelection();
    ASSERT_NE(current, wxNOT_FOUND);
    EXPECT_EQ(dialog.PowerCycleBox()->GetValue(), prefs.performPowerCycle);
    EXPECT_EQ(dialog.TPNBox()->GetValue(), prefs.includeTPNStrings != 0);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "OptionsDialog");

    // Picks an entry that is surely another one: from 0 it goes to 1, from 2 it goes to 0.
    ChooseEntry(modes, current == 0 ? 1 : 0);
    EXPECT_NE(CurrentMode(), m_mode);
    EXPECT_EQ(prefs.userModeCurrent, static_cast<std::uint32_t>(CurrentMode()));
    // Esc is Cancel.
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(CurrentMode(), m_mode);
    EXPECT_EQ(prefs.userModeCurrent, static_cast<std::uint32_t>(m_mode));
}

TEST_F(OptionsDialogTest, AStoredPortNoLongerOfferedGivesTheFirstOnOk) {
    // Set before Open, because the dialog selects its port from the stored name when it opens.
    prefs.comPortCurrent = "no such port";
    prefs.includeTPNStrings = 0;
    OptionsDialog& dialog = Open();
    wxChoice& ports = *dialog.Ports();
    ASSERT_GT(ports.GetCount(), 0u) << "the emulator's port is always offered";
    EXPECT_EQ(ports.GetSelection(), 0);
    // SetValue sends no event, so the 1 expected below shows that OK reads the box itself.
    dialog.TPNBox()->SetValue(true);
    gui_test::SendButtonClick(*dialog.FindWindow(wxID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(prefs.comPortCurrent, ports.GetString(0));
    EXPECT_EQ(prefs.includeTPNStrings, 1u);
}

// OK makes the mode object, the menus, bars and view again; Cancel leaves them.
TEST_F(OptionsDialogTest, TheFrameRebuildsItsMenusAfterOkOnly) {
    int modesMade = 0;
    // The counter is captured by reference, so the frame must be deleted before this function
    // ends.
    auto* frame = new GUIManager(facade, [&modesMade] {
        ++modesMade;
        return GUIModeFactory().Create();
    });
    gui_test::ShowAndWait(*frame);
    LogCapture log(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    const int optionsId = *command_ids::WxIdOf(32778);
    ASSERT_EQ(modesMade, 1);
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, optionsId), DriveOptions(wxID_CANCEL));
    EXPECT_EQ(modesMade, 1);
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, optionsId), DriveOptions(wxID_OK));
    EXPECT_EQ(modesMade, 2);
    EXPECT_NE(frame->GetMenuBar(), nullptr);
    const std::vector<std::string> lines = log.CloseToLines();
    // Both runs are logged, the cancelled one too, hence two lines from one rebuild.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.ends_with(" : Tools Options"); }),
        2);
    gui_test::DeleteTestWindow(frame);
}

// The interface texts of the fixture files (German first, with its own File menu). The text
// library is bound once per process and keeps what it read first: a suite of its own.
class OptionsLanguageTest : public OptionsDialogTest {};

TEST_F(OptionsLanguageTest, ALanguageChosenOnOkShowsInTheNextMenu) {
    KS_Librarian& librarian = *CSingleton<KS_Librarian>::Instance();
    std::string textFolder;
    ASSERT_TRUE(librarian.GetDirectory(KVT_FILE_LANGUAGE, textFolder));
    TempFolder data;
    std::filesystem::create_directories(data.Path() / textFolder);
    for (const auto& entry :
         std::filesystem::directory_iterator(KVT_TEST_FIXTURES_DIR "/app/texts")) {
        if (entry.path().extension() == ".xml") {
            // The fixtures are plain XML, so each is enciphered under its own stem: a.xml becomes
            // a.orkv. Both streams close at the end of each pass, so the files are complete before
            // any text is read.
            std::ifstream plain(entry.path(), std::ios::binary);
            const std::string name = entry.path().stem().string() + ".orkv";
            std::ofstream enciphered(data.Path() / textFolder / name, std::ios::binary);
            ASSERT_TRUE(AESBlockEncryptFile(&plain, &enciphered));
        }
    }
    const std::string base = librarian.GetBaseDirectory();
    // The folder and language are set before the old text service is dropped, so one made
    // afterwards finds both.
    librarian.SetBaseDirectory(data.Path().string());
    prefs.languageName = "English";
    LangString::DestroyInstance();

    auto* frame = new GUIManager(facade);
    gui_test::ShowAndWait(*frame);
    // Rules out German at the start, so the same label after OK can only come from the choice.
    EXPECT_NE(frame->GetMenuBar()->GetMenuLabel(0), "&Datei");
    wxTEST_DIALOG(gui_test::SendMenuCommand(*frame, *command_ids::WxIdOf(32778)),
                  DriveOptions(wxID_OK, [](OptionsDialog& dialog) {
                      const int german = dialog.Languages()->FindString("Deutsch", true);
                      // A failed assertion leaves just this lambda; DriveOptions still presses OK
                      // and the test continues.
                      ASSERT_NE(german, wxNOT_FOUND);
                      ChooseEntry(*dialog.Languages(), german);
                  }));
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(prefs.languageName, "Deutsch");
    gui_test::DeleteTestWindow(frame);

    // The temporary folder vanishes when the test ends, so the base folder is put back and the
    // text service that was using it dropped.
    librarian.SetBaseDirectory(base);
    LangString::DestroyInstance();
}

} // namespace
} // namespace options_dialog_test
