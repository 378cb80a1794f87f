// What the web update check's thread asks of the GUI thread: the progress window, the boxes, the
// proxy dialog and the results. The wx implementation hands each call to the GUI thread and
// waits until it is done; tests give a stand-in. No wx here.
#pragma once

#include "update/UpdateCheckSteps.h"
#include "update/VeskUpdater.h"

#include <string>

class UpdateCheckGui : public ProxyCredentialsAsker {
public:
    // One step of the progress window (of five), and its close: nothing once the window is gone.
    virtual void Step() = 0;
    virtual void Close() = 0;
    // The box of the message; returns when the user closed it.
    virtual void ShowMessage(UpdateMessage message) = 0;
    // Text 118 naming the file: true for Yes.
    virtual bool AskContinueWithoutVersion(const std::string& fileName) = 0;
    // Shows the available updates with the proxy credentials a download needs; returns once they
    // are shown, the user choosing while the check ends.
    virtual void ShowResults(const UpdateLists& updates, const VeskUpdater& request) = 0;
};
