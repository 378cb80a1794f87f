// The print dialog as the Print command shows it: no preview button (the program has no
// preview), and "Print to File" proposing a PDF named after the program beside the program's file
// rather than in the folder the program works in. The dialog is the toolkit's own: it is looked
// at and cancelled from a timer while the modal print call runs.
#include "views/PrintDialogSetup.h"
#include "views/ReportPrintout.h"

#include "facade/KI_OrvProg.h"
#include "support/GuiTest.h"
#include "support/NativeDialogs.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <string>

namespace print_dialog_test {
namespace {

namespace fs = std::filesystem;

// ---- The file proposed ------------------------------------------------------------------------
TEST(ProposedPdfPath, BesideTheProgramElseInTheDocumentsElseAtHome) {
    TempFolder documents;
    const std::string home = "/home/technician";
    const struct {
        const char* programPath;
        bool hasFile;
        const char* title;
        std::string documents;
        std::string expected;
    } cases[] = {
        {"/chairs/smith/chair.opr", true, "chair.opr", documents.Path().string(),
         "/chairs/smith/chair.pdf"},
        {"", false, "Untitled", documents.Path().string(),
         (documents.Path() / "Untitled.pdf").string()},
        {"", false, "Diagnostics Report", documents.Path().string(),
         (documents.Path() / "Diagnostics Report.pdf").string()},
        {"", false, "Untitled", "/no/such/documents", "/home/technician/Untitled.pdf"},
        {"/chairs/a.opr", false, "a.opr", documents.Path().string(),
         (documents.Path() / "a.pdf").string()},
        {"/chairs/a.opr", true, "", documents.Path().string(), "/chairs/report.pdf"},
        {"/chairs/a.opr", true, "../up", documents.Path().string(), "/chairs/report.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            print_setup::ProposedPdfPath(c.programPath, c.hasFile, c.title, c.documents, home),
            c.expected)
            << c.programPath << " " << c.title;
    }
}

// ---- The dialog itself ------------------------------------------------------------------------
TEST(PrintDialog, OffersNoPreviewAndProposesThePdfBesideTheProgram) {
    SampleDatabaseScope database;
    KI_OrvProg facade;
    facade.ResetProgram();
    ASSERT_TRUE(facade.AddModule(0x0800, 15));
    TempFolder programs;
    DocumentInfo document(facade);
    document.kind = eDocProgram;
    document.hasFile = true;
    document.path = programs / "chair.opr";
    document.title = "chair.opr";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Print dialog test");
    gui_test::ShowAndWait(*frame);

    bool shown = false;
    bool previewOffered = true;
    std::string proposed;
    bool printerChosen = false;
    bool printOffered = false;
    int waited = 0;
    wxTimer looker;
    looker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        void* dialog = gui_test::ShownNativeDialog("GtkPrintUnixDialog");
        if (dialog == nullptr) {
            return;
        }
        // The technician chooses "Print to File", the one printer of the test's machine.
        if (!printerChosen) {
            printerChosen = gui_test::ChooseFirstPrinter(dialog);
            return;
        }
        proposed = gui_test::PrintDialogOutputUri(dialog);
        printOffered = gui_test::NativeButtonEnabled(dialog, gui_test::kNativeResponseOk);
        // The window as the technician sees it, drawn before it is answered.
        if (((proposed.empty() || !printOffered) && ++waited < 50) ||
            !gui_test::SaveNativeDialogScreen(dialog, "print-dialog")) {
            return;
        }
        looker.Stop();
        shown = true;
        previewOffered = gui_test::NativeButtonShown(dialog, gui_test::kNativeResponseApply);
        gui_test::AnswerNativeDialog(dialog, gui_test::kNativeResponseCancel);
    });
    looker.Start(200);
    DialogReportPrinting printing(*frame, facade, document);
    {
        const gui_test::LetDialogsThrough shownForReal;
        printing.PrintReport(document.title, 0);
    }
    looker.Stop();

    ASSERT_TRUE(shown) << "the print dialog never showed";
    EXPECT_FALSE(previewOffered) << "the dialog offers a preview";
    EXPECT_TRUE(printOffered) << "Print is greyed with a printer chosen";
    EXPECT_EQ(proposed, "file://" + programs / "chair.pdf");
    gui_test::DeleteTestWindow(frame);
}

} // namespace
} // namespace print_dialog_test
