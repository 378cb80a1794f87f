// A protocol for comms-thread and block-cache tests: a controller's blocks in memory, the calls
// it was asked in order, and failures a test arranges (per call name, for the next n calls).
// It derives from the plain protocol base, or from a controller protocol where the code under
// test asks which protocol class it has; every exchange is the fake's either way.
#pragma once

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/thread/KS_ObserverList.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

template <class Base> class BasicFakeProtocol : public Base {
public:
    using Key = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

    // The controller's copy of a block of the module talking.
    void Store(std::uint16_t module, std::uint16_t block, std::uint16_t subBlock,
               std::vector<std::uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_memory[{module, block, subBlock}] = std::move(bytes);
    }
    std::vector<std::uint8_t> Stored(std::uint16_t module, std::uint16_t block,
                                     std::uint16_t subBlock) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_memory[{module, block, subBlock}];
    }
    // The next `count` calls of the operation fail (count < 0: every call).
    void Fail(const std::string& operation, int count = -1) { FailAfter(operation, 0, count); }
    // The next `passes` calls of the operation answer as usual, the `count` after them fail.
    void FailAfter(const std::string& operation, int passes, int count = -1) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failures[operation] = count;
        m_passes[operation] = passes;
    }
    // A read-back (the read that follows a write) answers these bytes.
    void ReadBackAs(std::vector<std::uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_readBack = std::move(bytes);
        m_readBackSet = true;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
    }
    int Count(const std::string& operation) {
        std::lock_guard<std::mutex> guard(m_lock);
        int count = 0;
        for (const std::string& call : m_calls) {
            count += call.rfind(operation, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    bool TestLoggedOn() override { return Answer("TestLoggedOn"); }
    bool TestLoggedOff() override { return Answer("TestLoggedOff"); }
    bool Logon() override {
        if (!Answer("Logon")) {
            return false;
        }
        this->talkingModule = addressedAfterLogon.value_or(answeringModule);
        this->masterModule = answeringModule;
        return true;
    }
    bool Logoff() override { return Answer("Logoff"); }
    bool EraseEventLog() override { return Answer("EraseEventLog " + Hex(this->talkingModule)); }
    bool EnterProgramMode() override { return Answer("EnterProgramMode"); }
    bool LeaveProgramMode() override { return Answer("LeaveProgramMode"); }
    bool EnterReadMode() override { return Answer("EnterReadMode"); }
    bool LeaveReadMode() override { return Answer("LeaveReadMode"); }
    bool SetTalkingModule(std::uint16_t moduleId, int) override {
        if (!Answer("SetTalkingModule " + Hex(moduleId))) {
            return false;
        }
        // As the controller protocols do, 0 names the master.
        this->talkingModule = moduleId == 0 ? this->masterModule : moduleId;
        return true;
    }
    std::uint16_t GetTalkingModule() override { return this->talkingModule; }
    int GetLogInDelay() override { return logInDelay; }
    bool SwitchToHighSpeedComm() override { return Answer("SwitchToHighSpeedComm"); }
    void ResetHighSpeedComm() override { Answer("ResetHighSpeedComm"); }
    bool PowerSleep() override { return Answer("PowerSleep"); }
    bool TestSleep() override { return Answer("TestSleep"); }
    bool PowerCycle() override {
        if (!Answer("PowerCycle")) {
            return false;
        }
        this->talkingModule = 0;
        return true;
    }
    void AddMasterModule(MOD_TABLE* table) override {
        Answer("AddMasterModule");
        table->try_emplace(this->talkingModule, MakeProtocolModInfo(this->moduleVersion));
        for (const std::uint16_t other : otherModules) {
            table->try_emplace(other, MakeProtocolModInfo(this->moduleVersion));
        }
    }
    bool DoBackgroundWork(KS_CommsContext*) override { return Answer("DoBackgroundWork"); }

    bool WriteBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                    const std::uint8_t* data, std::uint16_t length) override {
        if (!Answer("WriteBlock " + std::string(script) + " " + Hex(block) + " " + Hex(subBlock))) {
            return false;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_memory[{this->talkingModule, block, subBlock}].assign(data, data + length);
        m_lastWasWrite = true;
        return true;
    }
    bool ReadBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                   std::uint8_t* buffer, std::uint16_t length, std::uint8_t flags,
                   std::uint16_t* bytesStored) override {
        if (holdReads) {
            // A long read: it runs until an abort is asked for.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!AbortRequested && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (AbortRequested) {
            Answer("ReadBlock aborted");
            return false;
        }
        if (!Answer("ReadBlock " + std::string(script) + " " + Hex(block) + " " + Hex(subBlock) +
                    " len " + std::to_string(length) + " flags " + Hex(flags))) {
            return false;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        const bool readBack = m_lastWasWrite && m_readBackSet;
        m_lastWasWrite = false;
        const auto found = m_memory.find({this->talkingModule, block, subBlock});
        if (!readBack && found == m_memory.end()) {
            return false;
        }
        const std::vector<std::uint8_t>& bytes = readBack ? m_readBack : found->second;
        std::memcpy(buffer, bytes.data(), bytes.size());
        *bytesStored = static_cast<std::uint16_t>(bytes.size());
        if (this->observerList != nullptr) {
            this->observerList->Notify(8, static_cast<LParam>(bytes.size()));
        }
        return true;
    }

    int logInDelay = 0;
    // The module that answers a log-on, and the others its table lists.
    std::uint16_t answeringModule = 0x0800;
    // The module a log-on leaves addressed, when not the one answering.
    std::optional<std::uint16_t> addressedAfterLogon;
    std::vector<std::uint16_t> otherModules;
    std::atomic<bool> holdReads{false};

private:
    static std::string Hex(unsigned value) {
        char text[16];
        std::snprintf(text, sizeof(text), "%04X", value);
        return text;
    }
    bool Answer(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
        for (auto& [operation, count] : m_failures) {
            if (call.rfind(operation, 0) == 0 && m_passes[operation] > 0) {
                --m_passes[operation];
                continue;
            }
            if (call.rfind(operation, 0) == 0 && count != 0) {
                if (count > 0) {
                    --count;
                }
                return false;
            }
        }
        return true;
    }

    std::mutex m_lock;
    std::map<Key, std::vector<std::uint8_t>> m_memory;
    std::map<std::string, int> m_failures;
    std::map<std::string, int> m_passes;
    std::vector<std::string> m_calls;
    std::vector<std::uint8_t> m_readBack;
    bool m_readBackSet = false;
    bool m_lastWasWrite = false;
};

using FakeProtocol = BasicFakeProtocol<KS_CommsProtocolABC>;
