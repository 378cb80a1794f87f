// Registered window messages: each message name gets one id from 0xC000 up for the life of the
// process, so the core and the GUI agree on ids without a shared list.
#pragma once

#include "KVT_Export.h"
#include "platform/MessageTarget.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class KVT_CORE_API MessageRegistry {
public:
    static constexpr MessageId kFirstId = 0xC000;
    static constexpr MessageId kLastId = 0xFFFF;

    // The name's id, the next free one on the name's first use; the same name always gives the
    // same id. 0 for an empty name, or for a new name once every id is taken.
    MessageId Register(std::string_view name);

    // The one table of the process, shared by every deliverable that links the core.
    static MessageRegistry& Process();

private:
    std::mutex m_lock;
    std::map<std::string, MessageId, std::less<>> m_ids;
};

// Registers the name in the process's table.
KVT_CORE_API MessageId RegisterWindowMessage(std::string_view name);
