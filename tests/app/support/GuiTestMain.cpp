// The main of the window tests: GoogleTest runs inside the main loop of the program's own
// application class, so windows are built, shown and driven as in the program, and whatever the
// program does before its start-up (registering its window messages) has happened. wx's assertions
// and any box no test expected fail the running test instead of opening a modal box that would hang
// a run without a person.
#include "frame/App.h"
#include "support/GuiTest.h"
#include "support/TestWatchdog.h"
#include "ui/LangString.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assertion \"" << condition.utf8_string() << "\" failed in " << function.utf8_string()
        << ": " << message.utf8_string();
}

// The last hook asked: a dialog that no wxTEST_DIALOG of the running test answered.
class RefuseUnexpectedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        // A test driving dialogs by other means lets them open.
        if (gui_test::DialogsLetThrough()) {
            return wxID_NONE;
        }
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            text = box->GetMessage();
        }
        ADD_FAILURE() << "a dialog no test expected was shown: \"" << text.utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class GuiTestApp : public App {
public:
    bool OnInit() override {
        // Not the program's start-up: each test builds the windows it tests. Nor wxApp::OnInit,
        // which would parse GoogleTest's flags as the program's command line.
        wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        m_refuseDialogs.Register();
        // The text library keeps the first folder it reads for the process: bound here to the
        // run's own data folder, which holds no text files, the windows show their built-in
        // texts; a suite about the text files binds it to them before anything else.
        LangString::Instance();
        CallAfter([this] {
            m_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return m_result;
    }
    int OnExit() override {
        m_refuseDialogs.Unregister();
        return App::OnExit();
    }

private:
    RefuseUnexpectedDialogs m_refuseDialogs;
    int m_result = 1;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // A window test that waits for an event that never comes ends at its limit, with stacks.
    TestWatchdog::Install();
    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(new GuiTestApp);
    return wxEntry(argc, argv);
}
