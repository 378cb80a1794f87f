// What the update check's sequence (RunUpdateCheck) asks of the thread that runs it: the
// requests, the progress window, the boxes, the result and the log. The program's implementation
// runs on the update-check thread and hands every window to the GUI thread; tests give a
// stand-in that records the calls.
#pragma once

#include "UpdateVersions.h"

#include <string>

// The boxes with an OK button that end a check.
enum class UpdateMessage {
    kCannotConnect, // text 132, exclamation icon: a request failed or its answer was no XML
    kAllCurrent,    // text 119, information icon: no update available
};

class UpdateCheckSteps {
public:
    virtual ~UpdateCheckSteps() = default;

    // Points the following requests at the URL. The sequence passes only URLs that
    // SplitHttpsUrl splits.
    virtual void SetURL(const std::string& url) = 0;
    // Asks the service at the current URL and appends the answer's body; false when the request
    // failed in any way (no status 200 or 206, cancelled proxy authentication, time-out, ...).
    virtual bool FetchAnswer(std::string& body) = 0;

    // One step of the progress window (five in a whole check), and its close. Both do nothing
    // once the user has closed the window.
    virtual void Step() = 0;
    virtual void Close() = 0;

    // Shows the box and returns when the user has closed it.
    virtual void ShowMessage(UpdateMessage message) = 0;
    // Text 118 naming the file as found, buttons Yes and No, question icon: true for Yes (go on
    // without that file), false for No (stop the check).
    virtual bool AskContinueWithoutVersion(const std::string& fileName) = 0;
    // The available updates, at least one. Returns once they are shown.
    virtual void ShowResults(const UpdateLists& updates) = 0;

    // One line for the program's log.
    virtual void Log(const std::string& line) = 0;
};
