// A transport for protocol tests: records every byte sent with its tick, answers each byte sent
// as the test scripted it (an echo, a reply arriving some milliseconds later, or nothing), and
// serves received bytes by the process clock, so a test on a manual clock runs without waiting.
#pragma once

#include "comms/transport/KS_CommsInterfaceABC.h"
#include "platform/TickClock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScriptedTransport : public KS_CommsInterfaceABC {
public:
    struct Sent {
        std::uint8_t byte;
        std::uint32_t tick;
    };

    // No top-bit rules unless a test sets them; every byte is echoed unless told otherwise.
    ScriptedTransport() {
        TXSetTopBit = 0;
        RXClearTopBit = 0;
    }

    // What a byte gets back when no answer is queued for it: its echo, or nothing.
    void EchoByDefault(bool echo) { m_echo = echo; }
    // The answer to the next byte sent that has none yet, in place of its echo: the reply
    // (empty: nothing) arriving the delay after the byte.
    void Answer(std::string reply, std::uint32_t delayMs = 0) {
        m_answers.emplace_back(std::move(reply), delayMs);
    }
    // Decides the answer to every byte sent that has no queued answer: the reply (echo included
    // when wanted), or no value for the default.
    using Responder = std::function<std::optional<std::string>(std::uint8_t byte)>;
    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    // Bytes that arrive unasked, the delay from now.
    void Arrive(const std::string& bytes, std::uint32_t delayMs = 0) {
        const std::uint32_t at = GetTickCount() + delayMs;
        for (const char c : bytes) {
            m_incoming.push_back({static_cast<std::uint8_t>(c), at});
        }
    }

    const std::vector<Sent>& SentBytes() const { return m_sent; }
    std::string SentText() const {
        std::string text;
        for (const Sent& sent : m_sent) {
            text += static_cast<char>(sent.byte);
        }
        return text;
    }
    int Purges() const { return m_purges; }
    // The line settings of every Configure, in order.
    const std::vector<COMMS_PROTOCOL_DATA>& Configured() const { return m_configured; }
    std::size_t Waiting() const { return m_incoming.size(); }

    bool Purge() override {
        ++m_purges;
        // Only what has arrived is dropped; a reply still on its way comes later.
        const std::uint32_t now = GetTickCount();
        std::deque<Sent> later;
        for (const Sent& byte : m_incoming) {
            if (!Arrived(byte, now)) {
                later.push_back(byte);
            }
        }
        m_incoming = std::move(later);
        return true;
    }

private:
    static bool Arrived(const Sent& byte, std::uint32_t now) {
        return static_cast<std::int32_t>(now - byte.tick) >= 0;
    }

    void TX(std::uint8_t byte) override {
        const std::uint32_t now = GetTickCount();
        m_sent.push_back({byte, now});
        if (!m_answers.empty()) {
            const auto [reply, delay] = m_answers.front();
            m_answers.pop_front();
            for (const char c : reply) {
                m_incoming.push_back({static_cast<std::uint8_t>(c), now + delay});
            }
            return;
        }
        if (m_responder) {
            if (const std::optional<std::string> reply = m_responder(byte)) {
                for (const char c : *reply) {
                    m_incoming.push_back({static_cast<std::uint8_t>(c), now});
                }
                return;
            }
        }
        if (m_echo) {
            m_incoming.push_back({byte, now});
        }
    }

    bool Config(const COMMS_PROTOCOL_DATA* data) override {
        m_configured.push_back(*data);
        return true;
    }

    int RX(std::uint32_t timeoutMs, int wanted) override {
        const std::uint32_t start = GetTickCount();
        do {
            while (!m_incoming.empty() && Arrived(m_incoming.front(), GetTickCount())) {
                const int byte = m_incoming.front().byte;
                m_incoming.pop_front();
                if (wanted == -1 || wanted == byte) {
                    return byte;
                }
            }
            if (timeoutMs == 0) {
                break;
            }
            SleepFor(std::chrono::milliseconds(1));
        } while (!TimedOut(start, timeoutMs));
        return -1;
    }

    bool m_echo = true;
    Responder m_responder;
    std::deque<std::pair<std::string, std::uint32_t>> m_answers;
    std::deque<Sent> m_incoming;
    std::vector<Sent> m_sent;
    int m_purges = 0;
    std::vector<COMMS_PROTOCOL_DATA> m_configured;
};
