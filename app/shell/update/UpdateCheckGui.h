// What the web update check's thread asks of the GUI thread. The wx implementation hands each
// call to the GUI thread and waits for its answer; tests give a stand-in. No wx here.
#pragma once

#include "shell/update/VeskUpdater.h"

class UpdateCheckGui : public ProxyCredentialsAsker {
public:
    // One step of the progress window (of five).
    virtual void Step() = 0;
    // Closes the progress window; nothing when the user closed it already.
    virtual void Close() = 0;
};
