// A comms notification as an observer takes it from its message queue, read through typed
// accessors: its code, the number it carries, and for the log-on the modules the comms thread
// found. Neither the GUI nor the tools cast the raw parameter the comms thread posted.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_CommsNotifications.h"
#include "platform/MessageTarget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KVT_CORE_API KI_CommsNotification {
public:
    // The wParam and lParam of the observer message.
    KI_CommsNotification(WParam wParam, LParam lParam);
    explicit KI_CommsNotification(const PostedMessage& message);

    KS_CommsCode Code() const { return m_code; }
    // What the notification counts: the modules found for the log-on, else the number posted
    // (the bytes of a transfer that starts or progresses; 0 for a code that counts nothing).
    long Number() const;
    // For the log-on: the IDs of the modules found, ascending; empty for any other code.
    std::vector<std::uint16_t> LogonModuleIds() const;

private:
    // The facade hands the raw parameter on to the comms manager, which copies the log-on's map
    // while it handles the notification.
    friend class KI_OrvProg;

    KS_CommsCode m_code;
    LParam m_lParam;
};
