#include "commands/NewCommand.h"

#include "commands/FileCommands.h"
#include "commands/FrameView.h"
#include "ui/InterfaceTextIds.h"

#include "facade/KI_OrvProg.h"

#include <wx/defs.h>

NewCommand::NewCommand(KI_OrvProg& facade, DocumentInfo& document, FrameView& view,
                       FileCommands& files)
    : m_facade(facade), m_document(document), m_view(view), m_files(files) {}

// The builder opens its template into the facade, so the old program goes first and the view
// shows nothing of it meanwhile.
void NewCommand::Run(const RunBuilder& runBuilder) {
    m_view.LogLine("File new");
    if (!m_files.PromptSaveChanges()) {
        return;
    }
    m_view.HideReportsAndBlankPane();
    m_facade.ResetProgram();
    m_view.RefreshView();
    const int result = runBuilder();
    if (result == wxID_OK) {
        m_document.path.clear();
        m_document.title = m_view.Text(text_ids::kUntitled);
        m_document.kind = eDocProgram;
    } else if (result == wxID_CANCEL) {
        m_document.path.clear();
        m_document.title.clear();
        m_document.kind = eDocNone;
    }
    m_document.hasFile = false;
    m_view.RefreshView();
}
