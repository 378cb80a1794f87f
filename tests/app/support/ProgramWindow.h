// The program's own start-up run inside the window tests: its main window, the conditions of
// use answered, and what exit does to the window and the port.
#pragma once

#include "dialogs/SplashDialog.h"
#include "frame/App.h"
#include "frame/GUIManager.h"

#include "facade/KI_OrvProg.h"
#include "services/CSingleton.h"
#include "services/KS_Security.h"
#include "support/GuiTest.h"

#include <wx/testing.h>

namespace gui_test {

// The window tests run inside a class derived from the program's application class.
inline App& TheApp() {
    return static_cast<App&>(*wxTheApp);
}

// The program's main window, unless it is going.
inline GUIManager* MainWindow() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* frame = dynamic_cast<GUIManager*>(window);
            frame != nullptr && !frame->IsBeingDeleted()) {
            return frame;
        }
    }
    return nullptr;
}

// What exit does: the window closes and the port with it, so the connected system gives back
// the module definitions it borrowed.
inline void CloseProgram() {
    if (GUIManager* frame = MainWindow()) {
        frame->Close();
        EXPECT_TRUE(WaitFor([] { return MainWindow() == nullptr; }));
    }
    if (KI_OrvProg* facade = TheApp().Facade()) {
        facade->CloseCommPort();
    }
    CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
}

// Answers the conditions of use.
class AnswerConditions : public wxExpectModalBase<SplashDialog, AnswerConditions> {
public:
    explicit AnswerConditions(int answer) : m_answer(answer) {}

protected:
    int OnInvoked(SplashDialog*) const override { return m_answer; }

private:
    int m_answer;
};

} // namespace gui_test
