// Shows the program's identifier and its description comments for the view levels the current
// GUI mode may read, and writes the edited texts back to the program.
#pragma once

#include "commands/ProgramDescription.h"

#include <wx/dialog.h>

class FinderComboBox;
class KI_OrvProg;
class TabEdit;
class wxStaticBoxSizer;
class wxTextCtrl;

class ProgDescriptionDlg : public wxDialog {
public:
    // The GUI mode is the core's current one; mode 0 asks the core. Without a facade the
    // controls stay empty and nothing is written.
    ProgDescriptionDlg(wxWindow* parent, KI_OrvProg* facade, int mode = 0);

    // OK: writes the shown level's changed text without asking, and the identifier.
    bool TransferDataFromWindow() override;

    int ShownLevel() const { return m_shownLevel; }
    FinderComboBox* LevelBox() const { return m_levels; }
    TabEdit* DescriptionEdit() const { return m_description; }
    wxTextCtrl* ProgramIdEdit() const { return m_programId; }
    wxString ProgramIdFrameText() const;

private:
    void FillLevels();
    void OnLevelChanged();
    // The edit differs from the shown level's text: written once the user says yes.
    void OfferToSave();

    ProgramDescription m_texts;
    int m_shownLevel;
    wxStaticBoxSizer* m_idFrame = nullptr;
    wxTextCtrl* m_programId = nullptr;
    FinderComboBox* m_levels = nullptr;
    TabEdit* m_description = nullptr;
};
