// The QV family's protocol: every operation is a comms script of the addressed module type or
// one built in here, run with echo checking; block data travels as hexadecimal text with a
// 16-bit word-sum checksum.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_CommsScripts.h"
#include "comms/protocol/KS_ScriptedProtocolABC.h"

#include <cstdint>
#include <list>
#include <string_view>
#include <vector>

class KVT_CORE_API KS_QVProtocol : public KS_ScriptedProtocolABC {
public:
    enum DriveState : std::uint32_t {
        eNoReply = 0,
        eOtherReply = 1,
        eSFWT = 3,
        eINSS = 4,
        eRLBK = 5,
        eDRVE = 6,
        eAPBR = 7,
        eNTRL = 8,
        ePRDN = 9,
        eSLEP = 10,
        eFLT = 11,
    };

    // A module the background scan still has to probe.
    enum ScanKind : std::uint32_t { eProgramModule = 0, eFamilyModule = 1 };
    struct ScanEntry {
        std::uint32_t kind;
        std::uint16_t moduleId;
        bool operator==(const ScanEntry&) const = default;
    };

    static constexpr int kScriptTries = 3;
    static constexpr std::size_t kLogonStringBytes = 128;

    KS_QVProtocol();
    KS_QVProtocol(const KS_QVProtocol&) = default;
    KS_QVProtocol& operator=(const KS_QVProtocol&) = default;
    ~KS_QVProtocol() override;

    // The scripted clearing; the module list and the logon string emptied. The scan list, the
    // power word and the scripts stay.
    void ClearProtocol() override;
    bool Logon() override;
    bool Logoff() override;
    // Whether the module's scripts have a log-off.
    bool HasLogoffCommand() const override;
    bool TestLoggedOn() override;
    bool TestLoggedOff() override;
    bool EraseEventLog() override;
    bool ResetModComs() override;
    // 0 names the master; the module must be of this protocol's family.
    bool SetTalkingModule(std::uint16_t moduleId, int retries) override;
    void AddMasterModule(MOD_TABLE* table) override;
    bool AddModuleIfExist(MOD_TABLE* table, std::uint16_t moduleId) override;
    bool DoBackgroundWork(KS_CommsContext* context) override;
    bool EnterProgramMode() override;
    bool LeaveProgramMode() override;
    int GetLogInDelay() override;
    bool WriteBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                    const std::uint8_t* data, std::uint16_t length) override;
    bool ReadBlock(const char* script, std::uint16_t block, std::uint16_t subBlock,
                   std::uint8_t* buffer, std::uint16_t length, std::uint8_t formatFlags,
                   std::uint16_t* bytesStored) override;
    bool PowerSleep() override;
    bool PowerCycle() override;
    bool TestSleep() override;
    bool SwitchToHighSpeedComm() override;
    void ResetHighSpeedComm() override;

    // Subtracts the data's big-endian 16-bit words from the start value (0xFFFF or 0), then the
    // seed: the words, the checksum and the seed then add up to the start value. A trailing odd
    // byte is not read.
    static void CalcChecksum(const std::uint8_t* data, std::uint32_t length, bool initAllOnes,
                             std::uint16_t& sum);
    // Reads a fixed number of hexadecimal digits, most significant first; digits missing at the
    // end of the text count as 0, other characters are not rejected.
    static std::uint16_t HexToWord(std::string_view text, std::size_t digits);

    DriveState GetPKEDriveState();

    const KS_CommsScripts& Scripts() const { return m_scripts; }
    const std::vector<std::uint16_t>& OtherModules() const { return m_otherModules; }
    const char* LogonString() const { return m_logonString; }

private:
    // Tests and fuzz targets reach the reply decoder through it.
    friend class KS_QVProtocolPeer;

    bool LoadScripts(KD_RecIterator* iterator) override;
    void LoadOtherModules() override;
    bool ExecuteCOMprintfMacro(std::uint32_t macro) override;

    bool DecodeLogonString(const char* text);
    bool HandlePKE22Busy();

    // The script run up to kScriptTries times; whether one run succeeded.
    bool RunWithTries(const char* script);
    bool IsOfFamily() const;
    bool InOtherModules(std::uint16_t moduleId) const;
    bool AddressModule(std::uint16_t moduleId, int retries);
    bool ProbeInto(KS_CommsContext& context, MOD_TABLE* shared, std::uint16_t moduleId);
    void ProbeProgramModule(KS_CommsContext& context, std::uint16_t moduleId);
    void ProbeFamilyModule(KS_CommsContext& context, std::uint16_t moduleId);
    bool ReadHexByte(std::uint8_t& byte);
    bool ReadBlockData(std::uint8_t* buffer, std::uint32_t total, std::uint32_t& read,
                       std::int32_t& posted);
    bool RunTidyUp(const char* script);
    bool WriteBlockData(const std::uint8_t* data, std::uint16_t length, std::uint32_t& written);
    bool PowerScriptA();
    bool ReadPowerWord();
    bool ConfigureHighSpeed();
    void Progress(std::int32_t bytes);

    KS_CommsScripts m_scripts{};
    std::vector<std::uint16_t> m_otherModules;
    char m_logonString[kLogonStringBytes] = {};
    std::list<ScanEntry> m_scanList;
    std::uint32_t m_powerWord = 0;
    // An enter that failed may still have reached the module: the next leave tries once.
    bool m_programModeUncertain = false;
};
