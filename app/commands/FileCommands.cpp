/*
 * Opens, saves and closes the window's document through the facade, keeping the document record,
 * title and view in step. Commands that would replace or drop the program first pass
 * PromptSaveChanges, and stop when it answers false. Opening then goes through OpenDocument and
 * OpenAndShow, saving through SaveByKind. The file name's extension decides which format is opened
 * or, in SaveAs, written.
 */
#include "commands/FileCommands.h"

#include "commands/FrameView.h"
#include "ui/CoreText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/TextFormat.h"

#include "facade/KI_OrvProg.h"

#include <wx/msgdlg.h>
#include <wx/strconv.h>

namespace {

std::string ExtensionOf(const std::filesystem::path& fileName) {
    const std::string name = fileName.filename().string();
    const std::size_t dot = name.rfind('.');
    // Takes what follows the last dot, so "a.b.opr" gives "opr". A name without a dot is returned
    // whole, so a file called just "opr" counts as a program.
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool HasDot(const std::filesystem::path& fileName) {
    return fileName.filename().string().find('.') != std::string::npos;
}

} // namespace

wxString TitleOf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return wxString(name.c_str(), *wxConvFileName);
}

wxString LastErrorText(const KI_OrvProg& facade) {
    std::string text;
    facade.GetLastError(text);
    return FromCoreText(text);
}

FileCommands::FileCommands(KI_OrvProg& facade, DocumentInfo& document, FrameView& view,
                           std::string& sharedFilesPath)
    : m_facade(facade), m_document(document), m_view(view), m_sharedFilesPath(sharedFilesPath) {}

eDOCKIND FileCommands::KindFromName(const std::filesystem::path& fileName) {
    const std::string extension = ExtensionOf(fileName);
    // The comparison is case-sensitive: "odg" is known, "ODG" is not.
    if (extension == "odg" || extension == "o4tq") {
        return eDocDiagnostics;
    }
    if (extension == "opr" || extension == "xpr") {
        return eDocProgram;
    }
    return eDocNone;
}

const char* FileCommands::DefaultExtension(eDOCKIND kind) {
    return kind == eDocDiagnostics ? "odg" : "opr";
}

std::filesystem::path FileCommands::FixedExtension(const std::filesystem::path& path,
                                                   eDOCKIND kind) {
    std::filesystem::path fixed = std::filesystem::absolute(path);
    // Older or other extensions give way to the one written for the kind: "a.xpr" becomes "a.opr"
    // for a program, "a.o4tq" becomes "a.odg" for diagnostics. A name without an extension gets
    // one.
    fixed.replace_extension(std::string(".") + DefaultExtension(kind));
    return fixed;
}

std::optional<std::string>
FileCommands::FileNamedOnCommandLine(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        // The first word that is not an option wins; later names are ignored.
        if (!word.empty() && word.front() != '-') {
            return word;
        }
    }
    return std::nullopt;
}

bool FileCommands::PromptSaveChanges() {
    // True means the caller may go on. With nothing loaded or nothing changed, no question is
    // asked.
    if (!m_facade.HasProgLoaded() || !m_facade.IsChanged()) {
        return true;
    }
    const wxString question =
        TextFormat::Numbered(m_view.Text(text_ids::kSaveChanges), {m_document.title});
    switch (m_view.Ask(question, wxYES_NO | wxCANCEL | wxICON_EXCLAMATION)) {
    case wxID_YES:
        // Yes leads to the file chooser even when the document has a file. A cancelled chooser or
        // a failed save gives false, so the changes are not discarded.
        return SaveAs();
    case wxID_NO:
        return true;
    default:
        return false;
    }
}

bool FileCommands::OpenDocument(const std::filesystem::path& path) {
    const eDOCKIND kind = KindFromName(path);
    const std::string file = path.string();
    // A name of unknown kind is still tried as a program and, when it opens, recorded as one. When
    // opening fails, the record keeps describing the previous document.
    const bool opened = kind == eDocDiagnostics ? m_facade.OpenDiagnostic(file.c_str())
                                                : m_facade.Open(file.c_str());
    if (opened) {
        m_document.path = file;
        m_document.hasFile = true;
        m_document.title = TitleOf(path);
        m_document.kind = kind == eDocNone ? eDocProgram : kind;
    }
    return opened;
}

void FileCommands::FixFileExtension() {
    // Needs a path that is not empty; both callers see to that. It changes the record only and
    // writes no file.
    const std::filesystem::path fixed = FixedExtension(m_document.path, m_document.kind);
    m_document.path = fixed.string();
    m_document.title = TitleOf(fixed);
}

void FileCommands::OpenFile(const std::filesystem::path& path) {
    m_view.LogLine("File open from commandline");
    if (!PromptSaveChanges()) {
        return;
    }
    OpenAndShow(path);
}

void FileCommands::OpenDropped(const std::vector<std::filesystem::path>& files) {
    m_view.LogLine("File dropped onto application");
    m_view.BringToFront();
    // An empty drop ends before the prompt, so it asks nothing. Of several files only the first is
    // opened.
    if (files.empty() || !PromptSaveChanges()) {
        return;
    }
    HideReportsAndBlankPane();
    OpenAndShow(files.front());
}

void FileCommands::Open() {
    m_view.LogLine("File open");
    if (!PromptSaveChanges()) {
        return;
    }
    HideReportsAndBlankPane();
    const std::optional<std::filesystem::path> chosen =
        m_view.ChooseFileToOpen(m_sharedFilesPath, m_document.path);
    if (!chosen) {
        return;
    }
    m_view.SetBusy(true);
    // The folder is remembered only after a successful open, so a refused file does not change
    // where the next chooser starts.
    if (OpenAndShow(*chosen)) {
        RememberFolderOf(*chosen);
    }
    m_view.SetBusy(false);
}

// The view is rebuilt either way, and a rebuilt view shows its first parameter's page: the
// reason a file was refused goes into the pane after it, or the technician never sees it.
bool FileCommands::OpenAndShow(const std::filesystem::path& path) {
    const bool opened = OpenDocument(path);
    // Fetched before the view is rebuilt, so the text is that of the failed open, whatever the
    // rebuild does with the facade.
    const wxString error = opened ? wxString() : LastErrorText(m_facade);
    m_view.RefreshView();
    if (!opened) {
        m_view.ShowError(error);
    }
    return opened;
}

void FileCommands::Save() {
    m_view.LogLine("File Save");
    if (m_facade.HasProgLoaded()) {
        if (m_document.hasFile) {
            FixFileExtension();
            // SaveByKind refuses eDocNone, so any kind but diagnostics is saved as a program.
            if (SaveByKind(m_document.path,
                           m_document.kind == eDocDiagnostics ? eDocDiagnostics : eDocProgram)) {
                m_view.RedrawLayout();
            } else {
                ShowLastError();
            }
        } else {
            SaveAs();
        }
    }
    m_view.UpdateTitle();
}

// Reports a failed save, so the prompt that asked stops the command that would discard the
// changes; a name the program cannot save as is refused with its own text, not whatever error
// the facade last recorded.
bool FileCommands::SaveAs() {
    m_view.LogLine("File save as");
    if (!m_facade.HasProgLoaded()) {
        // Nothing is loaded, so nothing can be lost, and a waiting command may go on.
        return true;
    }
    // Makes the chooser propose a name with the extension that will be written. An untitled
    // document has no path to fix.
    if (!m_document.path.empty()) {
        FixFileExtension();
    }
    std::optional<std::filesystem::path> chosen =
        m_view.ChooseFileToSave(m_document.kind, m_document.path);
    if (!chosen) {
        return false;
    }
    // "plant" becomes "plant.opr" for a program. Any dot counts as an extension, so "plant.v2"
    // stays as it is and is refused below as an unknown kind.
    if (!HasDot(*chosen)) {
        *chosen += std::string(".") + DefaultExtension(m_document.kind);
    }
    // The chosen name, not the document's present kind, selects the format; after a successful
    // save the document takes over that kind. hasFile is left alone, so a document read from a
    // controller goes through the chooser at its next Save too.
    const eDOCKIND kind = KindFromName(*chosen);
    bool saved = false;
    if (kind == eDocNone) {
        m_view.ShowError(kUnknownExtensionText);
    } else if (SaveByKind(*chosen, kind)) {
        saved = true;
        m_document.path = chosen->string();
        m_document.title = TitleOf(*chosen);
        m_document.kind = kind;
        RememberFolderOf(*chosen);
        m_view.RedrawLayout();
    } else {
        ShowLastError();
    }
    m_view.UpdateTitle();
    return saved;
}

void FileCommands::Close() {
    if (!PromptSaveChanges()) {
        return;
    }
    HideReportsAndBlankPane();
    // Resetting comes before the rebuild, so that the view is built from the facade's state after
    // the reset.
    m_facade.ResetProgram();
    m_view.RefreshView();
}

void FileCommands::Exit() {
    m_view.CloseWindow();
}

void FileCommands::HideReportsAndBlankPane() {
    m_view.HideReportsAndBlankPane();
}

void FileCommands::ShowLastError() {
    m_view.ShowError(LastErrorText(m_facade));
}

bool FileCommands::SaveByKind(const std::filesystem::path& path, eDOCKIND kind) {
    const std::string file = path.string();
    switch (kind) {
    case eDocProgram:
        return m_facade.Save(file.c_str());
    case eDocDiagnostics:
        return m_facade.SaveDiagnostic(file.c_str());
    case eDocNone:
        break;
    }
    // Reached without calling the facade, so its last error says nothing about this refusal.
    return false;
}

void FileCommands::RememberFolderOf(const std::filesystem::path& path) {
    // Made absolute first, so that a relative name still gives a full folder, one that holds if
    // the working directory changes later.
    m_sharedFilesPath = std::filesystem::absolute(path).parent_path().string();
}
