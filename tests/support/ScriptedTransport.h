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

    // From now on, once what is queued has been read, the line sends the bytes over and over:
    // a foreign device or a noisy cable that does not fall silent. The next byte is always
    // there, as in the buffer of a line faster than its reader, and each one read lets the
    // period pass. The line falls silent after `most` bytes, so that a reader which never
    // gives up still ends its test.
    void Stream(std::string bytes, std::uint32_t periodMs = 1, std::size_t most = 1000000) {
        m_stream = std::move(bytes);
        m_streamPeriod = periodMs;
        m_streamed = 0;
        m_streamMost = most;
    }
    std::size_t StreamedCount() const { return m_streamed; }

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
        m_streamedQueued = false;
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
            QueueStreamed();
            while (!m_incoming.empty() && Arrived(m_incoming.front(), GetTickCount())) {
                const int byte = m_incoming.front().byte;
                m_incoming.pop_front();
                if (m_streamedQueued) {
                    m_streamedQueued = false;
                    SleepFor(std::chrono::milliseconds(m_streamPeriod));
                }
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

    void QueueStreamed() {
        if (m_stream.empty() || !m_incoming.empty() || m_streamed >= m_streamMost) {
            return;
        }
        m_incoming.push_back(
            {static_cast<std::uint8_t>(m_stream[m_streamed % m_stream.size()]), GetTickCount()});
        m_streamedQueued = true;
        ++m_streamed;
    }

    bool m_echo = true;
    std::string m_stream;
    std::uint32_t m_streamPeriod = 1;
    bool m_streamedQueued = false; // the byte at the front is a streamed one
    std::size_t m_streamed = 0;
    std::size_t m_streamMost = 0;
    Responder m_responder;
    std::deque<std::pair<std::string, std::uint32_t>> m_answers;
    std::deque<Sent> m_incoming;
    std::vector<Sent> m_sent;
    int m_purges = 0;
    std::vector<COMMS_PROTOCOL_DATA> m_configured;
};
