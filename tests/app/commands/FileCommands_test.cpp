// The file commands on the real facade and real files, under a recording stand-in for the window.
#include "commands/FileCommands.h"

#include "RecordingView.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace file_commands_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kQvMaster = 0x0800;

// Takes the expected wording from the error table, so the tests check which error is shown and do
// not depend on how it is phrased.
wxString ErrorText(KP_Errors::eERROR code) {
    return KP_Errors::BuiltInText(code);
}

// Reads in binary mode so that the bytes are compared untranslated. A file that cannot be opened
// gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Members are built in the order declared: the database comes before the facade, and the facade,
// document, view and shared path come before the commands that are constructed from them. Moving
// the commands up would hand them objects not yet built.
class FileCommandsTest : public testing::Test {
protected:
    // A file of the QV master's program, saved as a program or as diagnostics.
    fs::path WriteFile(const fs::path& path, bool diagnostics = false) {
        // A facade of its own does the writing, so the fixture's facade still has nothing loaded
        // afterwards. The checks here are non-fatal because a fatal assertion cannot be used in a
        // function that returns a value.
        KI_OrvProg writer;
        writer.ResetProgram();
        EXPECT_TRUE(writer.AddModule(kQvMaster, 15));
        // Some tests name files in subfolders that do not exist yet, such as "a.b/chair". A folder
        // that is already there is no error.
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(diagnostics ? writer.SaveDiagnostic(path.c_str()) : writer.Save(path.c_str()));
        return path;
    }
    // chair.opr open in the window, with a change not yet saved.
    void OpenChangedProgram() {
        ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "chair.opr")));
        // The prompt asks only about a changed program, so the tests that need the question depend
        // on this edit; the next line confirms that it counted as a change.
        ASSERT_TRUE(facade.SetStdProgDescription("a change"));
        ASSERT_TRUE(facade.IsChanged());
    }
    // The document's fields, to compare before and after.
    std::tuple<std::string, bool, wxString, eDOCKIND> DocumentState() const {
        // Returns copies, so a state taken before a command does not move along with the document.
        return {document.path, document.hasFile, document.title, document.kind};
    }

    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
    DocumentInfo document{facade};
    RecordingView view;
    // The commands write the folder last used back into this string, so tests read it after a
    // command as well as before. The initial value only has to be recognisable when a dialog is
    // given it.
    std::string sharedFilesPath = "/the/shared/files";
    FileCommands files{facade, document, view, sharedFilesPath};
};

TEST(FileKinds, TheKindIsTheExactTextAfterTheFileNamesLastDot) {
    const std::vector<std::pair<const char*, eDOCKIND>> cases = {
        {"chair.opr", eDocProgram},
        {"chair.xpr", eDocProgram},
        {"chair.odg", eDocDiagnostics},
        {"x.o4tq", eDocDiagnostics},
        {"chair.ODG", eDocNone},
        {"chair.Opr", eDocNone},
        {"a.b/chair", eDocNone},
        {"chair", eDocNone},
        {"old.odg.opr", eDocProgram},
        {"chair.", eDocNone},
        // Without a dot the whole name is the extension.
        {"opr", eDocProgram},
        {"/some/folder/odg", eDocDiagnostics},
    };
    // Case matters, so "chair.ODG" has no kind. Only the last dot of the file name counts:
    // "old.odg.opr" is a program, and the dot in the folder of "a.b/chair" is ignored.
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(FileCommands::KindFromName(name), kind) << name;
    }
}

TEST(FileKinds, TheFixedExtensionIsTheKindsOnAnAbsolutePath) {
    // A relative path is completed from the current folder, so the last expectation is built from
    // it.
    const fs::path here = fs::current_path();
    EXPECT_EQ(FileCommands::FixedExtension("/f/x.o4tq", eDocDiagnostics), "/f/x.odg");
    EXPECT_EQ(FileCommands::FixedExtension("/f/x.xpr", eDocProgram), "/f/x.opr");
    // A document without a kind is treated as a program and gets .opr.
    EXPECT_EQ(FileCommands::FixedExtension("/f/x.xpr", eDocNone), "/f/x.opr");
    // With no extension to replace, one is appended; the dot in the folder name stays untouched.
    EXPECT_EQ(FileCommands::FixedExtension("/a.b/chair", eDocProgram), "/a.b/chair.opr");
    EXPECT_EQ(FileCommands::FixedExtension("rel/x.odg", eDocDiagnostics), here / "rel/x.odg");
}

TEST(FileKinds, TheCommandLineNamesItsFirstWordThatIsNoOption) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(FileCommands::FileNamedOnCommandLine({}), std::nullopt);
    EXPECT_EQ(FileCommands::FileNamedOnCommandLine(Words{"--verbose"}), std::nullopt);
    // "-p" is skipped as an option, but the word after it is taken as a file, not as the option's
    // value. The space in the path survives, and the later "x.odg" is ignored.
    EXPECT_EQ(FileCommands::FileNamedOnCommandLine(Words{"-p", "/home/a b/chair.opr", "x.odg"}),
              "/home/a b/chair.opr");
}

TEST_F(FileCommandsTest, OpensByTheNamesKindAndRecordsANamelessKindAsAProgram) {
    struct Case {
        fs::path file;
        bool savedAsDiagnostics;
        eDOCKIND recorded;
    };
    // "chair.ODG" and "a.b/chair" have no kind by name. They are written as programs, open as
    // programs and are recorded as such, so the document does not keep eDocNone.
    const std::vector<Case> cases = {
        {folder.Path() / "chair.ODG", false, eDocProgram},
        {folder.Path() / "a.b" / "chair", false, eDocProgram},
        {folder.Path() / "chair.xpr", false, eDocProgram},
        {folder.Path() / "x.o4tq", true, eDocDiagnostics},
    };
    for (const Case& c : cases) {
        WriteFile(c.file, c.savedAsDiagnostics);
        // Starts each row with a new document, so that a field left over from the previous row
        // cannot satisfy the checks.
        document = DocumentInfo(facade);
        ASSERT_TRUE(files.OpenDocument(c.file)) << c.file;
        EXPECT_EQ(document.kind, c.recorded) << c.file;
        EXPECT_EQ(document.title, TitleOf(c.file)) << c.file;
        EXPECT_EQ(document.path, c.file.string());
        EXPECT_TRUE(document.hasFile);
        EXPECT_TRUE(facade.HasProgLoaded());
    }
}

TEST_F(FileCommandsTest, SavingADiagnosticsFileOfTheOtherNameWritesTheOdgBesideIt) {
    const fs::path o4tq = WriteFile(folder.Path() / "x.o4tq", true);
    // Kept to show at the end that saving beside the original did not touch it.
    const std::string before = ReadText(o4tq);
    ASSERT_TRUE(files.OpenDocument(o4tq));
    EXPECT_EQ(document.title, "x.o4tq");
    // The document has a file, so no dialog is needed. Its kind gives the extension, x.o4tq turns
    // into x.odg, and the path and title follow to the new file.
    files.Save();
    EXPECT_EQ(document.path, (folder.Path() / "x.odg").string());
    EXPECT_EQ(document.title, "x.odg");
    EXPECT_EQ(document.kind, eDocDiagnostics);
    EXPECT_TRUE(fs::exists(folder.Path() / "x.odg"));
    EXPECT_EQ(ReadText(o4tq), before);
    // A second facade reads the result back, so the check rests on the file and not on what is
    // still in memory.
    KI_OrvProg reader;
    EXPECT_TRUE(reader.OpenDiagnostic((folder.Path() / "x.odg").c_str()));
    EXPECT_TRUE(view.saveDialogs.empty());
    EXPECT_EQ(view.redraws, 1);
    // One entry only: a save that goes through Save As would log "File save as" too.
    EXPECT_EQ(view.log, (std::vector<std::string>{"File Save"}));
}

TEST_F(FileCommandsTest, AFileThatCannotBeReadShowsError13AndLeavesTheDocument) {
    // A program is opened first so that there is a document and a loaded program for the failed
    // open to leave alone.
    ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "chair.opr")));
    const auto before = DocumentState();
    const fs::path corrupt = folder.Path() / "corrupt.opr";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened.
    std::ofstream(corrupt) << "no program here\n";

    files.OpenFile(corrupt);
    EXPECT_EQ(view.page, RecordingView::Page::Error);
    EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_OPEN_FILE));
    EXPECT_EQ(DocumentState(), before);
    EXPECT_TRUE(facade.HasProgLoaded());
    // The view is rebuilt even though the open failed. The earlier OpenDocument adds nothing to
    // the count, because rebuilding belongs to the commands around it.
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"File open from commandline"}));
}

// Every road that opens a file: a file that is not a program leaves the document as it was, and
// the reason stays in the pane over the rebuilt view, whose own page would otherwise hide it.
TEST_F(FileCommandsTest, AFileThatIsNotAProgramSaysWhyOnEveryRoadOverTheRebuiltView) {
    const fs::path notAProgram = folder.Path() / "x.opr";
    std::ofstream(notAProgram) << "hostname\n";
    // Open gets its file from the dialog, so its road queues an answer first; the other two are
    // handed the path directly.
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"Open",
         [&] {
             view.files.push_back(notAProgram);
             files.Open();
         }},
        {"command-line open", [&] { files.OpenFile(notAProgram); }},
        {"drop", [&] { files.OpenDropped({notAProgram}); }},
    };
    ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "chair.opr")));
    const auto before = DocumentState();
    view.rebuiltViewShowsPage = true;
    for (const auto& [road, open] : roads) {
        SCOPED_TRACE(road);
        // The roads share one view, so its records are cleared to count for one road alone.
        view.pages.clear();
        view.refreshes = 0;
        open();
        EXPECT_EQ(view.refreshes, 1);
        EXPECT_EQ(view.page, RecordingView::Page::Error);
        EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_OPEN_FILE));
        EXPECT_EQ(DocumentState(), before);
        EXPECT_TRUE(facade.HasProgLoaded());
    }
    // A file that opens shows the rebuilt view's page, no error.
    view.files.push_back(folder.Path() / "chair.opr");
    files.Open();
    EXPECT_EQ(view.page, RecordingView::Page::Info);
    EXPECT_EQ(view.pageText, RecordingView::kRebuiltViewPage);
}

// Yes in the prompt, then a save that fails: the changes are not in any file, so the command that
// asked must not discard them.
TEST_F(FileCommandsTest, AFailedSaveInThePromptStopsTheCommandThatAsked) {
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"Close", [&] { files.Close(); }},
        {"Open", [&] { files.Open(); }},
        {"command-line open", [&] { files.OpenFile(folder.Path() / "other.opr"); }},
        {"drop", [&] { files.OpenDropped({folder.Path() / "other.opr"}); }},
    };
    // A readable file, so if a command went on after the failed save, the open would succeed and
    // replace the program, and the checks below would notice.
    WriteFile(folder.Path() / "other.opr");
    const fs::path readOnly = folder.Path() / "read-only.opr";
    std::ofstream(readOnly) << "the earlier file";
    // Without write permission the save has to fail, and the text written above shows whether the
    // file was touched.
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    OpenChangedProgram();
    // Compared by address: opening or closing would replace or drop the program object, even if
    // the new one had the same contents.
    const KP_Program* program = facade.GetCurrentProgram();
    const auto before = DocumentState();
    for (const auto& [name, run] : commands) {
        // Answers are queued afresh for each command: Yes to the question, then the read-only file
        // in the Save As dialog.
        view.answers = {wxID_YES};
        view.files = {readOnly};
        view.openDialogs.clear();
        run();
        EXPECT_EQ(view.page, RecordingView::Page::Error) << name;
        EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_SAVE_READ_ONLY)) << name;
        // Matters for Open, which would show its own dialog next if it ignored the failed save.
        EXPECT_TRUE(view.openDialogs.empty()) << name;
        EXPECT_EQ(facade.GetCurrentProgram(), program) << name;
        EXPECT_TRUE(facade.IsChanged()) << name;
        EXPECT_EQ(DocumentState(), before) << name;
        EXPECT_EQ(ReadText(readOnly), "the earlier file") << name;
    }
    view.answers = {wxID_YES};
    view.files = {readOnly};
    // The prompt itself reports false, which is what the four commands above act on.
    EXPECT_FALSE(files.PromptSaveChanges());
}

TEST_F(FileCommandsTest, ThePromptAsksOnlyAboutChangesAndAnswersByTheButton) {
    // True means that the caller may go on. With no program or no change there is nothing to lose,
    // so no question is put.
    EXPECT_TRUE(files.PromptSaveChanges()) << "nothing loaded";
    ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "chair.opr")));
    EXPECT_TRUE(files.PromptSaveChanges()) << "nothing changed";
    EXPECT_TRUE(view.questions.empty());

    ASSERT_TRUE(facade.SetStdProgDescription("a change"));
    // No lets the caller go on and Cancel stops it. No does not clear the change, which is why the
    // second call asks again and two questions are counted.
    view.answers = {wxID_NO, wxID_CANCEL};
    EXPECT_TRUE(files.PromptSaveChanges());
    EXPECT_FALSE(files.PromptSaveChanges());
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[0], "_Do you want to save the changes to chair.opr?");
    EXPECT_EQ(view.questionStyles[0], wxYES_NO | wxCANCEL | wxICON_EXCLAMATION);

    // Yes saves through Save As, in the file's folder under its name.
    view.answers = {wxID_YES};
    // The dialog answers with a name other than the one it offers, so the suggestion checked below
    // cannot be mistaken for the choice.
    view.files = {folder.Path() / "saved.opr"};
    EXPECT_TRUE(files.PromptSaveChanges());
    EXPECT_FALSE(facade.IsChanged());
    // One dialog in all: neither No nor Cancel opened Save As.
    ASSERT_EQ(view.saveDialogs.size(), 1u);
    EXPECT_EQ(view.saveDialogs[0].second, folder.Path() / "chair.opr");
    // A cancelled Save As dialog cancels too.
    ASSERT_TRUE(facade.SetStdProgDescription("another change"));
    view.answers = {wxID_YES};
    // An empty optional stands for a dialog closed without a choice.
    view.files = {std::nullopt};
    EXPECT_FALSE(files.PromptSaveChanges());
}

TEST_F(FileCommandsTest, SaveAsTakesTheKindOfTheChosenNameAndRefusesAnUnknownOne) {
    struct Case {
        const char* chosen;
        eDOCKIND documentKind;
        const char* written; // null: refused
        eDOCKIND savedKind;
    };
    // A name without an extension gets that of the document's kind, while a known extension sets
    // the kind itself: "d.o4tq" turns a program document into diagnostics. An extension that is
    // unknown or in the wrong case is refused, not replaced.
    const std::vector<Case> cases = {
        {"p.xpr", eDocProgram, "p.xpr", eDocProgram},
        {"d.o4tq", eDocProgram, "d.o4tq", eDocDiagnostics},
        {"plain", eDocProgram, "plain.opr", eDocProgram},
        {"diag", eDocDiagnostics, "diag.odg", eDocDiagnostics},
        {"chair.txt", eDocProgram, nullptr, eDocProgram},
        {"chair.ODG", eDocDiagnostics, nullptr, eDocDiagnostics},
    };
    ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "in" / "chair.opr")));
    for (const Case& c : cases) {
        // Successful rows change both the kind and the path, so they are set again for each row.
        // The empty path also lets a refused row prove that it recorded nothing.
        document.kind = c.documentKind;
        document.path.clear();
        // An error recorded before must not be what the refusal shows.
        ASSERT_FALSE(facade.Open((folder.Path() / "missing.opr").c_str()));
        view.files = {folder.Path() / c.chosen};
        const bool saved = files.SaveAs();
        EXPECT_EQ(saved, c.written != nullptr) << c.chosen;
        // The dialog is opened for the document's kind, before the chosen name can change it.
        // Dialogs pile up over the rows, hence the last one.
        EXPECT_EQ(view.saveDialogs.back().first, c.documentKind);
        if (c.written == nullptr) {
            EXPECT_EQ(view.page, RecordingView::Page::Error) << c.chosen;
            EXPECT_EQ(view.pageText, FileCommands::kUnknownExtensionText) << c.chosen;
            EXPECT_FALSE(fs::exists(folder.Path() / c.chosen)) << c.chosen;
            EXPECT_TRUE(document.path.empty()) << c.chosen;
            continue;
        }
        const fs::path written = folder.Path() / c.written;
        EXPECT_TRUE(fs::exists(written)) << c.chosen;
        EXPECT_EQ(document.path, written.string()) << c.chosen;
        EXPECT_EQ(document.title, c.written) << c.chosen;
        EXPECT_EQ(document.kind, c.savedKind) << c.chosen;
        // Saving also moves the shared folder to where the file went, which is where the next
        // dialog starts.
        EXPECT_EQ(sharedFilesPath, folder.Path().string()) << c.chosen;
        // Reads the file back with the call that belongs to the saved kind, so the contents are
        // tested along with the name.
        KI_OrvProg reader;
        EXPECT_TRUE(c.savedKind == eDocDiagnostics ? reader.OpenDiagnostic(written.c_str())
                                                   : reader.Open(written.c_str()))
            << c.chosen;
    }
}

// Save As gives no file of its own: each later Save asks again, with the last name filled in.
TEST_F(FileCommandsTest, SaveWithoutAnOpenedFileAsksForANameEachTime) {
    // Builds a program in memory only, so the document has no file for Save to write to.
    facade.ResetProgram();
    ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
    document.kind = eDocProgram;
    document.title = "_Untitled";
    view.files = {folder.Path() / "first.opr", folder.Path() / "second.opr"};
    files.Save();
    files.Save();
    ASSERT_EQ(view.saveDialogs.size(), 2u);
    // The "_Untitled" title is not offered as a file name; the first dialog starts empty.
    EXPECT_EQ(view.saveDialogs[0].second, fs::path());
    EXPECT_EQ(view.saveDialogs[1].second, folder.Path() / "first.opr");
    // Save As records the path, which fills in the second dialog, but does not set this flag, and
    // so the second Save asks again.
    EXPECT_FALSE(document.hasFile);
    EXPECT_TRUE(fs::exists(folder.Path() / "second.opr"));
    EXPECT_EQ(view.log,
              (std::vector<std::string>{"File Save", "File save as", "File Save", "File save as"}));
}

TEST_F(FileCommandsTest, OpenStartsInTheSharedFolderAndRemembersTheChosenOne) {
    const fs::path chair = WriteFile(folder.Path() / "programs" / "chair.opr");
    // The first dialog is cancelled, the second picks the file.
    view.files = {std::nullopt, chair};
    files.Open();
    EXPECT_FALSE(facade.HasProgLoaded());
    files.Open();
    ASSERT_EQ(view.openDialogs.size(), 2u);
    EXPECT_EQ(view.openDialogs[0].first, "/the/shared/files");
    EXPECT_EQ(view.openDialogs[0].second, fs::path());
    EXPECT_EQ(sharedFilesPath, chair.parent_path().string());
    EXPECT_EQ(document.title, "chair.opr");
    // Only the open that chose a file rebuilds the view. The reports below are hidden both times,
    // so that happens before the dialog's answer is known.
    EXPECT_EQ(view.refreshes, 1);
    // Back at zero, so whatever marked the window busy was undone.
    EXPECT_EQ(view.busyDepth, 0);
    EXPECT_EQ(view.reportsHidden, 2);
    EXPECT_EQ(view.log, (std::vector<std::string>{"File open", "File open"}));
}

TEST_F(FileCommandsTest, ADropOpensTheFirstFileAndBringsTheWindowForward) {
    const fs::path first = WriteFile(folder.Path() / "first.opr");
    const fs::path second = WriteFile(folder.Path() / "second.xpr");
    files.OpenDropped({first, second});
    // Only the first dropped file is opened; the second is valid as well, so it was passed over
    // for its place in the list.
    EXPECT_EQ(document.path, first.string());
    EXPECT_EQ(document.title, "first.opr");
    EXPECT_EQ(view.broughtToFront, 1);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"File dropped onto application"}));
}

TEST_F(FileCommandsTest, CloseEmptiesTheViewButKeepsTitleAndKind) {
    ASSERT_TRUE(files.OpenDocument(WriteFile(folder.Path() / "x.o4tq", true)));
    // Puts a page in the pane first, so that the blank page below must come from Close.
    view.ShowError("an earlier error");
    // The program is unchanged, so no answer has to be queued for a prompt.
    files.Close();
    EXPECT_FALSE(facade.HasProgLoaded());
    EXPECT_EQ(document.title, "x.o4tq");
    EXPECT_EQ(document.kind, eDocDiagnostics);
    EXPECT_EQ(view.page, RecordingView::Page::Blank);
    EXPECT_EQ(view.refreshes, 1);

    // Exit passes the request to the window, and that request is what is counted here.
    files.Exit();
    EXPECT_EQ(view.closeRequests, 1);
}

} // namespace
} // namespace file_commands_test
