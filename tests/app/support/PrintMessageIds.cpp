// Prints the ids a fresh process of the program gets for its window messages, one hexadecimal
// number a line in their registration order, for the test that compares two processes.
#include "ui/RegisteredMessages.h"

#include <cstdio>

int main() {
    const registered_messages::Ids& ids = registered_messages::Register();
    for (const MessageId id : {ids.commsThread, ids.commsStatus, ids.conversionComplete,
                               ids.programElementChanged, ids.fileOpen}) {
        std::printf("%X\n", static_cast<unsigned>(id));
    }
    return 0;
}
