// The main window's file commands: open (from the menu, a drop, the command line or another
// start of the program), save, save as, close and exit, and the prompt that keeps unsaved changes
// from being lost. Works on the frame's document and the facade; the window is reached through
// FrameView.
#pragma once

#include "commands/DocumentInfo.h"

#include <wx/string.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FrameView;
class KI_OrvProg;

class FileCommands {
public:
    // The file dialogs' filters, as wx wildcards.
    static constexpr const char* kOpenFilter =
        "All Orvane Files (*.opr, *.odg, *.xpr, *.o4tq)|*.opr;*.odg;*.xpr;*.o4tq|"
        "Programs (*.opr, *.xpr)|*.opr;*.xpr|Diagnostics (*.odg, *.o4tq)|*.odg;*.o4tq|"
        "ZRN Files (*.xpr, *.o4tq)|*.xpr;*.o4tq|All files (*.*)|*.*";
    static constexpr const char* kProgramFilter = "Programs (*.opr)|*.opr|All files (*.*)|*.*";
    static constexpr const char* kDiagnosticsFilter =
        "Diagnostics (*.odg)|*.odg|All files (*.*)|*.*";
    // Shown when Save As is given a name the program cannot save as.
    static constexpr const char* kUnknownExtensionText =
        "Orvane saves only files ending in .opr, .xpr, .odg or .o4tq.";

    // sharedFilesPath is the preference "SharedFilesPath": where Open starts, and the folder of
    // the last file opened or saved.
    FileCommands(KI_OrvProg& facade, DocumentInfo& document, FrameView& view,
                 std::string& sharedFilesPath);

    // The kind of a file by the text after the last "." of its name (the whole name without
    // one), letter case included: "odg" and "o4tq" diagnostics, "opr" and "xpr" a program,
    // anything else none.
    static eDOCKIND KindFromName(const std::filesystem::path& fileName);
    // The absolute path with the extension of the kind: "odg" for diagnostics, else "opr".
    static std::filesystem::path FixedExtension(const std::filesystem::path& path, eDOCKIND kind);
    // The default extension of the save dialog of the kind, without its ".".
    static const char* DefaultExtension(eDOCKIND kind);
    // The file the program's command line (its words after the program's name) asks to open:
    // the first word that is not an option; nothing when there is none.
    static std::optional<std::string> FileNamedOnCommandLine(const std::vector<std::string>& words);

    // With unsaved changes, asks whether to save them: Yes saves through SaveAs, No goes on.
    // False when the user cancelled or the save did not happen: the asking command stops.
    bool PromptSaveChanges();
    // Opens the file into the facade by its kind (none is read as a program, and recorded so);
    // the document follows only on success.
    bool OpenDocument(const std::filesystem::path& path);
    // The document's path and title take the extension its kind is saved with.
    void FixFileExtension();
    // Opens a file named on the command line or by another start of the program.
    void OpenFile(const std::filesystem::path& path);
    // Opens the first of files dropped onto the window.
    void OpenDropped(const std::vector<std::filesystem::path>& files);
    void Open();
    void Save();
    // Asks for a name and saves there. False when the dialog was cancelled, the name was refused
    // or the save failed.
    bool SaveAs();
    void Close();
    void Exit();
    // Hides the conversion reports and blanks the information pane.
    void HideReportsAndBlankPane();

private:
    // Opens the file and rebuilds the view; a refusal's reason is shown over the rebuilt view.
    bool OpenAndShow(const std::filesystem::path& path);
    void ShowLastError();
    // The facade's saving of the kind; false (nothing saved) for kind none.
    bool SaveByKind(const std::filesystem::path& path, eDOCKIND kind);
    void RememberFolderOf(const std::filesystem::path& path);

    KI_OrvProg& m_facade;
    DocumentInfo& m_document;
    FrameView& m_view;
    std::string& m_sharedFilesPath;
};

// A path from the file system as the document's title shows it.
wxString TitleOf(const std::filesystem::path& path);
// The facade's last error text.
wxString LastErrorText(const KI_OrvProg& facade);
