/*
 * Serves a simulated system over a pseudo-terminal or a socket. Load chooses the modules, fills
 * their memory and makes the engine, and StartPty or StartSocket, which refuse to run before it,
 * open the line and start two threads. The reader passes each incoming byte to the engine and
 * queues the answer; the writer empties that queue and adds heartbeats and answers that fall due.
 * Console commands work on the same engine and memory, so m_lock guards them, while
 * m_connectionLock guards only the connection's descriptor. Stop ends both threads before it
 * closes what they use.
 */
#include "Simulator.h"

#include "SimModel.h"

#include "QvEngine.h"
#include "TqEngine.h"
// The VJ controller
#include "VjEngine.h"
#include "VjSystem.h"

#include "comms/transport/KS_EmulatorInterface.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sstream>

namespace kvt_sim {

namespace {

struct SpeedEntry {
    speed_t code;
    std::uint32_t baud;
};

// Pairs termios speed codes with plain numbers, because a code such as B9600 need not equal 9600.
// Both lookups below use this one table, so a speed added here is known in both directions.
constexpr SpeedEntry kSpeeds[] = {{B1200, 1200},   {B2400, 2400},     {B4800, 4800},
                                  {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
                                  {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};

// Gives 0 for a speed outside the table, which callers take as "unknown", the same answer ToolBaud
// gives for a socket.
std::uint32_t BaudOf(speed_t code) {
    for (const auto& entry : kSpeeds) {
        if (entry.code == code) {
            return entry.baud;
        }
    }
    return 0;
}

// A module's rate outside the table falls back to 9600, so the pseudo-terminal always starts at a
// speed termios accepts.
speed_t CodeOf(std::uint32_t baud) {
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            return entry.code;
        }
    }
    return B9600;
}

// The order counts: StartPty takes the line settings from the first module. The columns are ID,
// version, type and drop.
const std::vector<ModuleChoice> kQvSystem = {
    {0x0800, 15, 1, false}, {0x0100, 12, 1, false}, {0x0A00, 3, 1, false}, {0xA000, 1, 1, false}};
const std::vector<ModuleChoice> kTqSystem = {{0xFF21, 4, 1, false}};

// Splits at any run of blanks and knows no quoting, so a value typed on the console cannot contain
// a blank.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// The words again, one blank between each.
std::string Joined(std::span<const std::string> words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The commands every system takes; a system's own come after them (SimEngine::ConsoleHelp).
constexpr HelpLine kCommands[] = {
    {"status", "log-on, modes, addressed module, line speed, erase counts\n"
               "and bytes each way"},
    {"dump MODULE [BLOCK [SUB]]", "a module's blocks, or a block's bytes (hexadecimal numbers)"},
    {"set MODULE PUBLIC-NAME VALUE", "set a parameter of a module's memory"},
    {"poke MODULE BLOCK OFFSET BYTES",
     "write the bytes into a block's stored data from the offset on\n"
     "(all hexadecimal)"},
    {"fault SPEC", "arm a fault (below)"},
    {"clear", "end every fault"},
    {"quit", "end the simulator"},
};

// What each system takes beyond the common commands, and its faults, for the usage text.
struct SystemHelp {
    const char* name;
    HelpLines (*commands)();
    std::vector<HelpLine> (*faults)();
};

// Fills the TQ row of the table below, so the help text can call every row's function without
// testing for null.
HelpLines NoCommands() {
    return {};
}

const SystemHelp kSystemHelp[] = {
    {"qv", QvEngine::Commands, QvEngine::Faults},
    {"tq", NoCommands, TqEngine::Faults},
    {"vj", VjEngine::Commands, VjEngine::Faults},
};

// Accepts an optional 0x, as strtoul does in base 16: "0800" and "0x0800" both give 2048. Signs
// are refused because strtoul would wrap "-1" round to a huge number, and anything left after the
// digits is refused through end. The value is written only on success.
bool ParseHex(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || text[0] == '-' || text[0] == '+' || parsed > limit) {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// Six digits at most keep stoul from overflowing and throwing. The value is written even when it
// exceeds the limit, so callers must look at the result first: "70000" with limit 65535 stores
// 70000 and returns false.
bool ParseDecimal(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = static_cast<std::uint32_t>(std::stoul(text));
    return value <= limit;
}

// The pace of a throttled line is kept by sleeping to each character's end: a thread's default
// timer slack (50 microseconds) would be added to every echo turnaround twice, a third of a
// character at 19200 baud, and show as the tool's time.
void KeepTimeToTheMicrosecond() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace

// Works without a loaded system, because each row of kSystemHelp holds functions that need no
// engine object.
std::string CommandsAndFaultsHelp() {
    std::string text = "commands on standard input:\n" + HelpTable(kCommands);
    for (const SystemHelp& system : kSystemHelp) {
        const HelpLines commands = system.commands();
        if (!commands.empty()) {
            text += "and with --system " + std::string(system.name) + ":\n" + HelpTable(commands);
        }
    }
    text += "faults (--fault SPEC, or \"fault SPEC\" on standard input):\n";
    for (const SystemHelp& system : kSystemHelp) {
        text += "with --system " + std::string(system.name) + ":\n" + HelpTable(system.faults());
    }
    return text;
}

std::string DefaultSocketPath() {
    return KS_EmulatorInterface::SocketPath();
}

// Cuts the text at its colons: "0800:15" gives two parts and type 1, "0800:15:2" gives three, and
// a colon after the third part fails. The choice may already be changed when this returns false,
// so use it only on true.
bool ParseModuleChoice(const std::string& text, ModuleChoice& choice) {
    std::string parts[3];
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < 3) {
        const std::size_t colon = text.find(':', start);
        parts[count++] = text.substr(start, colon - start);
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
        if (count == 3) {
            return false; // a fourth part
        }
    }
    std::uint32_t id = 0;
    if (count < 2 || !ParseHex(parts[0], 0xFFFF, id)) {
        return false;
    }
    choice = ModuleChoice{};
    choice.id = static_cast<std::uint16_t>(id);
    // A dropped module takes no type, so "0800:none" passes and "0800:none:1" fails.
    if (parts[1] == "none") {
        choice.drop = true;
        return count == 2;
    }
    std::uint32_t version = 0;
    std::uint32_t type = 1;
    if (!ParseDecimal(parts[1], 0xFFFF, version) ||
        (count == 3 && !ParseDecimal(parts[2], 0xFFFF, type))) {
        return false;
    }
    choice.version = static_cast<std::uint16_t>(version);
    choice.type = static_cast<std::uint16_t>(type);
    return true;
}

Simulator::Simulator(SimOptions options) : m_options(std::move(options)) {
    m_notify = [](const std::string& line) { std::fprintf(stderr, "kvt-sim: %s\n", line.c_str()); };
}

// The threads must be joined before their members go, since destroying a joinable std::thread
// terminates the program.
Simulator::~Simulator() {
    Stop();
}

void Simulator::SetNotify(SimNotify notify) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_notify = std::move(notify);
}

// Takes no lock, because the engine's Receive, Due and Console run with m_lock held and locking it
// again here would deadlock. For the same reason a notify function must not call back into methods
// that take the lock, such as AddFault or BytesIn.
void Simulator::Report(const std::string& line) {
    if (m_notify) {
        m_notify(line);
    }
}

// Starts from the default system, applies the requested changes in order, loads each module's
// memory and makes the engine last, when the list of modules has stopped growing. On failure the
// reason is in error and no new engine is set.
bool Simulator::Load(std::string& error) {
    // The VJ controller keeps a memory of its own, not the module database's.
    if (m_options.vj) {
        // This path skips the default modules and the system backup below. It needs at least one
        // module in the list on success, since front() is taken next.
        if (!MakeVjSystem(m_options.changes, m_modules, error)) {
            return false;
        }
        m_engine = std::make_unique<VjEngine>(m_modules.front(), m_options.knobs, m_faults,
                                              [this](const std::string& line) { Report(line); });
        return true;
    }
    std::vector<ModuleChoice> system = m_options.tq ? kTqSystem : kQvSystem;
    // A change to a listed module replaces it in place and so keeps its position; an unlisted one
    // goes to the end. Dropping a module and then naming it again therefore moves it: "0800:none"
    // followed by "0800:15" makes 0x0100 the first module. Dropping an unlisted module does
    // nothing.
    for (const auto& change : m_options.changes) {
        bool found = false;
        for (auto it = system.begin(); it != system.end(); ++it) {
            if (it->id == change.id) {
                found = true;
                if (change.drop) {
                    // Erasing invalidates the iterator, so the loop has to be left right after it,
                    // as the break below does.
                    system.erase(it);
                } else {
                    *it = change;
                }
                break;
            }
        }
        if (!found && !change.drop) {
            system.push_back(change);
        }
    }
    if (system.empty()) {
        error = "no module left in the system";
        return false;
    }
    if (m_options.tq && system.size() != 1) {
        error = "a TQ system is a single module";
        return false;
    }
    m_modules.clear();
    for (const auto& choice : system) {
        SimModule module;
        if (!LoadModuleMemory(m_options.mdbFolder, choice.id, choice.version, choice.type, module,
                              error)) {
            return false;
        }
        // Protocol 4 marks a TQ module. Both families come from the same database, so a module of
        // the wrong one shows only after its memory is loaded.
        const bool tqModule = module.protocol == 4;
        if (tqModule != m_options.tq) {
            char text[64];
            std::snprintf(text, sizeof text, "module 0x%04X is not of the %s family", choice.id,
                          m_options.tq ? "TQ" : "QV");
            error = text;
            return false;
        }
        m_modules.push_back(std::move(module));
    }
    // A controller's master keeps the backup of the modules it knows; the default memory holds
    // none, and a read would learn the master alone.
    if (!m_options.tq && !AddSystemBackup(m_options.mdbFolder, m_modules, error)) {
        return false;
    }
    SimNotify notify = [this](const std::string& line) { Report(line); };
    if (m_options.tq) {
        m_engine = std::make_unique<TqEngine>(m_modules.front(), m_options.knobs, m_faults, notify);
    } else {
        m_engine = std::make_unique<QvEngine>(m_modules, m_options.knobs, m_faults, notify);
    }
    return true;
}

// Opens both ends of the pseudo-terminal, gives the line its first settings and starts the
// threads. The master end must be granted and unlocked before the slave end can be opened.
bool Simulator::StartPty(std::string& error) {
    if (!m_engine) {
        error = "nothing loaded";
        return false;
    }
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &line) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    // Raw, at the system's own line settings until the tool sets its own.
    ::cfmakeraw(&line);
    const SimModule& master = m_modules.front();
    ::cfsetispeed(&line, CodeOf(master.baudRate));
    ::cfsetospeed(&line, CodeOf(master.baudRate));
    // Set after cfmakeraw, which clears parity and selects 8 data bits. Parity 0 means none, 1
    // odd, and any other value even, because PARENB without PARODD is even.
    if (master.parity != 0) {
        line.c_cflag |= PARENB;
        if (master.parity == 1) {
            line.c_cflag |= PARODD;
        }
    }
    ::tcsetattr(m_slave, TCSANOW, &line);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    // Must be set before the reader starts: with a negative connection it would wait on the
    // listener, which does not exist here, and never turn to the pseudo-terminal.
    m_connection = m_master;
    m_reader = std::thread(&Simulator::ReadLoop, this);
    m_writer = std::thread(&Simulator::WriteLoop, this);
    return true;
}

// Binds the socket and starts the threads with no connection yet; the reader accepts one later. A
// socket file already at the path is replaced, any other kind of file is left alone and reported.
bool Simulator::StartSocket(const std::string& path, std::string& error) {
    if (!m_engine) {
        error = "nothing loaded";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path, so that the copy below, one byte longer than the
    // path, still fits with its terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        ::unlink(path.c_str()); // left behind by an earlier run
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mask gives the socket file no rights for group or others from the moment bind creates
    // it. It belongs to the whole process, so it is put back at once.
    const mode_t old = ::umask(0077);
    const bool bound =
        m_listener >= 0 &&
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(m_listener, 1) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    // Remembered only once listening works, because Stop removes the file named here.
    m_socketPath = path;
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    m_reader = std::thread(&Simulator::ReadLoop, this);
    m_writer = std::thread(&Simulator::WriteLoop, this);
    return true;
}

// The exchange lets only the first call do the work, so the destructor may follow an explicit
// Stop. The flag is never reset: a stopped simulator cannot serve again.
void Simulator::Stop() {
    if (m_stopping.exchange(true)) {
        return;
    }
    // Wakes a reader blocked in poll. The byte is never read, so the pipe stays readable and a
    // poll begun later returns at once too.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    }
    {
        // Taking the lock closes a gap: the writer tests m_stopping and starts waiting under it,
        // so the notification cannot fall between the two and be lost.
        std::lock_guard<std::mutex> guard(m_lock);
        m_queued.notify_all();
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    // Both threads have ended, so no one uses the descriptors any more. With a pseudo-terminal the
    // connection is the master itself, which the loop below closes; closing it here as well would
    // close it twice.
    const int connection = m_connection.exchange(-1);
    if (connection >= 0 && connection != m_master)
        ::close(connection);
    for (int* fd : {&m_master, &m_slave, &m_listener, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (!m_socketPath.empty()) {
        ::unlink(m_socketPath.c_str());
    }
}

// Reads the speed from the slave end, whose settings are shared with the tool, so a change the
// tool makes shows at the next call.
std::uint32_t Simulator::ToolBaud() const {
    termios line{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &line) != 0) {
        return 0; // the socket has no speed
    }
    return BaudOf(::cfgetospeed(&line));
}

// Counts a start bit, 8 data bits, parity if enabled and one or two stop bits. At 9600 baud
// without parity that is 10 * 1000000 / 9600 = 1041 microseconds, rounded down. A socket has no
// line settings, so it counts 10 bits at the engine's own rate; 0 means no rate is known.
std::int64_t Simulator::CharacterMicros() const {
    std::uint32_t baud = ToolBaud();
    int bits = 10;
    termios line{};
    if (m_slave >= 0 && ::tcgetattr(m_slave, &line) == 0) {
        bits =
            1 + 8 + ((line.c_cflag & PARENB) != 0 ? 1 : 0) + ((line.c_cflag & CSTOPB) != 0 ? 2 : 1);
    }
    if (baud == 0) {
        baud = m_engine->LineBaud();
    }
    return baud == 0 ? 0 : static_cast<std::int64_t>(bits) * 1000000 / baud;
}

// Has two states: without a connection it waits for one on the listener, with one it waits for
// bytes. Both waits also watch the wake pipe, and after a wake-up the loop condition sees
// m_stopping. While a connection lasts the listener is not polled, so a second client waits.
void Simulator::ReadLoop() {
    KeepTimeToTheMicrosecond();
    std::uint8_t buffer[256];
    while (!m_stopping) {
        int connection = m_connection;
        if (connection < 0) {
            pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(waits, 2, -1) <= 0 || (waits[1].revents & POLLIN) != 0) {
                continue;
            }
            const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            ucred peer{};
            socklen_t size = sizeof peer;
            if (accepted >= 0 &&
                (::getsockopt(accepted, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                 peer.uid != ::getuid())) {
                ::close(accepted); // only the user's own programs may talk to the system
                continue;
            }
            // A failed accept stores -1 here, which simply leads back to waiting for a connection.
            m_connection = accepted;
            continue;
        }
        pollfd waits[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) <= 0 || (waits[1].revents & POLLIN) != 0) {
            continue;
        }
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count > 0) {
            Deliver(buffer, static_cast<std::size_t>(count));
        } else if (connection != m_master && (count == 0 || errno != EAGAIN)) {
            // Reached when a socket peer has closed or failed; the pseudo-terminal is never closed
            // here. The locks are taken in the order m_lock, then m_connectionLock; code that ever
            // needs both must keep that order.
            std::lock_guard<std::mutex> guard(m_lock);
            std::lock_guard<std::mutex> sending(m_connectionLock);
            m_connection = -1;
            ::close(connection);
        }
    }
}

// Feeds the engine byte by byte, each with its own arrival time. The tool's speed is read once for
// the whole batch.
void Simulator::Deliver(const std::uint8_t* bytes, std::size_t count) {
    const std::uint32_t toolBaud = ToolBaud();
    const std::int64_t micros = m_options.throttle ? CharacterMicros() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (micros > 0) {
            // The byte has arrived only once its last bit has, after those queued before it.
            // Bytes written together follow each other on the line at once, so a late wake-up
            // here does not push the later ones back.
            const Clock::time_point lineFree = i == 0 ? std::max(Clock::now(), m_nextIn) : m_nextIn;
            // Counts from the end of the previous byte, not from the wake-up time. At 19200 baud
            // with 10 bits a character takes 520 microseconds, so three bytes read together arrive
            // at 520, 1040 and 1560 even if the first sleep ends late.
            m_nextIn = lineFree + std::chrono::microseconds(micros);
            std::this_thread::sleep_until(m_nextIn);
        }
        std::vector<std::uint8_t> out;
        // Taken for each byte and only after the sleep, so the writer and the console can work
        // while a character is on the line.
        std::lock_guard<std::mutex> guard(m_lock);
        m_bytesIn.push_back(bytes[i]);
        m_engine->Receive(bytes[i], Clock::now(), toolBaud, out);
        m_outQueue.insert(m_outQueue.end(), out.begin(), out.end());
        if (!out.empty()) {
            m_queued.notify_all();
        }
        // Power module 0x0100: the writer learns of a new deadline even when nothing was sent.
        if (out.empty() && m_engine->Deadline()) {
            m_queued.notify_all();
        }
    }
}

// The connection is read under the lock, so the reader cannot close it between this read and the
// send. False means that the byte did not go out.
bool Simulator::WriteByte(std::uint8_t byte) {
    std::lock_guard<std::mutex> sending(m_connectionLock);
    const int connection = m_connection;
    if (connection < 0) {
        return false;
    }
    if (connection == m_master) {
        return ::write(connection, &byte, 1) == 1;
    }
    // MSG_NOSIGNAL turns a send to a closed peer into an error; otherwise SIGPIPE would by default
    // end the process.
    return ::send(connection, &byte, 1, MSG_NOSIGNAL) == 1;
}

// Holds m_lock except while it waits, sleeps, reads the line speed or sends. An empty queue leads
// to one of three waits: until the engine's deadline, for any notification, or, for TQ, for the
// heartbeat interval.
void Simulator::WriteLoop() {
    KeepTimeToTheMicrosecond();
    std::unique_lock<std::mutex> lock(m_lock);
    Clock::time_point nextOut{};
    // Whether the byte to send was queued while the one before was still on the line: it then
    // follows at once, whenever this thread wakes, as on a real line.
    bool streaming = false;
    while (!m_stopping) {
        if (m_outQueue.empty()) {
            if (!m_options.tq) {
                // Power module 0x0100: a gyro command's digit is waited for until its deadline.
                if (const auto deadline = m_engine->Deadline()) {
                    m_queued.wait_until(lock, *deadline);
                    std::vector<std::uint8_t> due;
                    // Called after every wake-up, early ones included, so the engine gets the time
                    // and must judge for itself whether the deadline has passed. It must also end
                    // or move a passed deadline, or the next wait returns at once and the loop
                    // spins.
                    m_engine->Due(Clock::now(), due);
                    m_outQueue.insert(m_outQueue.end(), due.begin(), due.end());
                    continue;
                }
                m_queued.wait(lock);
                continue;
            }
            m_queued.wait_for(lock, std::chrono::milliseconds(m_options.knobs.heartbeatMs));
            if (!m_outQueue.empty() || m_stopping) {
                continue;
            }
            // The speed is read without the lock, so the reader may queue an answer meanwhile. The
            // queue is therefore tested again below, and a heartbeat goes in only when nothing
            // else waits.
            lock.unlock();
            const std::uint32_t toolBaud = ToolBaud();
            lock.lock();
            if (m_outQueue.empty() && m_connection >= 0 &&
                m_engine->HeartbeatDue(Clock::now(), toolBaud)) {
                m_outQueue.push_back(TqEngine::kHeartbeat);
            }
            continue;
        }
        const std::uint8_t byte = m_outQueue.front();
        m_outQueue.pop_front();
        // Released for the sleep and the send, so that the reader can go on receiving while a
        // character is sent. The byte has already left the queue, and if it cannot be sent it is
        // dropped and not recorded in m_bytesOut.
        lock.unlock();
        if (m_options.throttle) {
            const Clock::time_point lineFree =
                streaming ? nextOut : std::max(Clock::now(), nextOut);
            nextOut = lineFree + std::chrono::microseconds(CharacterMicros());
            std::this_thread::sleep_until(nextOut);
        }
        const bool sent = WriteByte(byte);
        lock.lock();
        if (sent) {
            m_bytesOut.push_back(byte);
        }
        streaming = !m_outQueue.empty();
    }
}

bool Simulator::AddFault(const std::string& spec, std::string& error) {
    std::lock_guard<std::mutex> guard(m_lock);
    return ArmSystemFault(*m_engine, m_faults, spec, Clock::now(), error);
}

// The common faults and those the engine keeps itself are stored apart, so both have to be
// cleared.
void Simulator::ClearFaults() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults = SimFaults{};
    m_engine->ClearOwnFaults();
}

std::vector<std::uint8_t> Simulator::BytesIn() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytesIn;
}

std::vector<std::uint8_t> Simulator::BytesOut() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytesOut;
}

// Expects m_lock to be held by the caller, as Command does. With only a module it lists the
// blocks; with a block it prints the stored bytes, 16 to a row, of every sub-block or of the one
// named.
std::string Simulator::Dump(const std::vector<std::string>& words) {
    std::uint32_t id = 0;
    if (words.size() < 2 || words.size() > 4 || !ParseHex(words[1], 0xFFFF, id)) {
        return "usage: dump MODULE [BLOCK [SUB]] (hexadecimal numbers)\n";
    }
    const SimModule* module = nullptr;
    for (const auto& each : m_modules) {
        if (each.id == id) {
            module = &each;
        }
    }
    if (module == nullptr) {
        return "no module " + words[1] + " in the system\n";
    }
    // One piece of text at a time is formatted here; snprintf cuts a longer one, such as a line
    // with a very long block name, to fit.
    char text[160];
    std::string answer;
    if (words.size() == 2) {
        for (const auto& block : module->blocks) {
            std::snprintf(text, sizeof text, "block 0x%02X %s: %zu sub-block(s) from 0x%02X\n",
                          block.block, block.name.c_str(), block.frames.size(),
                          block.firstSubBlock);
            answer += text;
        }
        return answer;
    }
    std::uint32_t number = 0;
    std::uint32_t sub = 0;
    if (!ParseHex(words[2], 0xFFFF, number) ||
        (words.size() == 4 && !ParseHex(words[3], 0xFFFF, sub))) {
        return "usage: dump MODULE [BLOCK [SUB]] (hexadecimal numbers)\n";
    }
    const SimBlock* block = module->FindBlock(static_cast<std::uint16_t>(number));
    if (block == nullptr) {
        return "no block " + words[2] + " in module " + words[1] + "\n";
    }
    for (const auto& [subBlock, frame] : block->frames) {
        if (words.size() == 4 && subBlock != sub) {
            continue;
        }
        std::snprintf(text, sizeof text, "block 0x%02X sub-block 0x%02X, %zu bytes:", block->block,
                      subBlock, frame.size());
        answer += text;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            std::snprintf(text, sizeof text, "%s%02X", i % 16 == 0 ? "\n  " : " ", frame[i]);
            answer += text;
        }
        answer += "\n";
    }
    return answer.empty() ? "no sub-block " + words[3] + " in that block\n" : answer;
}

// Also runs under the caller's m_lock, so the engine never handles a byte while the module's
// memory is half changed.
std::string Simulator::Set(const std::vector<std::string>& words) {
    std::uint32_t id = 0;
    if (words.size() != 4 || !ParseHex(words[1], 0xFFFF, id)) {
        return "usage: set MODULE PUBLIC-NAME VALUE (module hexadecimal; value hexadecimal "
               "bytes for a data parameter, decimal for a value parameter)\n";
    }
    for (auto& module : m_modules) {
        if (module.id == id) {
            std::string error;
            if (!SetPublicParameter(m_options.mdbFolder, module, words[2], words[3], error)) {
                return error + "\n";
            }
            return "set " + words[1] + " " + words[2] + " " + words[3] + "\n";
        }
    }
    return "no module " + words[1] + " in the system\n";
}

// The order decides who answers: quit, fault and clear are fixed, then the engine may take any
// line, even status or dump, before the common commands see it. The quit flag is only ever set to
// true, so the caller must start it at false.
std::string Simulator::Command(const std::string& line, bool& quit) {
    const auto words = Words(line);
    if (words.empty()) {
        return "";
    }
    const std::string& verb = words[0];
    if (verb == "quit") {
        quit = true;
        return "";
    }
    if (verb == "fault") {
        std::string error;
        // Rebuilt from the words, so extra blanks do not matter: "fault a   b" arms the text "a
        // b".
        const std::string spec = Joined({words.begin() + 1, words.end()});
        return AddFault(spec, error) ? "fault armed: " + spec + "\n" : error + "\n";
    }
    if (verb == "clear" && words.size() == 1) {
        ClearFaults();
        return "faults cleared\n";
    }
    // Taken only here because AddFault and ClearFaults above lock the mutex themselves, and a
    // std::mutex cannot be locked twice by one thread. Everything below relies on it being held.
    std::lock_guard<std::mutex> guard(m_lock);
    if (std::string answer; m_engine->Console(words, line, answer)) {
        return answer;
    }
    if (verb == "status" && words.size() == 1) {
        return m_engine->Status(Clock::now()) + "bytes in " + std::to_string(m_bytesIn.size()) +
               ", out " + std::to_string(m_bytesOut.size()) + "\n";
    }
    if (verb == "dump") {
        return Dump(words);
    }
    if (verb == "set") {
        return Set(words);
    }
    // Power module service data: poke
    if (std::string answer; Poke(m_modules, words, answer)) {
        return answer;
    }
    const HelpLines own = m_engine->ConsoleHelp();
    return "commands: " + HelpForms(kCommands) + (own.empty() ? "" : ", " + HelpForms(own)) + "\n";
}

} // namespace kvt_sim
