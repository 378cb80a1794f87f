// The two small dialogs of the module tools. They only collect texts: the commands read the
// numbers from them (ModuleCommands).
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

// A module ID, and for adding also the definition version (DFVN).
class ModuleToolDialog : public wxDialog {
public:
    // Takes the edits' texts (what OK does).
    bool TransferDataFromWindow() override;

    // The texts OK took; empty after Cancel.
    const wxString& ModuleIdText() const { return m_moduleIdText; }
    const wxString& DfvnText() const { return m_dfvnText; }

    // For tests: the edits; no DFVN edit when removing.
    wxTextCtrl* ModuleIdEdit() const { return m_moduleIdEdit; }
    wxTextCtrl* DfvnEdit() const { return m_dfvnEdit; }

protected:
    ModuleToolDialog(wxWindow* parent, const wxString& caption, bool withDfvn);

private:
    wxTextCtrl* m_moduleIdEdit = nullptr;
    wxTextCtrl* m_dfvnEdit = nullptr;
    wxString m_moduleIdText;
    wxString m_dfvnText;
};

class ToolsAddModule : public ModuleToolDialog {
public:
    explicit ToolsAddModule(wxWindow* parent = nullptr);
};

class ToolsRemoveModule : public ModuleToolDialog {
public:
    explicit ToolsRemoveModule(wxWindow* parent = nullptr);
};
