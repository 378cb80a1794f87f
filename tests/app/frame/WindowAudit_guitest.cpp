// Every window of the program at the screen scale of the run (GDK_SCALE, 1 or 2; CTest runs the
// suite at both), with the sample text files' words: the controls fit their window and their
// words, every menu item has a mnemonic of its own, and each dialog answers the keyboard: Esc
// cancels, Enter presses the default button, Tab reaches every control that takes input.
#include "base/VeskUserPrefs.h"
#include "commands/ConversionForms.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/ConvReportDialog.h"
#include "dialogs/DBUpdateDlg.h"
#include "dialogs/FindParamDlg.h"
#include "dialogs/ModConvDialog.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/ProgDescriptionDlg.h"
#include "dialogs/ProgrammeCopyDlg.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ProxyAuthenticateDlg.h"
#include "dialogs/SplashDialog.h"
#include "dialogs/SystemBuilderDialog.h"
#include "dialogs/SystemBuilderTemplates.h"
#include "dialogs/ToolsModuleDialogs.h"
#include "dialogs/WebProgressDlg.h"
#include "frame/GUIManager.h"
#include "frame/GUIMode.h"
#include "pluginhost/PlugInFolder.h"
#include "pluginhost/PlugInManager.h"
#include "support/ProgramFolderAsAUser.h"
#include "ui/LangString.h"
#include "ui/MessageBox.h"
#include "ui/TextFormat.h"

#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerSession.h"
#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"
#include "support/GuiTest.h"
#include "support/NativeDialogs.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"
#include "support/UiModeScope.h"
#include "support/WindowFit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

// Named: the window tests of a folder share one compilation unit.
namespace window_audit {
namespace {

using gui_test::ControlsOf;
using gui_test::ExpectFitsTheWindowAndItsWords;
using gui_test::IsWithin;
using gui_test::NameOf;

constexpr std::uint16_t kQvMaster = 0x0800;
// The web update check's boxes.
constexpr std::uint32_t kTextNoVersion = 118;
constexpr std::uint32_t kTextAllCurrent = 119;
constexpr std::uint32_t kTextCannotConnect = 132;

wxString Text(std::uint32_t id) {
    wxString text;
    EXPECT_TRUE(LangString::Instance()->Get(id, text)) << id;
    return text;
}

int ScaleOfRun() {
    const char* scale = std::getenv("GDK_SCALE");
    return scale != nullptr ? std::atoi(scale) : 1;
}

std::string ShotName(const std::string& window) {
    return "audit-x" + std::to_string(ScaleOfRun()) + "-" + window;
}

// The character a label's "&" marks, lower case; none when it has no mnemonic.
std::optional<wxUniChar> Mnemonic(const wxString& label) {
    for (std::size_t at = 0; at + 1 < label.length(); ++at) {
        if (label[at] == '&') {
            if (label[at + 1] != '&') {
                return wxString(label[at + 1]).Lower()[0];
            }
            ++at;
        }
    }
    return std::nullopt;
}

// Labels of one menu level: each with a mnemonic, no two the same.
void ExpectMnemonics(const std::vector<wxString>& labels, const std::string& where) {
    std::map<wxUniChar, wxString> taken;
    for (const wxString& label : labels) {
        const std::optional<wxUniChar> key = Mnemonic(label);
        if (!key) {
            ADD_FAILURE() << where << ": \"" << label << "\" has no mnemonic";
            continue;
        }
        const auto [other, fresh] = taken.emplace(*key, label);
        EXPECT_TRUE(fresh) << where << ": \"" << label << "\" and \"" << other->second
                           << "\" share their mnemonic";
    }
}

// A menu's items, and those of its sub-menus (the plug-ins' among them) level by level.
void ExpectMenuItemMnemonics(const wxMenu& menu, const std::string& where) {
    std::vector<wxString> items;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            continue;
        }
        items.push_back(item->GetItemLabel());
        if (const wxMenu* sub = item->GetSubMenu()) {
            ExpectMenuItemMnemonics(*sub,
                                    where + " > \"" + item->GetItemLabel().utf8_string() + "\"");
        }
    }
    ExpectMnemonics(items, where);
}

void ExpectMenuMnemonics(wxMenuBar& bar, const std::string& where) {
    std::vector<wxString> titles;
    for (std::size_t index = 0; index < bar.GetMenuCount(); ++index) {
        const wxString title = bar.GetMenuLabel(index);
        titles.push_back(title);
        ExpectMenuItemMnemonics(*bar.GetMenu(index),
                                where + " menu \"" + title.utf8_string() + "\"");
    }
    ExpectMnemonics(titles, where + " menu bar");
}

// Swallows the button presses and close requests of one window and records them, so a key can
// be checked for the button it presses without the button doing its work.
class PressRecorder : public wxEventFilter {
public:
    static constexpr int kClosed = -2;

    explicit PressRecorder(wxWindow& window) : m_window(window) { wxEvtHandler::AddFilter(this); }
    ~PressRecorder() override { wxEvtHandler::RemoveFilter(this); }
    PressRecorder(const PressRecorder&) = delete;
    PressRecorder& operator=(const PressRecorder&) = delete;

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_BUTTON && type != wxEVT_CLOSE_WINDOW) {
            return Event_Skip;
        }
        auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (source == nullptr || wxGetTopLevelParent(source) != &m_window) {
            return Event_Skip;
        }
        presses.push_back(type == wxEVT_CLOSE_WINDOW ? kClosed : event.GetId());
        return Event_Processed;
    }

    std::vector<int> presses;

private:
    wxWindow& m_window;
};

bool TakesKeyboardInput(wxWindow& control) {
    if (!control.IsShownOnScreen() || !control.IsEnabled() || !control.AcceptsFocusFromKeyboard()) {
        return false;
    }
    // Tab reaches the chosen button of a group; the arrows move inside it.
    if (auto* radio = dynamic_cast<wxRadioButton*>(&control)) {
        return radio->GetValue();
    }
    return true;
}

// What the keyboard should reach: a control made of several windows counts once, as a whole.
std::vector<wxWindow*> KeyboardInputs(wxTopLevelWindow& top) {
    std::vector<wxWindow*> inputs;
    for (wxWindow* control : ControlsOf(top)) {
        const bool partOfAnother = std::any_of(inputs.begin(), inputs.end(), [&](wxWindow* outer) {
            return IsWithin(control, outer);
        });
        if (!partOfAnother && TakesKeyboardInput(*control)) {
            inputs.push_back(control);
        }
    }
    return inputs;
}

// Where the keyboard focus is, as GTK sees it: Tab moves the focus into parts of a choice list
// or a combo box that wx does not follow, so wx would answer none. GTK is asked at run time, as
// its headers are no build dependency.
void* FocusedWidget(wxTopLevelWindow& top) {
    using GetFocus = void* (*)(void*);
    static const auto getFocus =
        reinterpret_cast<GetFocus>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
    return getFocus != nullptr ? getFocus(top.GetHandle()) : nullptr;
}

// The deepest control whose widget holds the focus widget.
wxWindow* FocusedControl(wxTopLevelWindow& top) {
    using IsAncestor = int (*)(void*, void*);
    static const auto isAncestor =
        reinterpret_cast<IsAncestor>(dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor"));
    void* focus = FocusedWidget(top);
    if (focus == nullptr || isAncestor == nullptr) {
        return wxWindow::FindFocus();
    }
    wxWindow* holder = nullptr;
    for (wxWindow* control : ControlsOf(top)) {
        void* widget = control->GetHandle();
        if (widget != nullptr && (widget == focus || isAncestor(focus, widget) != 0)) {
            holder = control;
        }
    }
    return holder;
}

// Gives the control the focus; a control made of several windows holds it in one of its parts.
bool Focus(wxTopLevelWindow& top, wxWindow& control) {
    if (&control == &top) {
        return gui_test::WaitForFocus(top);
    }
    top.Raise();
    control.SetFocus();
    return gui_test::WaitFor([&] { return IsWithin(FocusedControl(top), &control); });
}

// The controls Tab gives the focus to, from the first, until it comes back to it.
std::vector<wxWindow*> TabCycle(wxTopLevelWindow& top, wxWindow& first) {
    std::vector<wxWindow*> reached;
    if (!Focus(top, first)) {
        return reached;
    }
    reached.push_back(&first);
    wxUIActionSimulator keyboard;
    bool left = false;
    for (int press = 0; press < 40; ++press) {
        void* before = FocusedWidget(top);
        // Tab types a tab into a text of several lines; Ctrl+Tab leaves it.
        auto* text = dynamic_cast<wxTextCtrl*>(FocusedControl(top));
        const bool typesTabs = text != nullptr && text->IsMultiLine() && text->IsEditable();
        keyboard.Char(WXK_TAB, typesTabs ? wxMOD_CONTROL : wxMOD_NONE);
        if (!gui_test::WaitFor([&] { return FocusedWidget(top) != before; },
                               std::chrono::milliseconds(1500))) {
            break; // Tab is stuck
        }
        wxWindow* now = FocusedControl(top);
        if (now == nullptr) {
            break;
        }
        if (IsWithin(now, &first)) {
            if (left) {
                break;
            }
            continue;
        }
        left = true;
        reached.push_back(now);
    }
    return reached;
}

bool Reached(const std::vector<wxWindow*>& reached, const wxWindow* control) {
    for (wxWindow* each : reached) {
        for (wxWindow* up = each; up != nullptr; up = up->GetParent()) {
            if (up == control) {
                return true;
            }
        }
    }
    return false;
}

// Where Enter should press the default button: a one-line text box that leaves Enter to the
// dialog, else the default button itself.
wxWindow* PlaceForEnter(wxDialog& dialog, const std::vector<wxWindow*>& inputs) {
    for (wxWindow* control : inputs) {
        auto* text = dynamic_cast<wxTextCtrl*>(control);
        if (text != nullptr && !text->IsMultiLine() && !text->HasFlag(wxTE_PROCESS_ENTER) &&
            text->IsEditable()) {
            return text;
        }
    }
    return dialog.GetDefaultItem();
}

// What a dialog's keys should do besides Tab.
enum class Keys {
    kAll,         // Enter presses the default button, Esc cancels
    kInformsOnly, // a window that only informs (About): OK is its one way out, and Esc takes it
    kEscOnly,     // a progress window: its one button cancels the work, and none is the default
};

void ExpectTabReachesEveryInput(wxDialog& dialog, const std::vector<wxWindow*>& inputs,
                                const std::string& name) {
    const std::vector<wxWindow*> reached = TabCycle(dialog, *inputs.front());
    for (wxWindow* control : inputs) {
        EXPECT_TRUE(Reached(reached, control))
            << name << ": Tab never reaches " << NameOf(*control);
    }
}

void ExpectEnterPressesTheDefault(wxDialog& dialog, const std::vector<wxWindow*>& inputs,
                                  const std::string& name) {
    auto* defaultButton = dynamic_cast<wxButton*>(dialog.GetDefaultItem());
    ASSERT_NE(defaultButton, nullptr) << name << " has no default button";
    EXPECT_TRUE(defaultButton->IsEnabled()) << name << ": the default button is greyed";
    wxWindow* place = PlaceForEnter(dialog, inputs);
    PressRecorder recorder(dialog);
    ASSERT_TRUE(place != nullptr && Focus(dialog, *place)) << name;
    wxUIActionSimulator().Char(WXK_RETURN);
    gui_test::WaitFor([&] { return !recorder.presses.empty(); }, std::chrono::milliseconds(3000));
    EXPECT_EQ(recorder.presses, std::vector<int>{defaultButton->GetId()})
        << name << ": Enter in " << NameOf(*place);
}

void ExpectEscCancels(wxDialog& dialog, wxWindow& place, Keys keys, const std::string& name) {
    wxWeakRef<wxDialog> alive(&dialog);
    PressRecorder recorder(dialog);
    ASSERT_TRUE(Focus(dialog, place)) << name;
    wxUIActionSimulator().Char(WXK_ESCAPE);
    gui_test::WaitFor([&] { return !recorder.presses.empty() || !alive || !alive->IsShown(); },
                      std::chrono::milliseconds(3000));
    const bool cancelled =
        !alive || !alive->IsShown() || recorder.presses == std::vector<int>{wxID_CANCEL} ||
        recorder.presses == std::vector<int>{PressRecorder::kClosed} ||
        (keys == Keys::kInformsOnly && recorder.presses == std::vector<int>{wxID_OK});
    EXPECT_TRUE(cancelled) << name << ": Esc pressed "
                           << (recorder.presses.empty() ? 0 : recorder.presses.front());
}

void ExpectKeyboard(wxDialog& dialog, Keys keys, const std::string& name) {
    const std::vector<wxWindow*> inputs = KeyboardInputs(dialog);
    if (!inputs.empty()) {
        ExpectTabReachesEveryInput(dialog, inputs, name);
    }
    if (keys != Keys::kEscOnly) {
        ExpectEnterPressesTheDefault(dialog, inputs, name);
    }
    ExpectEscCancels(dialog, inputs.empty() ? dialog : *inputs.front(), keys, name);
}

UpdateResult Update(const std::string& name, const std::string& folder, VersionNumbers from,
                    VersionNumbers to) {
    UpdateResult update;
    update.name = name;
    update.targetSubPath = folder;
    update.oldVersion = from;
    update.newVersion = to;
    return update;
}

// The classes app/dialogs/ declares, each with the class it derives from, read from its headers.
std::map<std::string, std::string> DeclaredClassesAndBases() {
    static const std::regex declaration(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))");
    std::map<std::string, std::string> bases;
    for (const auto& entry : std::filesystem::directory_iterator(KVT_APP_DIALOGS_DIR)) {
        if (entry.path().extension() != ".h") {
            continue;
        }
        std::ifstream header(entry.path());
        std::ostringstream text;
        text << header.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator match(source.begin(), source.end(), declaration), end;
             match != end; ++match) {
            bases[(*match)[1]] = (*match)[2];
        }
    }
    return bases;
}

// The class and the classes it derives from, as far as the map knows them.
std::vector<std::string> ClassAndBases(std::string name,
                                       const std::map<std::string, std::string>& bases) {
    std::vector<std::string> chain{name};
    for (auto base = bases.find(name); base != bases.end(); base = bases.find(base->second)) {
        chain.push_back(base->second);
    }
    return chain;
}

std::string ClassNameOf(const wxDialog& dialog) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(dialog).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? std::string(name.get()) : std::string(typeid(dialog).name());
}

// One dialog of the program as its window makes it, not yet shown, and what makes it ready for
// the keys (Download Selected waits for a checked row).
struct DialogCase {
    std::string name;
    std::function<wxDialog*()> make;
    Keys keys = Keys::kAll;
    std::function<void(wxDialog&)> prepare = {};
};

class StandInForm : public ConversionForm {
public:
    explicit StandInForm(ConversionKind kind) : m_kind(kind) {}
    ConversionKind Kind() const override { return m_kind; }
    bool LoadInfo(std::vector<ConversionInfoStruct>& infos) override {
        infos = {{"QV2 Power Module", "T1", "", {{"B", ""}, {"A", ""}}},
                 {"QV Seating Module", "V2", "", {{"V3", ""}}}};
        return true;
    }
    CONVERSION_RESULT Convert(const std::string&, const std::string&, const std::string&,
                              bool) override {
        return CONVERSION_DONE;
    }
    const std::vector<ConversionFailureStruct>* Failures(std::string& module, std::string& from,
                                                         std::string& to) const override {
        module = "QV2 Power Module";
        from = "40 A";
        to = "60 A";
        return &m_failures;
    }

private:
    ConversionKind m_kind;
    std::vector<ConversionFailureStruct> m_failures;
};

// The sample module database and text files, as the program finds them in the demo's data
// folder. The text library keeps the first folder it read for the process: this suite binds it
// to the sample files before anything else asks for a text.
class WindowAudit : public testing::Test {
protected:
    void SetUp() override {
        m_savedLanguage = m_prefs.languageName;
        m_prefs.languageName = "English";
        LangString::DestroyInstance();
        ASSERT_TRUE(LangString::Instance()->Works());
        m_facade.ResetProgram();
        ASSERT_TRUE(m_facade.AddModule(kQvMaster, 15));
        m_program = (m_folder.Path() / "chair.opr").string();
        ASSERT_TRUE(m_facade.Save(m_program.c_str()));
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, wxSize(640, 480));
        gui_test::ShowAndWait(*m_parent);
    }
    void TearDown() override {
        gui_test::DeleteTestWindow(m_parent);
        m_facade.ResetProgram();
        m_prefs.languageName = m_savedLanguage;
        LangString::DestroyInstance();
    }

    std::vector<DialogCase> Dialogs() {
        std::vector<DialogCase> cases{
            {"About", [this] { return new CAboutDlg(m_parent, m_facade); }, Keys::kInformsOnly},
            {"Options", [this] { return new OptionsDialog(m_parent, m_facade, m_prefs); }},
            {"ProgramDescription",
             [this] { return new ProgDescriptionDlg(m_parent, &m_facade, UIMODE_ENGINEERING); }},
            {"FindParameter", [this] { return new FindParamDlg(nullptr, m_parent); }},
            {"TypeConversion",
             [this] {
                 return new ModConvDialog(m_parent,
                                          std::make_unique<StandInForm>(ConversionKind::kType));
             }},
            {"VersionReport",
             [this] {
                 auto* report = new ConvReportDialog(
                     m_parent, std::make_unique<StandInForm>(ConversionKind::kVersion),
                     [](const std::string&) { return true; });
                 report->ShowReport(true);
                 return report;
             }},
            {"Updates",
             [this] {
                 return new DBUpdateDlg(m_parent, TwoUpdates(), NoRenewer(), nullptr, m_prefs);
             },
             Keys::kAll,
             [](wxDialog& dialog) {
                 static_cast<DBUpdateDlg&>(dialog).List()->CheckItem(1, true);
             }},
            // A machine where the program's own files belong to the package manager: no program
            // row, and a note more under the explanation.
            {"Updates-program-from-the-package-manager",
             [this] {
                 DBUpdateDlg::SetProgramFolderCheck([](const std::string&) { return false; });
                 auto* dialog =
                     new DBUpdateDlg(m_parent, TwoUpdates(), NoRenewer(), nullptr, m_prefs);
                 DBUpdateDlg::SetProgramFolderCheck(CanCreateAndRenameIn);
                 return dialog;
             },
             Keys::kAll,
             [](wxDialog& dialog) {
                 static_cast<DBUpdateDlg&>(dialog).List()->CheckItem(0, true);
             }},
            {"ProgrammeCopy",
             [this] {
                 auto* copy = new ProgrammeCopyDlg(m_parent, m_facade);
                 EXPECT_TRUE(copy->Start(m_program));
                 return copy;
             }},
            {"Progress", [this] { return new ProgressDialog(m_parent, m_session, false); },
             Keys::kEscOnly},
            {"ProxyAuthentication", [this] { return new ProxyAuthenticateDlg(m_prefs, m_parent); }},
            {"ConditionsOfUse", [this] { return new SplashDialog(m_parent); }},
            {"SystemBuilder",
             [this] {
                 return new SystemBuilderDialog(
                     m_parent, m_facade, system_builder::TemplateFolder(KVT_TEST_DATA_DIR),
                     [](wxWindow&) { return std::optional<std::string>(); });
             }},
            // A template whose modules come in several types: a page of types for each.
            {"SystemBuilder-module-types",
             [this] { return Builder(SystemBuilderDialog::kModuleTypes, "QV full system"); }},
            {"SystemBuilder-finished", [this] { return Builder(SystemBuilderDialog::kFinished); }},
            {"AddModule", [this] { return new ToolsAddModule(m_parent); }},
            {"RemoveModule", [this] { return new ToolsRemoveModule(m_parent); }},
            {"WebProgress", [this] { return new WebProgressDlg(m_parent); }, Keys::kEscOnly},
            {"WebProgress-halfway",
             [this] {
                 auto* progress = new WebProgressDlg(m_parent);
                 progress->Step();
                 progress->Step();
                 progress->Step();
                 return progress;
             },
             Keys::kEscOnly},
        };
        return cases;
    }

    static UpdateLists TwoUpdates() {
        UpdateLists updates;
        updates.programs = {Update("Orvane6", "", {6, 0, 12}, {6, 1, 0})};
        updates.databases = {Update("MDF0100.xmkv", "MDB", {2, 4, 0}, {2, 5, 0})};
        return updates;
    }
    static RenewerLaunch NoRenewer() {
        RenewerLaunch launch;
        launch.program = "/nonexistent/Renewer";
        return launch;
    }

    // The system builder taken to its step as a user takes it: the named template (else the
    // first), the first choice of each later page, then Next.
    SystemBuilderDialog* Builder(SystemBuilderDialog::Step step,
                                 const wxString& templateName = {}) {
        auto* builder = new SystemBuilderDialog(
            m_parent, m_facade, system_builder::TemplateFolder(KVT_TEST_DATA_DIR),
            [](wxWindow&) { return std::optional<std::string>(); });
        for (int page = 0; page < 40 && builder->CurrentStep() < step; ++page) {
            wxListBox& choices = *builder->Choices();
            const int named = builder->CurrentStep() == SystemBuilderDialog::kSelectTemplate &&
                                      !templateName.empty()
                                  ? choices.FindString(templateName)
                                  : 0;
            if (choices.IsShown() && choices.GetCount() > 0 &&
                choices.GetSelection() == wxNOT_FOUND) {
                choices.SetSelection(named);
                wxCommandEvent chosen(wxEVT_LISTBOX, choices.GetId());
                chosen.SetEventObject(&choices);
                chosen.SetInt(named);
                choices.ProcessWindowEvent(chosen);
            }
            gui_test::SendButtonClick(*builder->NextButton());
        }
        EXPECT_EQ(builder->CurrentStep(), step);
        return builder;
    }

    ProgramFolderAsAUser m_asAUser;
    SampleDatabaseScope m_database;
    KI_OrvProg m_facade;
    KI_ControllerSession m_session{m_facade};
    VeskUserPrefs& m_prefs = *VeskUserPrefs::Instance();
    TempFolder m_folder;
    std::string m_program;
    wxFrame* m_parent = nullptr;
    std::string m_savedLanguage;
};

// The run's scale is the screen's: a run meant for 2 that shows 1 would check nothing new.
TEST_F(WindowAudit, TheScaleOfTheRunIsTheWindowsScale) {
    EXPECT_EQ(m_parent->GetContentScaleFactor(), ScaleOfRun());
}

TEST_F(WindowAudit, EveryDialogFitsItsWordsAndAnswersTheKeyboard) {
    for (const DialogCase& dialogCase : Dialogs()) {
        SCOPED_TRACE(dialogCase.name);
        wxWeakRef<wxDialog> dialog(dialogCase.make());
        ASSERT_TRUE(dialog);
        gui_test::ShowAndWait(*dialog);
        gui_test::RepaintAndWait(*dialog);
        gui_test::SaveScreenshot(*dialog, ShotName(dialogCase.name));
        ExpectFitsTheWindowAndItsWords(*dialog, dialogCase.name);
        if (dialogCase.prepare) {
            dialogCase.prepare(*dialog);
        }
        ExpectKeyboard(*dialog, dialogCase.keys, dialogCase.name);
        if (dialog) {
            gui_test::DeleteTestWindow(dialog.get());
        }
        gui_test::RunPendingEvents();
    }
}

// A dialog without a case above is not audited: every dialog class of app/dialogs/ is made by a
// case, itself or a class derived from it.
TEST_F(WindowAudit, EveryDialogOfTheProgramHasACase) {
    const std::map<std::string, std::string> bases = DeclaredClassesAndBases();
    // They only hand their base the program's form: the base's case, over a stand-in form,
    // audits them.
    const std::map<std::string, std::string> auditedAsTheirBase{
        {"ModConvType", "ModConvDialog"},
        {"ModConvVersion", "ModConvDialog"},
        {"ConvReportType", "ConvReportDialog"},
        {"ConvReportVer", "ConvReportDialog"},
    };
    std::set<std::string> made;
    for (const DialogCase& dialogCase : Dialogs()) {
        wxDialog* dialog = dialogCase.make();
        ASSERT_NE(dialog, nullptr) << dialogCase.name;
        const std::vector<std::string> chain = ClassAndBases(ClassNameOf(*dialog), bases);
        made.insert(chain.begin(), chain.end());
        gui_test::DeleteTestWindow(dialog);
    }
    gui_test::RunPendingEvents();
    std::vector<std::string> dialogClasses;
    for (const auto& [name, base] : bases) {
        const std::vector<std::string> chain = ClassAndBases(name, bases);
        if (chain.back() == "wxDialog") {
            dialogClasses.push_back(name);
        }
    }
    EXPECT_GT(dialogClasses.size(), 10u) << "the headers of " << KVT_APP_DIALOGS_DIR;
    for (const std::string& name : dialogClasses) {
        const auto asBase = auditedAsTheirBase.find(name);
        const bool audited = made.contains(name) ||
                             (asBase != auditedAsTheirBase.end() && made.contains(asBase->second) &&
                              bases.at(name) == asBase->second);
        EXPECT_TRUE(audited) << name << ": a dialog of the program that no case makes";
    }
}

// The program's message boxes, each of its kinds, shown for real (the toolkit's own window):
// drawn before they are answered, with the buttons their style names, over the main window.
TEST_F(WindowAudit, EveryKindOfMessageBoxIsDrawnWithItsButtonsBeforeItIsAnswered) {
    const struct {
        const char* name;
        wxString text;
        long style;
        std::vector<int> buttons;
        int answer;
        int result;
    } boxes[] = {
        {"port-missing",
         "COM1 Port not available",
         wxOK | wxICON_WARNING,
         {gui_test::kNativeResponseOk},
         gui_test::kNativeResponseOk,
         wxID_OK},
        {"erase-question",
         "Are you sure you want to erase the controller?",
         wxYES_NO | wxICON_QUESTION,
         {gui_test::kNativeResponseYes, gui_test::kNativeResponseNo},
         gui_test::kNativeResponseNo,
         wxID_NO},
        {"plugin-error",
         "Plug-in Error: Could not log on to Controller",
         wxOK | wxICON_ERROR,
         {gui_test::kNativeResponseOk},
         gui_test::kNativeResponseOk,
         wxID_OK},
        {"information",
         "Read success",
         wxOK | wxICON_INFORMATION,
         {gui_test::kNativeResponseOk},
         gui_test::kNativeResponseOk,
         wxID_OK},
        // The web update check's boxes, in their own words.
        {"update-cannot-connect",
         Text(kTextCannotConnect),
         wxOK | wxICON_EXCLAMATION,
         {gui_test::kNativeResponseOk},
         gui_test::kNativeResponseOk,
         wxID_OK},
        {"update-all-current",
         Text(kTextAllCurrent),
         wxOK | wxICON_INFORMATION,
         {gui_test::kNativeResponseOk},
         gui_test::kNativeResponseOk,
         wxID_OK},
        {"update-file-without-version",
         TextFormat::Texts(Text(kTextNoVersion), {"MDF0100.xmkv"}),
         wxYES_NO | wxICON_QUESTION,
         {gui_test::kNativeResponseYes, gui_test::kNativeResponseNo},
         gui_test::kNativeResponseYes,
         wxID_YES},
    };
    const gui_test::LetDialogsThrough shownForReal;
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        bool drawn = false;
        std::vector<int> shownButtons;
        wxTimer looker;
        looker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            void* dialog = gui_test::ShownNativeDialog("GtkMessageDialog");
            if (dialog == nullptr || !gui_test::SaveNativeDialogScreen(
                                         dialog, ShotName(std::string("box-") + box.name))) {
                return;
            }
            looker.Stop();
            drawn = true;
            for (const int response : box.buttons) {
                if (gui_test::NativeButtonShown(dialog, response)) {
                    shownButtons.push_back(response);
                }
            }
            gui_test::AnswerNativeDialog(dialog, box.answer);
        });
        looker.Start(100);
        const int result = ShowMessageBox(box.text, box.style, m_parent);
        looker.Stop();
        EXPECT_TRUE(drawn) << "the box was answered before it was drawn";
        EXPECT_EQ(shownButtons, box.buttons);
        EXPECT_EQ(result, box.result);
    }
}

// The main window in each mode a user may choose, with a program open, in English and German.
TEST_F(WindowAudit, TheMainWindowFitsAndEveryMenuItemHasItsOwnMnemonic) {
    const struct {
        eUIMODE mode;
        const char* name;
    } modes[] = {{UIMODE_ENGINEERING, "engineering"},
                 {UIMODE_ADVANCED, "advanced"},
                 {UIMODE_STANDARD, "standard"},
                 {UIMODE_LITE, "lite"},
                 {UIMODE_WRITE, "write"}};
    for (const char* language : {"English", "Deutsch"}) {
        m_prefs.languageName = language;
        LangString::DestroyInstance();
        for (const auto& mode : modes) {
            const std::string where = std::string(language) + " " + mode.name;
            SCOPED_TRACE(where);
            UiModeScope current(mode.mode);
            auto* frame = new GUIManager(m_facade);
            frame->Document().title = "chair.opr";
            frame->Document().kind = eDocProgram;
            frame->RefreshView();
            gui_test::ShowAndWait(*frame);
            ExpectMenuMnemonics(*frame->GetMenuBar(), where);
            ExpectFitsTheWindowAndItsWords(*frame, where);
            if (mode.mode == UIMODE_STANDARD || mode.mode == UIMODE_ENGINEERING) {
                gui_test::RepaintAndWait(*frame);
                gui_test::SaveScreenshot(
                    *frame, ShotName(std::string("main-") + language + "-" + mode.name));
            }
            gui_test::DeleteTestWindow(frame);
        }
    }
}

// The Tools menu's plug-ins, as the program offers those of its "Plug Ins" folder: each item has
// a key of its own, and the open sub-menu fits its words.
TEST_F(WindowAudit, ThePluginsMenuGivesEachPlugInItsOwnMnemonic) {
    PlugInFolder folder;
    folder.Add("Zeta", "Zeta.o6p");
    folder.Add("alpha", "alpha.o6p");
    folder.Add("Zeta", "Zulu.o6p");
    const PlugInManager plugIns(folder.Path(), m_facade);
    UiModeScope current(UIMODE_ENGINEERING);
    auto* frame = new GUIManager(m_facade);
    gui_test::ShowAndWait(*frame);
    wxMenu* tools = frame->GetMenuBar()->GetMenu(1);
    ASSERT_TRUE(!tools->GetMenuItems().empty() && tools->GetMenuItems().back()->IsSubMenu());
    const wxMenu& subMenu = *tools->GetMenuItems().back()->GetSubMenu();
    std::vector<wxString> labels;
    for (const wxMenuItem* item : subMenu.GetMenuItems()) {
        labels.push_back(item->GetItemLabel());
    }
    EXPECT_EQ(labels, (std::vector<wxString>{"&Zeta Tool", "Z&eta Tool",
                                             "&Alpha tool with a name longer than the "}));
    ExpectMenuMnemonics(*frame->GetMenuBar(), "with plug-ins");
    gui_test::DeleteTestWindow(frame);
}

// A user whose preference names German sees the whole menu in German, not the English of the
// parent language and not the built-in words.
TEST_F(WindowAudit, AGermanProfileShowsGermanMenus) {
    m_prefs.languageName = "Deutsch";
    LangString::DestroyInstance();
    UiModeScope current(UIMODE_STANDARD);
    auto* frame = new GUIManager(m_facade);
    gui_test::ShowAndWait(*frame);
    wxMenuBar& bar = *frame->GetMenuBar();
    const std::vector<wxString> titles{"&Datei", "&Extras", "&Hilfe"};
    ASSERT_GE(bar.GetMenuCount(), titles.size());
    for (std::size_t index = 0; index < titles.size(); ++index) {
        EXPECT_EQ(bar.GetMenuLabel(index), titles[index]);
    }
    const std::vector<wxString> file{"&Neues Programm erstellen", wxString::FromUTF8("Ö&ffnen..."),
                                     "Speichern &unter...", "&Drucken...", "&Beenden"};
    std::vector<wxString> shown;
    for (const wxMenuItem* item : bar.GetMenu(0)->GetMenuItems()) {
        if (!item->IsSeparator()) {
            shown.push_back(item->GetItemLabel());
        }
    }
    EXPECT_EQ(shown, file);
    for (const wxMenuItem* item : bar.GetMenu(1)->GetMenuItems()) {
        EXPECT_FALSE(item->GetItemLabel().StartsWith("_")) << item->GetItemLabel();
    }
    EXPECT_EQ(bar.GetMenu(1)->FindItemByPosition(0)->GetItemLabel(), "&Lesen");
    gui_test::RepaintAndWait(*frame);
    gui_test::SaveScreenshot(*frame, ShotName("main-german-menus"));
    gui_test::DeleteTestWindow(frame);
}

} // namespace
} // namespace window_audit
