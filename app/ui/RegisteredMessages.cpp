#include "ui/RegisteredMessages.h"

#include "platform/MessageRegistry.h"

namespace registered_messages {

const Ids& Register() {
    // One function registers them all, in one statement order: ids given by separate static
    // variables would follow the link order of their files.
    static const Ids ids = [] {
        Ids registered;
        registered.commsThread = RegisterWindowMessage(kCommsThreadName);
        registered.commsStatus = RegisterWindowMessage(kCommsStatusName);
        registered.conversionComplete = RegisterWindowMessage(kConversionCompleteName);
        registered.programElementChanged = RegisterWindowMessage(kProgramElementChangedName);
        registered.fileOpen = RegisterWindowMessage(kFileOpenName);
        return registered;
    }();
    return ids;
}

} // namespace registered_messages
