// The TQ family's protocol: one fixed 8-byte command frame from the tool and one 8-byte
// response frame from the controller per exchange; an idle controller sends 0xFF as its
// heartbeat. The whole system is one module, 0xFF21.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_CommsProtocolABC.h"
#include "comms/protocol/KS_CommsScripts.h"

#include <cstdint>

class KVT_CORE_API KS_TQProtocol : public KS_CommsProtocolABC {
public:
    static constexpr std::uint32_t kReceiveTimeoutMs = 100;
    static constexpr std::uint16_t kSystemModule = 0xFF21;
    static constexpr std::size_t kFrameBytes = 8;
    static constexpr std::size_t kDataBytes = 4;

    // How a log-on's version word names the module version.
    enum VersionSource { eVersionKnown, eVersionAsked, eVersionUnknown };

    KS_TQProtocol();
    KS_TQProtocol(const KS_TQProtocol&) = default;
    KS_TQProtocol& operator=(const KS_TQProtocol&) = default;
    ~KS_TQProtocol() override;

    // The base's clearing with the receive time-out of this family.
    void ClearProtocol() override;
    bool Logon() override;
    // The controller has no log-off: only program mode is left, when it is on.
    bool Logoff() override;
    bool TestLoggedOn() override;
    // The heartbeat test.
    bool TestLoggedOff() override;
    bool EraseEventLog() override;
    bool ResetModComs() override;
    // Only the one module (0 or the master) can be addressed; nothing changes.
    bool SetTalkingModule(std::uint16_t moduleId, int retries) override;
    void AddMasterModule(MOD_TABLE* table) override;
    bool DoBackgroundWork(KS_CommsContext* context) override;
    std::uint16_t GetTalkingModule() override;
    bool EnterProgramMode() override;
    bool LeaveProgramMode() override;
    bool EnterReadMode() override;
    bool LeaveReadMode() override;
    bool WriteBlock(const char* command, std::uint16_t block, std::uint16_t subBlock,
                    const std::uint8_t* data, std::uint16_t length) override;
    bool ReadBlock(const char* command, std::uint16_t block, std::uint16_t subBlock,
                   std::uint8_t* buffer, std::uint16_t length, std::uint8_t formatFlags,
                   std::uint16_t* bytesStored) override;

    // The module version a log-on's version word gives; eVersionAsked: the module is to be
    // asked with the version command.
    static VersionSource VersionOfWord(std::uint16_t word, std::uint16_t& version);
    // A block's command text: a decimal number 0-255 and nothing else.
    static bool ParseCommand(const char* text, std::uint8_t& command);
    // The heartbeat tests still allowed to miss, shared by every TQ protocol object.
    static std::uint16_t HeartbeatMisses();
    // Sets the shared counter (a test's or a new link's fresh start).
    static void SetHeartbeatMisses(std::uint16_t misses);

    const KS_CommsScripts& Scripts() const { return m_scripts; }

private:
    bool LoadScripts(KD_RecIterator* iterator) override;

    void SendCommand(std::uint8_t command, const std::uint8_t* data);
    bool GetResponse(std::uint8_t& code, std::uint8_t* data);
    // Up to three exchanges of the command until one answers with its own code.
    bool Exchange(std::uint8_t command, std::uint8_t* data);
    bool WaitForStart();
    bool WaitForRestart();
    void SendHeartbeats();
    // The checks before a block exchange: run it, or it is over (empty command) or failed.
    enum class BlockStart { eRun, eDone, eFail };
    BlockStart StartBlock(const char* command, const char* tag, std::uint8_t& code) const;
    // Tests the link, sends the command and takes its response; progress and heartbeats after.
    bool ExchangeBlock(std::uint8_t code, const std::uint8_t* request, std::uint8_t* response);
    void Progress(std::int32_t bytes);

    KS_CommsScripts m_scripts{};
};
