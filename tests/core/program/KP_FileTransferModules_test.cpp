// The file target under the data model's transfer lists: the program fixture's modules saved
// and read back through every file kind, with every frame worked out by hand, and the sample
// master, whose program-properties block is one byte long.
#include "program/KP_FileTransfer.h"

#include "core/program/ProgramFiles.h"
#include "model/blocks/KM_Block.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueParam.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"
#include "services/files/KS_FileCipher.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using builder_test::IdOf;
using program_files_test::FixtureModule;
using program_files_test::kBusModule;
using program_files_test::kBusRootModule;
using program_files_test::kMaster;
using program_files_test::kPlainModule;
using program_files_test::Open;
using program_files_test::ReadModules;
using program_files_test::Save;
using program_files_test::WriteModules;

namespace {

constexpr const char* kDescriptor1 = "    1 65535 65535 65535 65535 65535 65535 65535";
constexpr const char* kDescriptor2 = "    2 65535 65535 65535 65535 65535 65535 65535";

std::string ModuleData(const std::string& id, const std::string& version,
                       const std::string& descriptor, const std::string& blocks) {
    return "\t\t<ModuleData ModID=\"" + id + "\" Ver=\"" + version +
           "\">\n\t\t\t<VerDescriptor>\n\t\t\t\t" + descriptor + "\n\t\t\t</VerDescriptor>\n" +
           blocks + "\t\t</ModuleData>\n";
}

std::string BlockData(const std::string& block, const std::string& subBlock, bool bySubBlock,
                      const std::string& words) {
    const std::string read = bySubBlock ? "%300TV%10W%02X%02X%I" : "%300TU%10W%02X%I";
    const std::string write = bySubBlock ? "Y%10W%02X%02X%I" : "@%10W%02X%I";
    return "\t\t\t<BlockData Block=\"" + block + "\" SubBlock=\"" + subBlock + "\" ReadCmd=\"" +
           read + "\" WriteCmd=\"" + write +
           "\" FormatType=\"0x126F\">\n\t\t\t\t<HexWordData>\n\t\t\t\t\t" + words +
           "\n\t\t\t\t</HexWordData>\n\t\t\t</BlockData>\n";
}

std::string SystemProgram(const std::vector<std::string>& ids, const std::string& modules) {
    std::string text = "\t<SystemProgram xmlns=\"http://korvalt.example/Orvane/KVT_SystemProgram/"
                       "14-08-01\">\n\t\t<ProgramProperties MasterModule=\"0x0C00\" "
                       "IsStandard=\"false\" IsTemplate=\"false\" HasValidLinkage=\"false\">\n";
    for (const std::string& id : ids) {
        text += "\t\t\t<ModuleID ModID=\"" + id + "\"/>\n";
    }
    return text + "\t\t</ProgramProperties>\n" + modules + "\t</SystemProgram>\n";
}

// The program block of the master with the name "ABCD" and the PRN 0x1234: the data (flags 0,
// the name, Speed 40 and Accel 10, nine zero words of identifier and comments) behind the PRN,
// the block checksum 0xFFFF - (1234 + 4142 + 4344 + 280A) = 413B, then the transfer frame's
// length of 19 words in front and its checksum 0xFFFF - (0013 + FFFF) = FFED behind.
const std::string kMasterProgramBlock =
    BlockData("0x0001", "0x0000", false,
              "0013 1234 0000 4142 4344 0000 0000 280A 0000 0000 0000 0000 0000 0000 0000 0000\n"
              "\t\t\t\t\t0000 413B FFED");
// The bus module's table 01 02 03 04 05 06 0A 0B (Trim set to 0x0A0B) in two sub-blocks of four
// bytes: length 4 words, checksums 0xFFFF - (0004 + 0102 + 0304) and 0xFFFF - (0004 + 0506 + 0A0B).
const std::string kBusBlocks = BlockData("0x0003", "0x0000", true, "0004 0102 0304 FBF5") +
                               BlockData("0x0003", "0x0001", true, "0004 0506 0A0B F0EA");
// One default word each: length 3 words, checksum 0xFFFF - (0003 + word).
const std::string kPlainBlock = BlockData("0x0004", "0x0000", false, "0003 0A01 F5FB");
const std::string kBusRootBlock = BlockData("0x0005", "0x0000", false, "0003 0C0D F3EF");
// The master's counters 0x0102 and 0x0304: length 4 words, checksum 0xFFFF - (0004 + 0102 + 0304).
const std::string kCountersBlock = BlockData("0x0002", "0x0000", false, "0004 0102 0304 FBF5");

std::uint32_t ValueOf(FixtureModule& module, const char* identifier) {
    std::uint32_t value = 0xDEADBEEF;
    KM_ValueParam* param = module.Item<KM_ValueParam>(IdOf(module, identifier));
    EXPECT_NE(param, nullptr) << identifier;
    if (param != nullptr) {
        EXPECT_TRUE(param->GetValue(value)) << identifier;
    }
    return value;
}

// Diagnostic counters may be edited by nobody: the test writes them with the access test off.
void SetValueOf(FixtureModule& module, const char* identifier, std::uint32_t value) {
    KM_ValueParam* param = module.Item<KM_ValueParam>(IdOf(module, identifier));
    ASSERT_NE(param, nullptr) << identifier;
    KS_Security* security = CSingleton<KS_Security>::Instance();
    security->DisableSecurity(true);
    const bool set = param->SetValue(value, KM_ChangeMark::Internal);
    security->DisableSecurity(false);
    EXPECT_TRUE(set) << identifier;
}

std::vector<std::uint8_t> NameOf(FixtureModule& master) {
    std::vector<std::uint8_t> bytes(8);
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR indicator{};
    KM_DataParam* name = master.Item<KM_DataParam>(IdOf(master, "ProgramName"));
    EXPECT_TRUE(name != nullptr && name->GetData(bytes.data(), 8, size, indicator));
    return bytes;
}

KM_Block* BlockOf(FixtureModule& module, const char* identifier) {
    KM_Block* block = module.Item<KM_Block>(IdOf(module, identifier));
    EXPECT_NE(block, nullptr) << identifier;
    return block;
}

// The file's content as the writer left it, deciphered when its name is not plain.
std::string PlainText(const std::string& path) {
    if (KS_FileInfo::IsPlainName(path)) {
        return ReadWholeFile(path);
    }
    std::string plain;
    EXPECT_TRUE(KS_FileCipher::DecipherFile(path, plain)) << path;
    return plain;
}

TEST(KP_FileTransferModules, EveryFileKindCarriesTheFixtureFramesWorkedOutByHand) {
    const struct {
        const char* name;
        std::uint32_t transferClass;
    } kinds[] = {{"program.opr", TRANSFER_CLASS_PROG},
                 {"program.xpr", TRANSFER_CLASS_PROG},
                 {"diagnostics.odg", TRANSFER_CLASS_DIAG},
                 {"diagnostics.o4tq", TRANSFER_CLASS_DIAG}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const bool program = kind.transferClass == TRANSFER_CLASS_PROG;
        FixtureModule master(kMaster, 1);
        FixtureModule bus(kBusModule, 2);
        FixtureModule plain(kPlainModule, 1);
        FixtureModule busRoot(kBusRootModule, 1);
        const std::uint8_t name[8] = {'A', 'B', 'C', 'D', 0, 0, 0, 0};
        ASSERT_TRUE(master.Item<KM_DataParam>(IdOf(master, "ProgramName"))
                        ->SetData(name, sizeof name, KM_ChangeMark::Internal));
        BlockOf(master, "BlkProg")->SetPRN(0x1234);
        SetValueOf(master, "HoursUsed", 0x0102);
        SetValueOf(master, "Trips", 0x0304);
        SetValueOf(bus, "Trim", 0x0A0B);
        const std::vector<KM_Module*> modules =
            program ? std::vector<KM_Module*>{master.Get(), bus.Get(), plain.Get(), busRoot.Get()}
                    : std::vector<KM_Module*>{master.Get()};

        Save save(kind.name);
        const std::string& path = save.path;
        ASSERT_TRUE(WriteModules(save.target, modules, kind.transferClass, kMaster));
        save.Finish();
        const std::string expected =
            program ? SystemProgram({"0x0C00", "0x0C20", "0x0C40", "0x0C60"},
                                    ModuleData("0x0C00", "1", kDescriptor1, kMasterProgramBlock) +
                                        ModuleData("0x0C20", "2", kDescriptor2, kBusBlocks) +
                                        ModuleData("0x0C40", "1", kDescriptor1, kPlainBlock) +
                                        ModuleData("0x0C60", "1", kDescriptor1, kBusRootBlock))
                    : SystemProgram({"0x0C00"},
                                    ModuleData("0x0C00", "1", kDescriptor1, kCountersBlock));
        const std::string text = PlainText(path);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(text.rfind("<?xml", 0) == 0 && ReadWholeFile(path) == text,
                  KS_FileInfo::IsPlainName(path));

        // Read back into modules built afresh with their defaults.
        FixtureModule masterAgain(kMaster, 1);
        FixtureModule busAgain(kBusModule, 2);
        Open open(path);
        ASSERT_TRUE(open.started);
        const std::vector<KM_Module*> again =
            program ? std::vector<KM_Module*>{masterAgain.Get(), busAgain.Get()}
                    : std::vector<KM_Module*>{masterAgain.Get()};
        ASSERT_TRUE(ReadModules(open.target, again, kind.transferClass));
        EXPECT_TRUE(open.target.EndTransfer());
        if (program) {
            EXPECT_EQ(NameOf(masterAgain), std::vector<std::uint8_t>(name, name + 8));
            EXPECT_EQ(BlockOf(masterAgain, "BlkProg")->GetPRN(), 0x1234);
            EXPECT_EQ(ValueOf(busAgain, "Trim"), 0x0A0Bu);
        } else {
            EXPECT_EQ(ValueOf(masterAgain, "HoursUsed"), 0x0102u);
            EXPECT_EQ(ValueOf(masterAgain, "Trips"), 0x0304u);
        }
    }
}

// With its defaults the master's program-properties block (0x0C) holds its version byte alone. A
// save passes it over, since its segment holds no properties yet; handed to the file by itself,
// as the module-database tool's frame listing does, it is refused with a line that names it.
TEST(KP_FileTransferModules, TheSampleMasterSavesWithoutItsOneByteBlockAndSaysSo) {
    FixtureModule master(0x0800, 15, 1);
    Save save("sample.xpr");
    KP_FileTransfer& target = save.target;
    LogCapture log;
    EXPECT_TRUE(WriteModules(target, {master.Get()}, TRANSFER_CLASS_PROG, 0x0800));
    ASSERT_TRUE(target.SelectModule(0x0800, 15, KS_TransferIF::eOutput, nullptr));
    KM_Block* properties = master.Item<KM_Block>(IdOf(master, "BlkProgProps"));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetBlockSize(), 1u);
    EXPECT_FALSE(properties->TransferBlock(target, TRANSFER_ENTRY{}));
    const std::string text = save.Finish();
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(CountOf(lines, "OutputBlock: block 0x000C sub-block 0x0000 has an odd length of 1 "
                             "bytes and is not saved"),
              1u)
        << ::testing::PrintToString(lines);

    EXPECT_EQ(text.find("Block=\"0x000C\""), std::string::npos);
    for (const char* block : {"0x0007", "0x0008", "0x0009", "0x0011", "0x0019"}) {
        EXPECT_NE(text.find(std::string("Block=\"") + block + "\""), std::string::npos) << block;
    }
}

} // namespace
