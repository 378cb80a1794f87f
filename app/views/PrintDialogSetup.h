// What the print dialog starts from: "Print to File" proposes a PDF beside the opened program
// (or in the user's documents folder), and the dialog offers no preview, which the program does
// not have.
#pragma once

#include <wx/timer.h>

#include <string>

class wxPrintData;

namespace print_setup {

// The PDF "Print to File" proposes: the report's title without its extension, ".pdf", in the
// folder of the program's file when the document has one, else in the documents folder, else in
// the home folder. A title that cannot be a file name gives "report.pdf".
std::string ProposedPdfPath(const std::string& programPath, bool hasFile, const std::string& title,
                            const std::string& documentsFolder, const std::string& homeFolder);

// The user's documents folder as the desktop names it (may not exist).
std::string DocumentsFolder();

// Puts the file into the print settings the dialog starts from; false where the toolkit's print
// settings cannot be reached.
bool ProposeOutputFile(wxPrintData& data, const std::string& path);

// While it lives, takes the preview button out of the toolkit's print dialog as soon as the
// dialog exists (the dialog is the toolkit's own, created inside the modal print call).
class PreviewButtonRemover {
public:
    PreviewButtonRemover();
    ~PreviewButtonRemover();
    PreviewButtonRemover(const PreviewButtonRemover&) = delete;
    PreviewButtonRemover& operator=(const PreviewButtonRemover&) = delete;

private:
    void OnTimer(wxTimerEvent&);
    wxTimer m_timer;
};

} // namespace print_setup
