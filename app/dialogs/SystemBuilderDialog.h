// Builds a new program step by step from a system template: the user picks a template, then a
// type for each of its modules that offers more than one, and may import module settings from
// another program at the end. The program is built in the facade; Cancel drops it.
#pragma once

#include "dialogs/SystemBuilderTemplates.h"
#include "dialogs/TemplateModuleWalker.h"

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class KI_OrvProg;
class wxButton;
class wxListBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

class SystemBuilderDialog : public wxDialog {
public:
    // Copies settings from a program file of the user's choice into the facade's program; the
    // file's path when it did, nothing when the user cancelled.
    using ImportSettings = std::function<std::optional<std::string>(wxWindow& parent)>;

    enum Step { kSelectTemplate = 0, kModuleTypes = 1, kFinished = 2 };
    // The history's type effects.
    enum Effects { kRegular = 0, kBold = 1, kBoldUnderlined = 5 };

    // The templates come from the folder; the frame's facade holds the program being built.
    SystemBuilderDialog(wxWindow* parent, KI_OrvProg& facade,
                        const std::filesystem::path& templateFolder, ImportSettings import);

    Step CurrentStep() const { return m_step; }
    // For tests: the controls, to drive them as a user would.
    wxListBox* Choices() const { return m_choices; }
    wxTextCtrl* History() const { return m_history; }
    wxTextCtrl* Description() const { return m_description; }
    wxButton* NextButton() const { return m_next; }
    wxButton* ImportButton() const { return m_import; }
    wxStaticText* Instructions() const { return m_instructions; }
    const std::vector<BuilderListEntry>& Entries() const { return m_entries; }

private:
    void CreateControls();
    void SetTemplateTexts();
    void LoadTemplates();
    void AddChoice(const BuilderListEntry& entry);
    const BuilderListEntry* SelectedEntry() const;
    void OnSelectionChanged();
    void OnNext();
    void TakeTemplate();
    void TakeModuleType();
    void NextStep();
    int FillTypeList();
    void ApplySelectedType();
    void ShowLastPage();
    void OnImport();
    void OnCancel();
    void AppendHistory(const wxString& text, int effects);
    void AddHistory(const wxString& name, const wxString& description);
    wxString Text(std::uint32_t id) const;

    KI_OrvProg& m_facade;
    std::filesystem::path m_templateFolder;
    ImportSettings m_importSettings;
    TemplateModuleWalker m_walker;
    std::string m_moduleName;
    std::vector<BuilderListEntry> m_entries;
    int m_typeCount = 0;
    Step m_step = kSelectTemplate;

    wxTextCtrl* m_history = nullptr;
    wxStaticBoxSizer* m_historyBox = nullptr;
    wxStaticBoxSizer* m_selectionBox = nullptr;
    wxListBox* m_choices = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxStaticText* m_instructions = nullptr;
    wxStaticText* m_listLabel = nullptr;
    wxStaticText* m_descriptionLabel = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_import = nullptr;
};
