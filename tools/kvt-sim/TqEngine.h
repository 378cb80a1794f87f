// The TQ system: one module answering 8-byte command frames and sending a heartbeat byte while
// idle.
#pragma once

#include "SimEngine.h"

#include <array>

namespace kvt_sim {

// Faults only the TQ system has; each fires once unless said otherwise.
struct TqFaults {
    bool badCheckByte = false;   // bad-check-byte
    std::uint8_t rejectCode = 0; // reject CODE
    bool rejectForever = false;  // reject CODE forever
};

class TqEngine : public SimEngine {
public:
    TqEngine(SimModule& module, const SimKnobs& knobs, SimFaults& faults, SimNotify notify);

    void Receive(std::uint8_t byte, Clock::time_point now, std::uint32_t toolBaud,
                 std::vector<std::uint8_t>& out) override;
    std::uint32_t LineBaud() const override { return m_module.baudRate; }
    bool HeartbeatDue(Clock::time_point now, std::uint32_t toolBaud) override;
    std::string Status(Clock::time_point now) override;

    OwnFault ArmOwnFault(const std::string& spec, std::string& error) override;
    void ClearOwnFaults() override { m_tqFaults = TqFaults{}; }
    // The common faults it plays.
    static constexpr const char* kCommonFaults[] = {"silent",      "refuse-erase", "refuse-write",
                                                    "store-other", "link-lost",    "power-loss"};
    FaultNames CommonFaults() const override { return kCommonFaults; }
    // Its faults (the common ones it plays first), for the help; it has no console commands.
    static std::vector<HelpLine> Faults();

    // The byte a TQ controller sends while idle, and the tool after each exchange.
    static constexpr std::uint8_t kHeartbeat = 0xFF;
    static constexpr std::uint8_t kUnknownCommand = 0x96;
    static constexpr std::uint8_t kNotAllowed = 0x97;
    static constexpr std::uint8_t kBadFrame = 0x98;

private:
    void Handle(Clock::time_point now);
    void Reply(std::uint8_t code, const std::array<std::uint8_t, 4>& data, bool transfer);
    bool IsWriteCommand(std::uint8_t command);
    bool ArmReject(const std::vector<std::string>& words, std::string& error);

    SimModule& m_module;
    const SimKnobs& m_knobs;
    SimFaults& m_faults;
    TqFaults m_tqFaults;
    SimNotify m_notify;
    std::vector<std::uint8_t>* m_out = nullptr;

    std::array<std::uint8_t, 8> m_frame{};
    std::size_t m_received = 0;
    bool m_programMode = false;
    Clock::time_point m_quietUntil{};
};

} // namespace kvt_sim
