// The options: language, communications port, GUI mode, power cycle and TPN strings. A mode
// chosen in the list applies at once (the port list follows it); Cancel puts the old mode back.
#pragma once

#include "dialogs/OptionsSettings.h"

#include <wx/dialog.h>

class KI_OrvProg;
class VeskUserPrefs;
class wxCheckBox;
class wxChoice;

class OptionsDialog : public wxDialog {
public:
    OptionsDialog(wxWindow* parent, KI_OrvProg& facade, VeskUserPrefs& prefs);

    // For tests: the controls, to drive them as a user would.
    wxChoice* Languages() const { return m_languages; }
    wxChoice* Ports() const { return m_ports; }
    wxChoice* Modes() const { return m_modes; }
    wxCheckBox* PowerCycleBox() const { return m_powerCycle; }
    wxCheckBox* TPNBox() const { return m_tpn; }

private:
    void CreateControls();
    void FillPorts();
    void FillModes();
    void FillLanguages();
    void OnModeChosen();
    void OnOk();
    void OnCancel();

    OptionsSettings m_settings;
    wxChoice* m_languages = nullptr;
    wxChoice* m_ports = nullptr;
    wxChoice* m_modes = nullptr;
    wxCheckBox* m_powerCycle = nullptr;
    wxCheckBox* m_tpn = nullptr;
};
