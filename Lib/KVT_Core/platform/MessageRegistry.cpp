/*
 * Hands out message ids by name from one mutex-guarded map, so threads that register the same name
 * get the same id.
 */
#include "platform/MessageRegistry.h"

MessageId MessageRegistry::Register(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (const auto known = m_ids.find(name); known != m_ids.end()) {
        return known->second;
    }
    // Names are never removed, so the map's size gives the next free id: with two names stored,
    // the third gets 0xC002.
    const MessageId next = kFirstId + static_cast<MessageId>(m_ids.size());
    if (next > kLastId) {
        return 0;
    }
    m_ids.emplace(std::string(name), next);
    return next;
}

MessageRegistry& MessageRegistry::Process() {
    // Never destroyed: a thread or a static destructor that registers late still finds it.
    static MessageRegistry* const table = new MessageRegistry;
    return *table;
}

MessageId RegisterWindowMessage(std::string_view name) {
    return MessageRegistry::Process().Register(name);
}
