// File New: a new program built from a system template by the system builder, which the window
// runs; the document becomes an untitled program, or nothing when the builder was cancelled.
#pragma once

#include "commands/DocumentInfo.h"

#include <functional>

class FileCommands;
class FrameView;
class KI_OrvProg;

class NewCommand {
public:
    // Runs the builder modally: wxID_OK, wxID_CANCEL or another result.
    using RunBuilder = std::function<int()>;

    NewCommand(KI_OrvProg& facade, DocumentInfo& document, FrameView& view, FileCommands& files);

    void Run(const RunBuilder& runBuilder);

private:
    KI_OrvProg& m_facade;
    DocumentInfo& m_document;
    FrameView& m_view;
    FileCommands& m_files;
};
