// The VJ controller (module 0xFF01): one module with a 256-byte memory of its own, reached at
// 9600 baud by the QV master's scripts. It logs on with a release line, sends its whole memory
// on "r", stores single bytes written as "AA=VV=" in program mode, and calibrates its joystick
// when byte 45 is written.
#pragma once

#include "SimEngine.h"

#include <string>
#include <vector>

namespace kvt_sim {

// Faults only the VJ controller has; each fires once unless said otherwise.
struct VjFaults {
    bool noCalibrationMode = false; // the next 45 = 0xB7 is ignored
    int shortRead = -1;             // the next memory read sends this many bytes, then '*'
    int driftAddress = -1;          // the next write of 0x80 to this address stores driftValue
    std::uint8_t driftValue = 0;
};

class VjEngine : public SimEngine {
public:
    static constexpr std::uint16_t kModuleId = 0xFF01;
    static constexpr std::uint16_t kMemoryBlock = 0x10;
    static constexpr std::size_t kMemorySize = 256;
    static constexpr std::uint32_t kBaud = 9600;
    // Memory addresses of the calibration.
    static constexpr std::size_t kModeByte = 45;
    static constexpr std::uint8_t kEnterCalibration = 0xB7;
    static constexpr std::uint8_t kSaveCalibration = 0xBF;
    static constexpr std::size_t kFirstValue = 101; // 101 to 104: the four calibration values
    static constexpr std::size_t kValueCount = 4;
    static constexpr std::size_t kErrorByte = 106; // bit 0: the last calibration failed

    // The module holds the memory as block 0x10, sub-block 0 (MakeVjSystem).
    VjEngine(SimModule& module, const SimKnobs& knobs, SimFaults& faults, SimNotify notify);

    void Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                 std::vector<std::uint8_t>& out) override;
    std::uint32_t LineBaud() const override { return kBaud; }
    bool HeartbeatDue(Clock::time_point, std::uint32_t) override { return false; }
    std::string Status(Clock::time_point now) override;

    // The console commands of the VJ controller ("power-cycle", "joystick full|partial", and
    // "set" refused); false when the words are none of them.
    bool Command(const std::vector<std::string>& words, std::string& answer);
    bool Console(const std::vector<std::string>& words, const std::string&,
                 std::string& answer) override {
        return Command(words, answer);
    }
    HelpLines ConsoleHelp() const override { return Commands(); }
    OwnFault ArmOwnFault(const std::string& spec, std::string& error) override;
    void ClearOwnFaults() override { m_vjFaults = VjFaults{}; }
    // The common faults it plays.
    static constexpr const char* kCommonFaults[] = {"no-echo", "silent", "busy", "busy-program"};
    FaultNames CommonFaults() const override { return kCommonFaults; }
    // Its console commands and its faults (the common ones it plays first), for the help.
    static HelpLines Commands();
    static std::vector<HelpLine> Faults();

private:
    // Whether the fault text names one of the VJ faults.
    static bool NamesFault(const std::string& spec);
    // Arms a VJ fault; false with a reason when its value is bad.
    bool ArmFault(const std::string& spec, std::string& error);
    void Handle(char c);
    // A character of a write "AA=VV="; false when it breaks the write off.
    bool WriteCharacter(char c);
    void Store(std::uint8_t address, std::uint8_t value);
    void SaveCalibration();
    void SendMemory();
    void Poll();
    void LogOn();
    // Logged off, out of program mode and calibration mode (unsaved).
    void LogOff();
    void Emit(const std::string& text);
    void Echo(char c);
    std::vector<std::uint8_t>& Memory();

    SimModule& m_module;
    const SimKnobs& m_knobs;
    SimFaults& m_faults;
    VjFaults m_vjFaults;
    SimNotify m_notify;
    std::vector<std::uint8_t>* m_out = nullptr;

    bool m_loggedOn = false;
    LogOnWatch m_logOnWatch{m_knobs};
    // Switched off by the console until then: deaf and silent.
    Clock::time_point m_powerOnAt{};
    bool m_programMode = false;
    bool m_calibrationMode = false;
    bool m_joystickFull = true;
    int m_busyPolls = 0;
    std::string m_write; // the characters of a write received so far
};

} // namespace kvt_sim
