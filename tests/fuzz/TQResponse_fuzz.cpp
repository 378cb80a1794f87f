// Feeds arbitrary controller answers to the TQ protocol. Bit 0 of the first byte picks the
// exchange: a log-on (the response reader, every retry, the version mapping and the version
// query) or a block read into a 4-byte buffer. The rest is a list of answers, each a length
// byte and that many bytes; every command frame the protocol sends is answered, as its last
// byte goes out, by the next answer of the list (nothing once the list is used up). What the
// protocol accepts must be what the answers said: the module version comes from the mapping
// of the identity word or from the queried answer, and a block read stores the answer's data.
#include "comms/protocol/KS_TQProtocol.h"
#include "fuzz/FuzzTickClock.h"
#include "support/ScriptedTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kLogonCommand = 0x18;
constexpr std::uint8_t kVersionCommand = 0xB8;
constexpr std::uint8_t kReadCommand = 33; // "33"

// Cuts the input into answers and hands them out, one per command frame sent.
class FrameAnswers {
public:
    FrameAnswers(const std::uint8_t* data, std::size_t size) {
        for (std::size_t pos = 0; pos < size;) {
            const std::size_t length = std::min<std::size_t>(data[pos], size - pos - 1);
            m_answers.emplace_back(reinterpret_cast<const char*>(data + pos + 1), length);
            pos += 1 + length;
        }
    }

    // Bytes outside a frame (heartbeats) get no answer; a frame's eighth byte gets the next.
    std::optional<std::string> OnByteSent(std::uint8_t byte) {
        if (m_inFrame == 0 && byte != kStart) {
            return std::nullopt;
        }
        m_frame[m_inFrame++] = byte;
        if (m_inFrame < KS_TQProtocol::kFrameBytes) {
            return std::nullopt;
        }
        m_inFrame = 0;
        std::string answer = m_next < m_answers.size() ? m_answers[m_next++] : std::string();
        m_lastAnswerTo[m_frame[1]] = answer;
        return answer;
    }

    // The four data bytes of the frame the protocol read from the last answer to the command:
    // the first start byte and the seven bytes after it. Nothing when that answer holds none.
    std::optional<std::string> AcceptedData(std::uint8_t command) const {
        const std::optional<std::string>& answer = m_lastAnswerTo[command];
        if (!answer) {
            return std::nullopt;
        }
        const std::size_t start = answer->find(static_cast<char>(kStart));
        if (start == std::string::npos || answer->size() - start < KS_TQProtocol::kFrameBytes) {
            return std::nullopt;
        }
        return answer->substr(start + 2, KS_TQProtocol::kDataBytes);
    }

private:
    std::vector<std::string> m_answers;
    std::size_t m_next = 0;
    std::uint8_t m_frame[KS_TQProtocol::kFrameBytes] = {};
    std::size_t m_inFrame = 0;
    std::optional<std::string> m_lastAnswerTo[256];
};

std::uint8_t Byte(const std::string& data, std::size_t index) {
    return static_cast<std::uint8_t>(data[index]);
}

// A log-on that succeeded took its version from the mapping, or from the query when the
// mapping asks for one.
void CheckLogon(KS_TQProtocol& protocol, const FrameAnswers& answers) {
    if (!protocol.Logon()) {
        return;
    }
    const std::optional<std::string> identity = answers.AcceptedData(kLogonCommand);
    if (!identity || protocol.GetMasterModule() != KS_TQProtocol::kSystemModule) {
        std::abort();
    }
    const auto word = static_cast<std::uint16_t>((Byte(*identity, 0) << 8) | Byte(*identity, 1));
    std::uint16_t mapped = 0;
    switch (KS_TQProtocol::VersionOfWord(word, mapped)) {
    case KS_TQProtocol::eVersionKnown:
        if (protocol.GetModuleDFVN() != mapped) {
            std::abort();
        }
        break;
    case KS_TQProtocol::eVersionAsked: {
        const std::optional<std::string> queried = answers.AcceptedData(kVersionCommand);
        if (!queried || protocol.GetModuleDFVN() != Byte(*queried, 0)) {
            std::abort();
        }
        break;
    }
    case KS_TQProtocol::eVersionUnknown:
        std::abort();
    }
}

void CheckBlockRead(KS_TQProtocol& protocol, const FrameAnswers& answers, std::uint8_t subBlock) {
    std::uint8_t buffer[6] = {0xA5, 0, 0, 0, 0, 0xA5};
    std::uint16_t stored = 0xFFFF;
    const bool read = protocol.ReadBlock("33", 1, subBlock, buffer + 1, 4, 0, &stored);
    if (buffer[0] != 0xA5 || buffer[5] != 0xA5 || (read ? stored != 4 : stored != 0)) {
        std::abort();
    }
    if (read) {
        const std::optional<std::string> data = answers.AcceptedData(kReadCommand);
        if (!data || std::memcmp(buffer + 1, data->data(), 4) != 0) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzTickClock::Use();
    FrameAnswers answers(data + 1, size - 1);
    ScriptedTransport line;
    line.EchoByDefault(false);
    line.SetResponder([&answers](std::uint8_t byte) { return answers.OnByteSent(byte); });
    KS_TQProtocol protocol;
    protocol.SetCommsInterface(&line);
    if ((data[0] & 1) == 0) {
        CheckLogon(protocol, answers);
    } else {
        CheckBlockRead(protocol, answers, data[0]);
    }
    return 0;
}
