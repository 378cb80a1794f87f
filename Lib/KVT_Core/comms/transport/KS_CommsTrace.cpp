/*
 * Turns each byte on the line into text for two logs, a whole stamped line for one and a running
 * stream for the other. Byte feeds both helpers the same masked value. The only state is the last
 * direction, which the stream helper advances and RestartPortLog resets.
 */
#include "comms/transport/KS_CommsTrace.h"

#include "platform/TickClock.h"
#include "services/KP_CommsLogStream.h"

#include <atomic>
#include <string>

namespace {

// The port log marks each change of direction; it starts as receive.
std::atomic<bool> g_lastWasTransmit{false};

void CommsLogByte(bool transmitted, std::uint8_t value) {
    const std::string direction = transmitted ? "TX" : "RX";
    if (value >= 0x20) {
        KS_CommsTrace::Line(direction, std::string(1, static_cast<char>(value)));
    } else {
        // A received 13 is logged as RX # '13', a received 65 as RX 'A'.
        KS_CommsTrace::Line(direction + " #", std::to_string(value));
    }
}

void PortLogByte(bool transmitted, std::uint8_t value) {
    std::string text;
    if (transmitted) {
        // The exchange stores the new direction and yields the old one, so a run is marked once:
        // sending A and B, then receiving C, gives "TX: AB" and "RX: C" on separate lines.
        if (!g_lastWasTransmit.exchange(true)) {
            text = "\nTX: ";
        }
        text += static_cast<char>(value);
    } else {
        if (g_lastWasTransmit.exchange(false)) {
            text = "\nRX: ";
        }
        if (value <= 20) {
            text += "#" + std::to_string(value) + ";";
        }
        if (value != 13) {
            text += static_cast<char>(value);
        }
    }
    KP_CommsLogStream::PortLog().Write(text);
}

} // namespace

namespace KS_CommsTrace {

void Line(std::string_view tag, std::string_view value) {
    std::string line = std::to_string(GetTickCount());
    line += ' ';
    line += tag;
    line += " '";
    line += value;
    line += "'\n";
    KP_CommsLogStream::CommsLog().Write(line);
}

void Byte(bool transmitted, std::uint8_t byte) {
    // Bit 7 is dropped for both logs: 0xC1 shows as 0x41, the letter A.
    const auto value = static_cast<std::uint8_t>(byte & 0x7F);
    CommsLogByte(transmitted, value);
    PortLogByte(transmitted, value);
}

void RestartPortLog() {
    g_lastWasTransmit = false;
}

} // namespace KS_CommsTrace
