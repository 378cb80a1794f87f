// Copies chosen copy sets from a saved program into the loaded one. The saved program is opened
// in a facade of the dialog's own, which only reads the file; a tree with a check mark per module
// and per set shows the sets both programs know.
#pragma once

#include "commands/CopySetChoice.h"

#include <wx/dialog.h>
#include <wx/treebase.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class KI_OrvProg;
class wxStaticText;
class wxTreeCtrl;

class ProgrammeCopyDlg : public wxDialog {
public:
    // The file dialog's filter.
    static constexpr const char* kFilter = "Orvane 6 Programs (*.opr )|*.opr|All Files|*.*";

    // The facade is the loaded program's; it must outlive the dialog.
    ProgrammeCopyDlg(wxWindow* parent, KI_OrvProg& facade);
    ~ProgrammeCopyDlg() override;

    // Asks for the saved program, opens it and runs modally: wxID_OK after Copy, wxID_CANCEL
    // when the file dialog was cancelled, the file could not be opened or the copy failed.
    int Run();
    // Opens the saved program and fills the tree; false, after a box with the reason, when it
    // cannot be opened.
    bool Start(const std::filesystem::path& source);
    // The saved program the dialog opened.
    const std::filesystem::path& SourcePath() const { return m_sourcePath; }

    // For tests: the tree, its items in the order of the choice, and an item's data word.
    wxTreeCtrl* Tree() const { return m_tree; }
    const CopySetChoice& Choice() const { return *m_choice; }
    wxTreeItemId ModuleItem(std::size_t module) const { return m_moduleItems.at(module); }
    wxTreeItemId SetItem(std::size_t module, std::size_t set) const {
        return m_setItems.at(module).at(set);
    }
    std::uint32_t ItemData(const wxTreeItemId& item) const;

private:
    void FillTree();
    // Every item's image and data word follow the choice.
    void ShowStates();
    void OnTreeLeftDown(wxMouseEvent& event);
    void Toggle(const wxTreeItemId& item);
    void OnSelectAll(bool checked);
    void OnCopy();
    void Finish(int code);

    KI_OrvProg& m_facade;
    std::unique_ptr<KI_OrvProg> m_source;
    std::filesystem::path m_sourcePath;
    std::unique_ptr<CopySetChoice> m_choice;
    wxStaticText* m_pathText = nullptr;
    wxTreeCtrl* m_tree = nullptr;
    std::vector<wxTreeItemId> m_moduleItems;
    std::vector<std::vector<wxTreeItemId>> m_setItems;
};
