#include "comms/transport/KS_SerialInterface.h"

#include "comms/protocol/KS_AbortFlags.h"
#include "comms/transport/KS_CommsTrace.h"
#include "platform/PortDirectory.h"
#include "platform/TickClock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

namespace {

constexpr std::uint32_t kReadSliceMs = 5;
// How long a byte waits for room in the device's output queue before it is dropped.
constexpr int kWriteWaitMs = 10;

struct BaudRate {
    std::uint32_t bitsPerSecond;
    speed_t speed;
};

const BaudRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOf(std::uint32_t bitsPerSecond, speed_t& speed) {
    for (const BaudRate& rate : kStandardRates) {
        if (rate.bitsPerSecond == bitsPerSecond) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

bool ByteSizeFlag(std::uint16_t byteSize, tcflag_t& flag) {
    switch (byteSize & 0xFF) {
    case 5:
        flag = CS5;
        return true;
    case 6:
        flag = CS6;
        return true;
    case 7:
        flag = CS7;
        return true;
    case 8:
        flag = CS8;
        return true;
    default:
        return false;
    }
}

bool ParityFlags(std::uint16_t parity, tcflag_t& flags) {
    switch (parity & 0xFF) {
    case eParityNone:
        flags = 0;
        return true;
    case eParityOdd:
        flags = PARENB | PARODD;
        return true;
    case eParityEven:
        flags = PARENB;
        return true;
    case eParityMark:
        flags = PARENB | PARODD | CMSPAR;
        return true;
    case eParitySpace:
        flags = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

// Two stop bits at five data bits are one and a half on the line; that is the only way to get
// one and a half.
bool StopBitsFlag(std::uint16_t stopBits, std::uint16_t byteSize, tcflag_t& flag) {
    switch (stopBits & 0xFF) {
    case eStopBitsOne:
        flag = 0;
        return true;
    case eStopBitsOneAndHalf:
        flag = CSTOPB;
        return (byteSize & 0xFF) == 5;
    case eStopBitsTwo:
        flag = CSTOPB;
        return true;
    default:
        return false;
    }
}

void RaiseModemLines(int descriptor) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines; that is no reason to fail.
    (void)::ioctl(descriptor, TIOCMBIS, &lines);
}

} // namespace

KS_SerialInterface::KS_SerialInterface() = default;

KS_SerialInterface::KS_SerialInterface(const KS_SerialInterface& other)
    : KS_CommsInterfaceABC(other) {
    CopyFrom(other);
}

KS_SerialInterface& KS_SerialInterface::operator=(const KS_SerialInterface& other) {
    if (this != &other) {
        Close();
        KS_CommsInterfaceABC::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void KS_SerialInterface::CopyFrom(const KS_SerialInterface& other) {
    m_settings = other.m_settings;
    m_descriptor = other.m_descriptor < 0 ? -1 : ::fcntl(other.m_descriptor, F_DUPFD_CLOEXEC, 0);
    m_port = m_descriptor < 0 ? 0 : other.m_port;
}

KS_SerialInterface::~KS_SerialInterface() {
    Close();
}

std::string KS_SerialInterface::OpenProblem(std::uint16_t port, const std::string& device,
                                            int error) {
    const std::string where = PortDirectory::PortName(port) + ": ";
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return where + "no such tty " + device;
    case EACCES:
    case EPERM:
        return where + "permission denied on " + device +
               " (the user must be in the group dialout: sudo adduser $USER dialout, then log in "
               "again)";
    case EBUSY:
        return where + device + " is busy (another program has it open)";
    case ENOTTY:
        return where + device + " is not a tty";
    default:
        return where + device + ": " + std::generic_category().message(error);
    }
}

bool KS_SerialInterface::Open(std::uint16_t port) {
    if (port < PortDirectory::kFirstPort || port > PortDirectory::kLastPort) {
        return OpenFailed(PortDirectory::NumberProblem(port));
    }
    if (m_descriptor >= 0) {
        if (port == m_port) {
            return true;
        }
        Close();
    }
    const std::string device = PortDirectory().DevicePath(port);
    if (device.empty()) {
        return OpenFailed(PortDirectory::PortName(port) +
                          ": no tty is listed for it, and ORVANE_PORT_" + std::to_string(port) +
                          " names none");
    }
    const int descriptor = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return OpenFailed(OpenProblem(port, device, errno));
    }
    const auto refuse = [&](int error) {
        ::close(descriptor);
        return OpenFailed(OpenProblem(port, device, error));
    };
    if (!::isatty(descriptor)) {
        return refuse(ENOTTY);
    }
    termios raw{};
    if (::ioctl(descriptor, TIOCEXCL) != 0 || ::tcgetattr(descriptor, &raw) != 0) {
        return refuse(errno);
    }
    // Bytes pass unchanged both ways: no echo, no line editing, no translation of CR or LF.
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(descriptor, TCSANOW, &raw) != 0) {
        return refuse(errno);
    }
    RaiseModemLines(descriptor);
    m_descriptor = descriptor;
    m_settings = raw;
    m_port = port;
    OpenSucceeded();
    return true;
}

void KS_SerialInterface::Close() {
    if (m_descriptor >= 0) {
        ::ioctl(m_descriptor, TIOCNXCL);
        ::close(m_descriptor);
    }
    m_descriptor = -1;
    m_port = 0;
}

std::uint16_t KS_SerialInterface::GetPort() const {
    return m_port;
}

// Clears what came in only. The scripts purge right after their last byte (a line end, then the
// next command's purge): flushing the output too threw away bytes still on their way to the
// controller, a line end the remote's display then never saw.
bool KS_SerialInterface::Purge() {
    return m_descriptor >= 0 && ::tcflush(m_descriptor, TCIFLUSH) == 0;
}

bool KS_SerialInterface::Config(const COMMS_PROTOCOL_DATA* data) {
    if (m_descriptor < 0) {
        return false;
    }
    termios settings = m_settings;
    speed_t speed = B0;
    tcflag_t size = 0;
    tcflag_t parity = 0;
    tcflag_t stop = 0;
    const bool valid = SpeedOf(data->BaudRate, speed) && ByteSizeFlag(data->ByteSize, size) &&
                       ParityFlags(data->Parity, parity) &&
                       StopBitsFlag(data->StopBits, data->ByteSize, stop);
    if (valid) {
        settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        settings.c_cflag |= size | parity | stop | CLOCAL | CREAD;
        settings.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    }
    // Nothing is read back to compare: a pseudo-terminal keeps 8 bits and no parity whatever it
    // is told.
    if (!valid || ::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(m_descriptor, TCSANOW, &settings) != 0) {
        Close();
        return false;
    }
    m_settings = settings;
    return true;
}

void KS_SerialInterface::TX(std::uint8_t byte) {
    if (m_descriptor >= 0) {
        pollfd writable{m_descriptor, POLLOUT, 0};
        (void)::poll(&writable, 1, kWriteWaitMs);
        // A byte the device did not take is not retried: the echo or reply check notices it.
        (void)::write(m_descriptor, &byte, 1);
    }
    KS_CommsTrace::Byte(true, byte);
}

bool KS_SerialInterface::ReadByte(std::uint8_t& byte) {
    if (m_descriptor < 0) {
        return false;
    }
    ssize_t count = 0;
    do {
        count = ::read(m_descriptor, &byte, 1);
    } while (count < 0 && errno == EINTR);
    return count == 1;
}

int KS_SerialInterface::RX(std::uint32_t timeoutMs, int wanted) {
    const std::uint32_t start = GetTickCount();
    bool timedOut = false;
    for (;;) {
        if (AbortRequested) {
            KS_CommsTrace::Line("RX", "ABORT FLAG SET - RX DISABLED!!");
            return -1;
        }
        std::uint8_t byte = 0;
        if (ReadByte(byte)) {
            KS_CommsTrace::Byte(false, byte);
            if (wanted == -1 || wanted == byte) {
                return byte;
            }
            continue;
        }
        if (timeoutMs == 0 || timedOut) {
            break;
        }
        const std::uint32_t left = timeoutMs - TickClock::Elapsed(start, GetTickCount());
        WaitReadable(m_descriptor, std::chrono::milliseconds(std::min(left, kReadSliceMs)));
        // A byte that came within the time is still taken when this thread, held up by a busy
        // machine, only looks after the time has passed: the loop reads once more before it ends.
        timedOut = TimedOut(start, timeoutMs);
    }
    KS_CommsTrace::Line("RX", "RXNOCHAR");
    return -1;
}
