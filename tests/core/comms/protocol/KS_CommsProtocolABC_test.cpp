/*
 * Tests the protocol base class: its default answers, and how it takes a module's serial settings
 * from a borrowed definition. LoadProtocol asks the registered lender for the definition, keeps it
 * in a cache shared by the protocol objects and fills the object's own settings from it;
 * ClearDefinitionCache hands the definitions back. CountingLender sits in that path and counts
 * both directions, so the tests can tell a cached load from a new request.
 */
#include "comms/protocol/KS_CommsProtocolABC.h"

#include "core/services/mdb/ModuleDefinitionTestFile.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Lends the sample database's definitions, and a fixture's, counting what it was asked.
class CountingLender : public KS_DefinitionLender {
public:
    // The librarian finds the database by base directory and subfolder, so both are set before the
    // scan. The lender registers itself last, when it is able to answer.
    CountingLender() {
        const std::filesystem::path folder = std::string(KVT_TEST_DATA_DIR) + "/MDB";
        KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
        librarian->SetBaseDirectory(folder.parent_path().string());
        librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
        EXPECT_TRUE(m_database.ScanModuleDatabase());
        KS_CommsProtocolABC::SetDefinitionLender(this);
    }
    // The cache is emptied while this object is still the registered lender, because clearing it
    // calls GiveBack. The database member is still alive at this point, as members are destroyed
    // after the destructor body.
    ~CountingLender() override {
        KS_CommsProtocolABC::ClearDefinitionCache();
        KS_CommsProtocolABC::SetDefinitionLender(nullptr);
    }

    // Counts the request even if it fails. The extras are searched first, so a fixture's
    // definition takes precedence over one in the database with the same ID.
    bool Borrow(std::uint16_t moduleId, KD_ModuleDefinition*& definition) override {
        ++asked[moduleId];
        const auto extra = extras.find(moduleId);
        if (extra != extras.end()) {
            definition = extra->second;
            return true;
        }
        return m_database.GetModuleDefinition(moduleId, definition);
    }
    // Extras belong to the test that added them, so only a definition lent by the database is
    // released there.
    void GiveBack(std::uint16_t moduleId) override {
        ++givenBack[moduleId];
        if (extras.count(moduleId) == 0) {
            m_database.FreeModuleDefinition(moduleId);
        }
    }

    std::map<std::uint16_t, int> asked;
    std::map<std::uint16_t, int> givenBack;
    std::map<std::uint16_t, KD_ModuleDefinition*> extras;

private:
    KS_ModuleDatabase m_database;
};

TEST(KS_CommsProtocolABC, AFreshProtocol) {
    KS_CommsProtocolABC protocol;
    EXPECT_EQ(protocol.GetModuleDFVN(), 0xFFFF);
    EXPECT_EQ(protocol.GetTalkingModule(), 0);
    EXPECT_EQ(protocol.GetMasterModule(), 0);
    EXPECT_EQ(protocol.receiveTimeout, 300u);
    EXPECT_FALSE(protocol.TestLoggedOff());
    // Without a derived protocol, Logon and the mode changes simply succeed, while power cycling,
    // high speed and background work report false.
    EXPECT_TRUE(protocol.Logon());
    EXPECT_TRUE(protocol.TestLoggedOn());
    EXPECT_FALSE(protocol.PowerCycle());
    EXPECT_FALSE(protocol.SwitchToHighSpeedComm());
    EXPECT_FALSE(protocol.AddModuleIfExist(nullptr, 0x0100));
    EXPECT_FALSE(protocol.DoBackgroundWork(nullptr));
    EXPECT_EQ(protocol.GetLogInDelay(), 0);
    EXPECT_EQ(protocol.GetProtocol(), 0);

    // The values are moved away from their defaults first, so the checks after ClearProtocol
    // cannot pass by accident.
    ASSERT_TRUE(protocol.EnterProgramMode());
    ASSERT_TRUE(protocol.EnterReadMode());
    ASSERT_TRUE(protocol.SetTalkingModule(0x0100, 3));
    protocol.receiveTimeout = 5;
    protocol.protocolData.BaudRate = 1234;
    protocol.ClearProtocol();
    EXPECT_EQ(protocol.programMode, 0);
    EXPECT_EQ(protocol.readMode, 0);
    EXPECT_EQ(protocol.GetTalkingModule(), 0);
    EXPECT_EQ(protocol.receiveTimeout, 300u);
    EXPECT_EQ(protocol.protocolData.BaudRate, 1234u) << "the settings stay";
}

TEST(KS_CommsProtocolABC, SettingsFromTheSampleDatabase) {
    CountingLender lender;
    KS_CommsProtocolABC protocol;
    // An ID of 0 means the talking module. A fresh protocol has none, so the load fails before the
    // lender is asked.
    EXPECT_FALSE(protocol.LoadProtocol(0)) << "no talking module";
    EXPECT_TRUE(lender.asked.empty());

    ASSERT_TRUE(protocol.LoadProtocol(0xFF21));
    EXPECT_EQ(protocol.GetProtocol(), eProtocolTQ);
    const COMMS_PROTOCOL_DATA* tq = protocol.GetProtocolData();
    EXPECT_EQ(tq->BaudRate, 38400u);
    EXPECT_EQ(tq->Parity, eParityEven);
    EXPECT_EQ(tq->StopBits, eStopBitsOne);
    EXPECT_EQ(tq->ByteSize, 8);
    EXPECT_EQ(tq->TXSetTopBit, 0);
    EXPECT_EQ(tq->RXClearTopBit, 0);
    EXPECT_TRUE(protocol.TryLogon());
    EXPECT_EQ(tq->Ver.count, 1);
    EXPECT_EQ(tq->Ver.pairs[0].low, 3);
    EXPECT_EQ(tq->Ver.pairs[0].high, 4);

    protocol.SetTalkingModule(0x0100, 1);
    ASSERT_TRUE(protocol.LoadProtocol(0)) << "0 loads the talking module's settings";
    EXPECT_EQ(protocol.GetProtocol(), eProtocolQV);
    EXPECT_EQ(protocol.GetProtocolData()->BaudRate, 9600u);
    EXPECT_EQ(protocol.GetProtocolData()->TXSetTopBit, 1);
    EXPECT_FALSE(protocol.TryLogon());
    EXPECT_EQ(protocol.GetTalkingModule(), 0x0100) << "loading changes only the settings";

    // A second object loads 0x0100 to show that the cache is not kept per object: the count stays
    // at 1.
    KS_CommsProtocolABC another;
    ASSERT_TRUE(another.LoadProtocol(0x0100));
    ASSERT_TRUE(protocol.LoadProtocol(0xFF21));
    EXPECT_EQ(lender.asked[0x0100], 1) << "a second load does not ask the database";
    EXPECT_EQ(lender.asked[0xFF21], 1);

    EXPECT_FALSE(protocol.LoadProtocol(0x4321)) << "a module the database does not hold";
    EXPECT_EQ(protocol.GetProtocol(), eProtocolTQ);

    // Each definition was loaded twice but borrowed once, so it is given back once.
    KS_CommsProtocolABC::ClearDefinitionCache();
    EXPECT_EQ(lender.givenBack[0x0100], 1);
    EXPECT_EQ(lender.givenBack[0xFF21], 1);
}

TEST(KS_CommsProtocolABC, ADefinitionWithoutSettingsFailsAndKeepsTheOldOnes) {
    CountingLender lender;
    TempFolder folder;
    // Has a version and one property but no communication settings, so borrowing it succeeds and
    // LoadProtocol has to fail afterwards.
    KD_ModuleDefinition bare;
    // Enciphered as the database's own files are, so no development-database warning is used up.
    std::istringstream plain(DefinitionFileText(R"(<ModuleDefinition ModID="0x0B00" Str="1">
  <VersionName PrimaryVer="3" Id="V3" AcceptsVer="3" Str="31"/>
  <Section Id="ModuleProperties">
    <Item Id="T1" Str="11"><TypeNameRec Ver="3" LookupValue="10" TypeNum="1"/></Item>
  </Section>
</ModuleDefinition>)"));
    const std::string path = folder / "MDF0b00.XMKV";
    {
        // The stream closes at the end of this block, which writes out its buffer before the file
        // is loaded below.
        std::ofstream enciphered(path, std::ios::binary);
        ASSERT_TRUE(AESBlockEncryptFile(&plain, &enciphered));
    }
    ASSERT_TRUE(LoadDefinitionFile(bare, path));
    lender.extras[0x0B00] = &bare;

    KS_CommsProtocolABC protocol;
    ASSERT_TRUE(protocol.LoadProtocol(0xFF21));
    const COMMS_PROTOCOL_DATA before = *protocol.GetProtocolData();
    EXPECT_FALSE(protocol.LoadProtocol(0x0B00));
    // Comparing all bytes also catches a load that overwrote only some of the fields before it
    // failed.
    EXPECT_EQ(std::memcmp(&before, protocol.GetProtocolData(), sizeof(before)), 0);
}

} // namespace
