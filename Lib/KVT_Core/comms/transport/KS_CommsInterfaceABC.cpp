#include "comms/transport/KS_CommsInterfaceABC.h"

#include "platform/TickClock.h"

#include <chrono>
#include <utility>

KS_CommsInterfaceABC::KS_CommsInterfaceABC(const KS_CommsInterfaceABC& other)
    : TXSetTopBit(other.TXSetTopBit), RXClearTopBit(other.RXClearTopBit),
      m_openFailure(other.m_openFailure) {}

KS_CommsInterfaceABC& KS_CommsInterfaceABC::operator=(const KS_CommsInterfaceABC& other) {
    TXSetTopBit = other.TXSetTopBit;
    RXClearTopBit = other.RXClearTopBit;
    m_openFailure = other.m_openFailure;
    return *this;
}

KS_CommsInterfaceABC::~KS_CommsInterfaceABC() = default;

bool KS_CommsInterfaceABC::Open(std::uint16_t /*port*/) {
    return true;
}

bool KS_CommsInterfaceABC::OpenFailed(std::string why) {
    m_openFailure = std::move(why);
    return false;
}

void KS_CommsInterfaceABC::Close() {}

std::uint16_t KS_CommsInterfaceABC::GetPort() const {
    return 0;
}

bool KS_CommsInterfaceABC::Purge() {
    return true;
}

void KS_CommsInterfaceABC::TX(std::uint8_t /*byte*/) {}

int KS_CommsInterfaceABC::RX(std::uint32_t /*timeoutMs*/, int /*wanted*/) {
    return -1;
}

bool KS_CommsInterfaceABC::Config(const COMMS_PROTOCOL_DATA* /*data*/) {
    return true;
}

void KS_CommsInterfaceABC::TXchar(std::uint8_t byte) {
    if (IsCut()) {
        return;
    }
    TX(TXSetTopBit != 0 ? static_cast<std::uint8_t>(byte | 0x80) : byte);
}

int KS_CommsInterfaceABC::RXchar(std::uint32_t timeoutMs, int wanted) {
    if (IsCut()) {
        return -1;
    }
    const int received = RX(timeoutMs, wanted);
    if (received >= 0) {
        ++m_bytesReceived;
    }
    if (received < 0 || RXClearTopBit == 0) {
        return received;
    }
    return received & 0x7F;
}

bool KS_CommsInterfaceABC::Configure(const COMMS_PROTOCOL_DATA* data) {
    if (data == nullptr) {
        return false;
    }
    TXSetTopBit = data->TXSetTopBit != 0 ? 1 : 0;
    RXClearTopBit = data->RXClearTopBit != 0 ? 1 : 0;
    return Config(data);
}

void KS_CommsInterfaceABC::Delay(std::uint32_t milliseconds) const {
    const std::uint32_t start = GetTickCount();
    if (milliseconds == 0 || IsCut()) {
        return;
    }
    // The whole pause first: the tick counts whole milliseconds, so one may pass just after
    // the start was read, and a pause measured on the tick alone could be shorter than asked.
    SleepFor(std::chrono::milliseconds(milliseconds));
    // A sleep may end early; the pause lasts until the tick says it has passed.
    while (!TimedOut(start, milliseconds)) {
        const std::uint32_t left = milliseconds - TickClock::Elapsed(start, GetTickCount());
        SleepFor(std::chrono::milliseconds(left));
    }
}

bool KS_CommsInterfaceABC::TimedOut(std::uint32_t startTick, std::uint32_t durationMs) const {
    return IsCut() || TickClock::Elapsed(startTick, GetTickCount()) >= durationMs;
}
