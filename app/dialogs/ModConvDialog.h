// The modal conversion dialog: the user picks a module of the program, sees its current type or
// version and the targets the module database offers, and converts it. ModConvType and
// ModConvVersion are its two forms.
#pragma once

#include "commands/ConversionForms.h"

#include <wx/dialog.h>

#include <memory>
#include <vector>

class KI_OrvProg;
class wxButton;
class wxChoice;
class wxListBox;
class wxStaticText;

class ModConvDialog : public wxDialog {
public:
    ModConvDialog(wxWindow* parent, std::unique_ptr<ConversionForm> form);

    // Runs the dialog modally; conversion_rules::kNotOffered at once when the form lists no
    // module.
    int Run();
    // What Convert does: converts the chosen module to the chosen target and ends the dialog
    // with the result.
    int Convert();

    // For tests: the controls.
    wxChoice* ModuleBox() const { return m_modules; }
    wxListBox* TargetList() const { return m_targets; }
    wxStaticText* CurrentName() const { return m_current; }
    wxButton* ConvertButton() const { return m_convert; }
    // Shows the targets and the current name of the chosen module.
    void ShowTargets();

private:
    bool LoadConversionInfo();
    void Finish(int result);

    std::unique_ptr<ConversionForm> m_form;
    std::vector<ConversionInfoStruct> m_infos;
    bool m_loaded = false;
    wxChoice* m_modules = nullptr;
    wxStaticText* m_currentLabel = nullptr;
    wxStaticText* m_current = nullptr;
    wxListBox* m_targets = nullptr;
    wxButton* m_convert = nullptr;
};

class ModConvType : public ModConvDialog {
public:
    ModConvType(wxWindow* parent, KI_OrvProg& facade);
};

class ModConvVersion : public ModConvDialog {
public:
    ModConvVersion(wxWindow* parent, KI_OrvProg& facade);
};
