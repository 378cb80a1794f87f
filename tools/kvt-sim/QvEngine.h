// The QV system: modules on one bus answering the line protocol of the sample scripts and the
// exchanges built into the tool (busy poll, drive state, speed change, register monitor).
#pragma once

#include "QvFaults.h"
#include "SimEngine.h"
// The hand-held programmer link.
#include "QvProgrammerLink.h"

#include "QvPowerModule.h"
// Power module service data
#include "QvServiceBlocks.h"
// The QV remote: the master's configuration area and the display on the line.
#include "QvRemoteArea.h"
#include "QvRemoteDisplay.h"

#include <array>

namespace kvt_sim {

class QvEngine : public SimEngine {
public:
    // The first module is the master.
    QvEngine(std::vector<SimModule>& modules, const SimKnobs& knobs, SimFaults& faults,
             SimNotify notify);

    void Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                 std::vector<std::uint8_t>& out) override;
    std::uint32_t LineBaud() const override;
    bool HeartbeatDue(Clock::time_point, std::uint32_t) override { return false; }
    std::string Status(Clock::time_point now) override;

    // Power module 0x0100
    std::optional<Clock::time_point> Deadline() const override { return m_power.Deadline(); }
    void Due(Clock::time_point now, std::vector<std::uint8_t>& out) override;
    // The console: power-cycle, tpn, remote, and the power module's motor and gyro.
    bool Console(const std::vector<std::string>& words, const std::string& line,
                 std::string& answer) override;
    HelpLines ConsoleHelp() const override { return Commands(); }

    OwnFault ArmOwnFault(const std::string& spec, std::string& error) override;
    void ClearOwnFaults() override { m_qvFaults = QvFaults{}; }
    // The common faults it plays: all of them.
    static constexpr const char* kCommonFaults[] = {"no-echo",      "silent",       "busy",
                                                    "busy-program", "refuse-erase", "refuse-write",
                                                    "store-other",  "link-lost",    "power-loss"};
    FaultNames CommonFaults() const override { return kCommonFaults; }
    // Its console commands and its faults (the common ones it plays first), for the help.
    static HelpLines Commands();
    static std::vector<HelpLine> Faults();

private:
    enum class Phase { kCommand, kArgument, kWriteData, kRegisterEntry, kDiscard };

    struct ModuleState {
        bool programMode = false;
        std::array<std::uint16_t, 256> registers{};
    };

    void PowerUpIfDue(Clock::time_point now);
    // Logged off: the master answers again, and no module stays in program mode.
    void LogOff();
    void WakeIfAsked();
    void PowerCycle(Clock::time_point now, const std::string& why);
    void Command(char c, Clock::time_point now);
    void Argument(char c, Clock::time_point now);
    void WriteData(char c, Clock::time_point now);
    void RegisterEntry(char c, Clock::time_point now);
    void CommandComplete(Clock::time_point now);
    void ReadBlock(std::uint16_t number, int subBlock);
    void StartWrite(std::uint16_t number, int subBlock);
    void FinishWrite();
    void Erase(Clock::time_point now);
    void Poll(Clock::time_point now, char reply);
    void StoreRegister(std::uint16_t value, Clock::time_point now);

    void Emit(char c) { m_out->push_back(static_cast<std::uint8_t>(c)); }
    void Emit(const std::string& text);
    void Echo(char c);
    // A byte of a block transfer: counted against the link-lost fault; false once it hits.
    bool TransferByte(char c);
    bool HexDigit(char c) const;
    std::string TwoCharacters() const;

    SimModule& Talking() { return m_modules[m_talking]; }
    ModuleState& TalkingState() { return m_states[m_talking]; }

    std::vector<SimModule>& m_modules;
    std::vector<ModuleState> m_states;
    const SimKnobs& m_knobs;
    SimFaults& m_faults;
    QvFaults m_qvFaults;
    SimNotify m_notify;
    std::vector<std::uint8_t>* m_out = nullptr;

    bool m_loggedOn = false;
    LogOnWatch m_logOnWatch{m_knobs};
    bool m_asleep = false;
    bool m_fast = false;
    bool m_poweredOff = false;
    Clock::time_point m_powerOnAt{};
    std::size_t m_talking = 0;
    std::uint8_t m_address = 0;
    int m_busyPolls = 0;
    Clock::time_point m_busyUntil{};
    std::string m_recent; // the last characters at 19200, for the return to 9600

    Phase m_phase = Phase::kCommand;
    char m_pending = 0;
    std::size_t m_digitsWanted = 0;
    std::string m_digits;
    SimBlock* m_writeBlock = nullptr;
    std::uint16_t m_writeSub = 0;
    std::vector<std::uint8_t> m_written;
    bool m_transferActive = false;
    int m_transferBytes = 0;
    // The hand-held programmer link.
    QvProgrammerLink m_programmer{m_qvFaults, m_notify};

    // Power module 0x0100
    bool PowerModuleTakes(char c, Clock::time_point now);
    QvPowerModule m_power;

    // Power module service data
    bool ServiceTakes(char c);
    QvServiceWrite m_service{m_faults, m_qvFaults, m_notify};
    // The QV remote: the master's configuration area and the display on the line.
    QvRemoteArea m_remoteArea{m_faults, m_notify};
    QvRemoteDisplay m_remoteDisplay{m_knobs.remoteModel, m_qvFaults, m_notify};
};

} // namespace kvt_sim
