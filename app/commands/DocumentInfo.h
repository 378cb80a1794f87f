// The main window's record of the document it shows: the program or diagnostics the facade
// holds, where it is stored, and what the title and the view make of it.
#pragma once

#include <wx/string.h>

#include <string>

class KI_OrvProg;

// Decides how the view is built, which commands apply and which file format saving writes.
enum eDOCKIND : int { eDocProgram = 0, eDocDiagnostics = 1, eDocNone = 2 };

struct DocumentInfo {
    explicit DocumentInfo(KI_OrvProg& facade) : facade(&facade) {}

    // Borrowed for the life of the window.
    KI_OrvProg* facade;
    // The document's file; empty while it has none.
    std::string path;
    // Set only when the document was opened from a file, so that only such a file is saved over
    // in place.
    bool hasFile = false;
    // The file's name with its extension, or the text for an untitled document.
    wxString title;
    eDOCKIND kind = eDocNone;
};
