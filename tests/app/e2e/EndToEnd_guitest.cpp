// The technician's main road through the real windows, in a demonstration profile made by
// scripts/demo-profile, against the controller simulator on the emulator's port "SIM": the
// program's own start-up, a read, a value found and changed in its cell, a write, and what
// kvt-prog and the simulator then find on the system; then the program saved, opened again and
// printed to a PDF. Each stage is a screenshot <build>/screens/e2e-*.png.
#include "frame/App.h"

#include "base/VeskUserPrefs.h"
#include "dialogs/DialogControls.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SplashDialog.h"
#include "frame/GUIManager.h"
#include "frame/VeskStatusBar.h"
#include "ui/CommandIds.h"
#include "ui/LangString.h"
#include "ui/Tone.h"
#include "views/InfoPane.h"
#include "views/PdfReportDevice.h"
#include "views/ReportGenerator.h"
#include "views/Surface.h"
#include "views/Table.h"
#include "views/TableLayout.h"
#include "views/TableWindow.h"
#include "views/ViewableElement.h"

#include "Simulator.h"
#include "facade/KI_OrvProg.h"
#include "program/methods/KP_PRNSource.h"
#include "services/KS_Log.h"
#include "services/KS_Security.h"
#include "services/files/KS_FileCipher.h"
#include "support/GuiTest.h"
#include "support/KvtProg.h"
#include "support/LogCapture.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindow.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace end_to_end_test {

namespace fs = std::filesystem;
using gui_test::KvtProg;
using gui_test::LinesOf;
using gui_test::Quoted;

constexpr std::uint32_t kTextWriteAndCycleSuccess = 196;
constexpr std::uint32_t kTextConnected = 106;

using gui_test::AnswerConditions;
using gui_test::MainWindow;
using gui_test::TheApp;

wxString Text(std::uint32_t id) {
    wxString text;
    LangString::Instance()->Get(id, text);
    return text;
}

// The words of the profile's text files, or the built-in fallback, marked "_", without them.
bool IsTheProgramsWordOrItsFallback(const wxString& shown, const wxString& words) {
    return shown == words || shown == "_" + words;
}

// What the command prints on its standard output; its exit status must be 0.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << output;
    return output;
}

// Types the name into the find dialog as a user would pick it, and presses OK.
class FindName : public wxExpectModalBase<FindParamDlg, FindName> {
public:
    explicit FindName(wxString name) : m_name(std::move(name)) {}

protected:
    int OnInvoked(FindParamDlg* dialog) const override {
        EXPECT_NE(dialog->NameBox()->FindString(m_name, true), wxNOT_FOUND) << m_name;
        dialog->NameBox()->ChangeValue(m_name);
        // The expectation answers the dialog without showing it: shown for its picture only.
        gui_test::ShowAndWait(*dialog);
        gui_test::SaveScreenshot(*dialog, "e2e-4-find");
        dialog->Hide();
        dialog->TransferDataFromWindow();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the find dialog"; }

private:
    wxString m_name;
};

// The master's sleep timer: a value parameter with a cell of its own beside its name.
const std::string kChosenItem = "0x8017";
const std::string kNewValue = "35";
// The PRN the walk's write stamps: drawn from a fixed source (a draw is half the PRN).
constexpr std::uint16_t kWritePrn = 0xA5A4;

// A value cell of the module as kvt-prog shows it: its name and value.
struct ShownValue {
    std::string name;
    std::string value;
};

std::optional<ShownValue> ShownCell(const std::string& listing, const std::string& module,
                                    const std::string& item) {
    bool inModule = false;
    const std::regex cellLine("  [0-9]+\\.[0-9]+ " + item + " \"([^\"]+)\" \"([^\"]*)\" .*");
    for (const std::string& line : LinesOf(listing)) {
        if (line.rfind("header ", 0) == 0) {
            inModule = line.rfind("header " + module + " ", 0) == 0;
        }
        std::smatch match;
        if (inModule && std::regex_match(line, match, cellLine)) {
            return ShownValue{match[1], match[2]};
        }
    }
    return std::nullopt;
}

// Whether a sub-block written again differs from what it held in more than the write's stamp:
// the PRN every written block of a changed module carries (two bytes, found where the new frame
// holds them) and the frame's checksum (two neighbouring bytes).
bool DiffersBeyondTheStamp(const std::vector<std::uint8_t>& before,
                           const std::vector<std::uint8_t>& after, std::uint16_t prn) {
    if (before.size() != after.size()) {
        return true;
    }
    std::vector<std::size_t> differing;
    for (std::size_t at = 0; at < after.size(); ++at) {
        const bool inPrn =
            (at + 1 < after.size() && after[at] == prn >> 8 && after[at + 1] == (prn & 0xFF)) ||
            (at > 0 && after[at - 1] == prn >> 8 && after[at] == (prn & 0xFF));
        if (before[at] != after[at] && !inPrn) {
            differing.push_back(at);
        }
    }
    return !differing.empty() && differing.back() - differing.front() > 1;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        const std::string made =
            Output(Quoted(fs::path(KVT_TEST_SOURCE_DIR) / "scripts/demo-profile") + " " +
                   Quoted(KVT_TEST_BUILD_DIR) + " " + Quoted(m_profile.Path()));
        ASSERT_EQ(made, "") << "the preparation prints nothing but errors";
        // The window tests' own preferences and texts are saved where they belong, then the
        // program's are read from the profile as at its start.
        LeaveForFolders(m_profile.Path() / "config", m_profile.Path() / "data");
        m_previousTone = SetTonePlayer([](unsigned int, unsigned int) {});
        ProgressDialog::RunModelessForTests(true);

        kvt_sim::SimOptions options;
        options.mdbFolder = MdbFolder();
        // Short power cycles, so that the write's power cycle passes quickly.
        options.knobs.powerOffTimeMs = 300;
        m_sim = std::make_unique<kvt_sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Load(error)) << error;
        ASSERT_TRUE(m_sim->StartSocket(m_socket, error)) << error;
    }
    void TearDown() override {
        CloseProgram();
        ProgressDialog::SetShownHook({});
        ProgressDialog::RunModelessForTests(false);
        SetTonePlayer(std::move(m_previousTone));
        if (m_sim) {
            m_sim->Stop();
        }
        LeaveForFolders(m_configBefore, m_dataBefore);
        ::unlink(m_socket.c_str());
    }

    // Saves the preferences and drops the texts, then reads both again from the folders, as a
    // new start of the program there would.
    void LeaveForFolders(const fs::path& config, const fs::path& data) {
        VeskUserPrefs::DestroyInstance();
        LangString::DestroyInstance();
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        VeskUserPrefs::Instance();
    }

    fs::path DataFolder() const { return m_profile.Path() / "data/Korvalt/Orvane 6"; }
    fs::path MdbFolder() const { return DataFolder() / "MDB"; }

    // The program's start-up with the conditions answered Yes, and its window.
    GUIManager& StartProgram(const std::vector<std::string>& words) {
        bool started = false;
        wxTEST_DIALOG(started = TheApp().StartUp(words), AnswerConditions(wxID_OK));
        EXPECT_TRUE(started);
        GUIManager* frame = MainWindow();
        EXPECT_NE(frame, nullptr);
        gui_test::ShowAndWait(*frame);
        return *frame;
    }
    // What exit does, and the program read forgotten.
    static void CloseProgram() {
        gui_test::CloseProgram();
        if (KI_OrvProg* facade = TheApp().Facade()) {
            facade->ResetProgram();
        }
    }

    static void Screenshot(GUIManager& frame, const std::string& name) {
        gui_test::RepaintAndWait(frame);
        gui_test::SaveScreenshot(frame, name);
    }

    // Presses the key with its modifiers in the window, as a user does; the window's
    // accelerators take it wherever the focus is inside.
    static void PressKey(GUIManager& frame, int key, int modifiers) {
        ASSERT_TRUE(gui_test::WaitForFocus(*frame.ProgramView()));
        wxUIActionSimulator keyboard;
        keyboard.Char(key, modifiers);
    }

    // Ctrl+F, the name given to the find dialog; waits until the parameter's row is selected.
    static void FindByName(GUIManager& frame, TableLayout& layout, const wxString& name) {
        const auto found = [&] {
            const Table* table = layout.ActiveTable();
            return table != nullptr && table->Grid()->SelectedRow() >= 0 &&
                   table->CellAt(table->Grid()->SelectedRow(), 0)->GetText() == name;
        };
        wxTEST_DIALOG(PressKey(frame, 'f', wxMOD_CONTROL);
                      EXPECT_TRUE(gui_test::WaitFor(found)), FindName(name));
    }

    // The GUI log's messages so far, without their tick counts; the log ends here.
    std::vector<std::string> GuiLogTexts() const {
        CSingleton<KS_GUILog>::Instance()->CloseLogFile();
        std::string plain;
        EXPECT_TRUE(KS_FileCipher::DecipherFile((DataFolder() / "Logs/GUI.xml").string(), plain));
        std::vector<std::string> texts;
        for (const std::string& line : LogCapture::MessageLines(plain)) {
            const std::size_t separator = line.find(" : ");
            texts.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
        }
        return texts;
    }

    // kvt-prog's read of the simulated system into the file, over the profile's data folder.
    void ReadWithKvtProg(const fs::path& file) {
        const std::string read =
            KvtProg(DataFolder().string(), "read --port SIM " + Quoted(file) + " 2>&1");
        ASSERT_NE(read.find("saved "), std::string::npos) << read;
    }

    // The simulator's memory, block by block: each block's sub-blocks under its module and
    // number.
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> HeldBlocks() {
        std::map<std::string, std::vector<std::vector<std::uint8_t>>> blocks;
        const std::regex blockLine("block (0x[0-9A-F]+) .*");
        for (const char* module : {"800", "100", "A00", "A000"}) {
            for (const std::string& line : LinesOf(SimCommand(std::string("dump ") + module))) {
                std::smatch match;
                if (std::regex_match(line, match, blockLine)) {
                    const std::string block = match[1];
                    blocks[std::string(module) + " " + block] =
                        SubBlockBytes(SimCommand(std::string("dump ") + module + " " + block));
                }
            }
        }
        EXPECT_GT(blocks.size(), 4U);
        return blocks;
    }
    // The bytes of each sub-block of a block's dump.
    static std::vector<std::vector<std::uint8_t>> SubBlockBytes(const std::string& dump) {
        std::vector<std::vector<std::uint8_t>> subBlocks;
        for (const std::string& line : LinesOf(dump)) {
            if (line.rfind("block ", 0) == 0) {
                subBlocks.emplace_back();
                continue;
            }
            std::istringstream digits(line);
            unsigned value = 0;
            while (!subBlocks.empty() && digits >> std::hex >> value) {
                subBlocks.back().push_back(static_cast<std::uint8_t>(value));
            }
        }
        return subBlocks;
    }
    std::string SimCommand(const std::string& line) {
        bool quit = false;
        return m_sim->Command(line, quit);
    }

    TempFolder m_profile;
    const fs::path m_configBefore = std::getenv("XDG_CONFIG_HOME");
    const fs::path m_dataBefore = std::getenv("XDG_DATA_HOME");
    // A socket path must be short: not in the test's folder.
    const std::string m_socket =
        testing::TempDir() + "kvt-e2e-" + std::to_string(::getpid()) + ".sock";
    ScopedEnvironment m_emulator{"ORVANE_EMULATOR_SOCKET", m_socket};
    KP_FixedPRNSource m_prnDraws{{kWritePrn / 2}};
    KP_PRNSourceScope m_fixedPrn{m_prnDraws};
    std::unique_ptr<kvt_sim::Simulator> m_sim;
    TonePlayer m_previousTone;
};

TEST_F(EndToEnd, ReadFindEditWriteThenSaveOpenAndPrint) {
    // The same file name in two folders: the program lines of both files read alike.
    fs::create_directories(m_profile.Path() / "before");
    fs::create_directories(m_profile.Path() / "after");
    const fs::path before = m_profile.Path() / "before/system.opr";
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(before));
    // Written back unchanged, so that the memory before the walk is laid out as the program
    // writes it (the simulator starts from the module database's defaults); power-cycled as the
    // program's own write leaves the system.
    const std::string written = KvtProg(DataFolder().string(), "write --power-cycle --port SIM " +
                                                                   Quoted(before) + " 2>&1");
    ASSERT_NE(written.find("wrote "), std::string::npos) << written;
    const std::string listing = KvtProg(DataFolder().string(), "show " + Quoted(before));
    const std::optional<ShownValue> chosen = ShownCell(listing, "0x0800", kChosenItem);
    ASSERT_TRUE(chosen) << listing;
    ASSERT_NE(chosen->value, kNewValue);
    const auto blocksBefore = HeldBlocks();

    // Start-up, in the profile's mode and on its port.
    GUIManager& frame = StartProgram({"Orvane6"});
    EXPECT_EQ(VeskUserPrefs::Instance()->comPortCurrent, "SIM");
    EXPECT_TRUE(gui_test::WaitFor([&] {
        return frame.CommsStatusBar()->ShownIconId() == VeskStatusBar::kIconConnected &&
               frame.InformationPane()->Page().Contains(Text(kTextConnected));
    })) << frame.InformationPane()->Page();
    EXPECT_TRUE(IsTheProgramsWordOrItsFallback(Text(kTextConnected), "Controller connected"))
        << Text(kTextConnected);
    Screenshot(frame, "e2e-1-connected");

    // Ctrl+R: the progress dialog, then the read's success and the program in the view.
    bool progressShown = false;
    ProgressDialog::SetShownHook([&](ProgressDialog& dialog) {
        if (!progressShown) {
            progressShown = true;
            gui_test::RepaintAndWait(dialog);
            gui_test::SaveScreenshot(dialog, "e2e-2-read-progress");
        }
    });
    PressKey(frame, 'r', wxMOD_CONTROL);
    ASSERT_TRUE(gui_test::WaitFor([&] {
        return frame.Document().kind == eDocProgram && TheApp().Facade()->HasProgLoaded();
    }));
    EXPECT_TRUE(progressShown);
    // The read's success stays in the information pane over the rebuilt view.
    EXPECT_TRUE(frame.InformationPane()->Page().Contains("Read success"))
        << frame.InformationPane()->Page();
    Screenshot(frame, "e2e-3-read");

    // The parameter found by its name, its new value typed into its cell, Enter.
    auto* layout = dynamic_cast<TableLayout*>(frame.CurrentLayout());
    ASSERT_NE(layout, nullptr);
    ASSERT_NO_FATAL_FAILURE(FindByName(frame, *layout, chosen->name));
    ASSERT_NE(layout->ActiveTable(), nullptr);
    Table& table = *layout->ActiveTable();
    const int row = table.Grid()->SelectedRow();
    ViewableElement* cell = table.CellAt(row, 1);
    ASSERT_EQ(table.CurrentCell(), cell);
    ASSERT_EQ(cell->GetText(), chosen->value);
    // The first digit opens the cell's box with it; the box takes the focus, and the rest is
    // typed there.
    {
        wxKeyEvent typed(wxEVT_CHAR);
        typed.m_keyCode = kNewValue.front();
        typed.m_uniChar = static_cast<wxChar>(kNewValue.front());
        typed.SetEventObject(table.Grid());
        table.Grid()->GetEventHandler()->ProcessEvent(typed);
    }
    wxWindow* box = cell->GetEditor();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == box; }));
    wxUIActionSimulator keyboard;
    for (const char digit : kNewValue.substr(1)) {
        keyboard.Char(digit);
    }
    keyboard.Char(WXK_RETURN);
    ASSERT_TRUE(gui_test::WaitFor([&] { return cell->GetText() == kNewValue; })) << cell->GetText();
    EXPECT_EQ(cell->GetEditor(), nullptr);
    Screenshot(frame, "e2e-5-edited");

    // Ctrl+W: the write's success.
    PressKey(frame, 'w', wxMOD_CONTROL);
    // The profile keeps the power cycle after a write, which the QV master takes.
    EXPECT_TRUE(gui_test::WaitFor([&] {
        return frame.InformationPane()->Page().Contains(Text(kTextWriteAndCycleSuccess));
    })) << frame.InformationPane()->Page();
    Screenshot(frame, "e2e-6-written");

    // Saved under a name of the user's.
    fs::create_directories(m_profile.Path() / "saved");
    const fs::path saved = m_profile.Path() / "saved/system.opr";
    wxTEST_DIALOG(gui_test::SendMenuCommand(frame, *command_ids::WxIdOf(32772)),
                  wxExpectModal<wxFileDialog>(wxString(saved.string())));
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(frame.Document().path, saved.string());
    // The program's own record of the road: each command and its success, in order.
    const std::vector<std::string> logged = GuiLogTexts();
    auto next = logged.begin();
    for (const char* step :
         {"Read from controller", "Read OK", "Write to controller", "Write and power cycle OK"}) {
        next = std::find(next, logged.end(), step);
        ASSERT_NE(next, logged.end()) << "no \"" << step << "\" in order";
    }
    CloseProgram();

    // What the system holds now: that item, and nothing else, changed.
    const fs::path after = m_profile.Path() / "after/system.opr";
    ASSERT_NO_FATAL_FAILURE(ReadWithKvtProg(after));
    const std::string diff =
        KvtProg(DataFolder().string(), "diff " + Quoted(before) + " " + Quoted(after));
    const std::vector<std::string> changes = LinesOf(diff);
    ASSERT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::string& line) { return line.rfind("~ ", 0) == 0; }),
              1)
        << diff;
    EXPECT_EQ(changes.size(), 1U) << diff;
    EXPECT_EQ(diff.rfind("~ 0x0800 " + kChosenItem + " ", 0), 0U) << diff;
    EXPECT_NE(
        diff.find("\"" + chosen->name + "\" \"" + chosen->value + "\" -> \"" + kNewValue + "\""),
        std::string::npos)
        << diff;
    // The simulator's memory: outside the master nothing changed, and of the master's blocks
    // only the one holding the value differs in more than the write's stamp.
    const auto blocksAfter = HeldBlocks();
    ASSERT_EQ(blocksAfter.size(), blocksBefore.size());
    std::vector<std::string> changedBlocks;
    std::vector<std::string> changedBeyondTheStamp;
    for (const auto& [block, subBlocks] : blocksAfter) {
        const auto& held = blocksBefore.at(block);
        if (held == subBlocks) {
            continue;
        }
        changedBlocks.push_back(block);
        ASSERT_EQ(held.size(), subBlocks.size()) << block;
        for (std::size_t sub = 0; sub < held.size(); ++sub) {
            if (DiffersBeyondTheStamp(held[sub], subBlocks[sub], kWritePrn)) {
                changedBeyondTheStamp.push_back(block);
                break;
            }
        }
    }
    for (const std::string& block : changedBlocks) {
        EXPECT_EQ(block.rfind("800 ", 0), 0U) << block;
    }
    EXPECT_EQ(changedBeyondTheStamp.size(), 1U) << ::testing::PrintToString(changedBeyondTheStamp);
    // The saved program is what the system holds.
    EXPECT_EQ(KvtProg(DataFolder().string(), "diff " + Quoted(saved) + " " + Quoted(after)), "");

    // Opened again by a new start, and printed.
    GUIManager& again = StartProgram({"Orvane6", saved.string()});
    ASSERT_TRUE(gui_test::WaitFor([&] { return again.Document().path == saved.string(); }));
    ASSERT_TRUE(gui_test::WaitFor([&] { return again.CurrentLayout() != nullptr; }));
    Screenshot(again, "e2e-7-reopened");
    const fs::path pdf = m_profile.Path() / "chair.pdf";
    {
        PdfReportDevice device(
            pdf, wxRealPoint(PdfReportDevice::kA4WidthInches, PdfReportDevice::kA4HeightInches),
            300, "DejaVu Sans Mono");
        ReportGenerator(device, TheApp().Facade(), again.Document().title,
                        ReportGenerator::kProgram)
            .Print();
    }
    const std::string text = Output("pdftotext -layout " + Quoted(pdf) + " -");
    EXPECT_NE(text.find("system.opr"), std::string::npos) << text;
    const fs::path page1 = fs::path(KVT_TEST_SCREENS_DIR) / "e2e-8-printed-page1";
    Output("pdftoppm -r 100 -f 1 -l 1 -png -singlefile " + Quoted(pdf) + " " + Quoted(page1));
    EXPECT_TRUE(fs::exists(page1.string() + ".png"));
}

} // namespace end_to_end_test
