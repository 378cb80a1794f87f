/*
 * Checks that a transfer target can save a program's modules and blocks to a file and read them
 * back. WriteGolden drives a save through the target, whose module selection decides where blocks
 * go, and ExpectGoldenContent reads the same content from the stored golden file, an enciphered
 * copy or a fresh save. HandFile and kRichProgram supply XML that such a save does not produce,
 * for the read side. Refusals are judged by return values and, in places, by log lines and the
 * frames KP_Errors collects. Those frames outlive a test, so tests that inspect them drain them
 * first.
 */
#include "program/KP_FileTransfer.h"

#include "core/program/ProgramFiles.h"
#include "services/KP_Errors.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using program_files_test::kGoldenPath;
using program_files_test::MaskWriteInfo;
using program_files_test::Open;
using program_files_test::Save;

namespace {

using Words = std::array<std::uint16_t, 8>;
using Bytes = std::vector<std::uint8_t>;

// A value-initialised entry handed to each block call; no expectation below depends on what it
// holds.
const TRANSFER_ENTRY kEntry{};

// The strings come by value and are moved in, so a literal at the call site costs one
// construction.
BLOCK_INFO Info(std::string readCmd, std::string writeCmd, std::uint16_t formatType) {
    BLOCK_INFO info;
    info.ReadCmd = std::move(readCmd);
    info.WriteCmd = std::move(writeCmd);
    info.FormatType = formatType;
    return info;
}

// Takes the length from the vector, so data and length cannot disagree. The block goes to
// whichever module is selected in the target at that moment.
bool Output(KP_FileTransfer& target, std::uint16_t block, std::uint16_t subBlock,
            const BLOCK_INFO& info, const Bytes& bytes) {
    return target.OutputBlock(block, subBlock, info, kEntry, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

// The block as read, or nothing when InputBlock fails.
std::optional<Bytes> Input(KP_FileTransfer& target, std::uint16_t block, std::uint16_t subBlock,
                           std::uint32_t capacity = 1024) {
    // The 0xEE filling exposes bytes that InputBlock counts in the length but never writes: they
    // would reach the caller's comparison as 0xEE.
    Bytes buffer(capacity, 0xEE);
    std::uint32_t length = 0;
    // A default BLOCK_INFO is enough here, since a read finds its block by number and sub-number
    // within the selected module; the commands matter when writing.
    if (!target.InputBlock(block, subBlock, BLOCK_INFO{}, kEntry, buffer.data(), capacity,
                           length)) {
        return std::nullopt;
    }
    // Cuts the buffer to the reported length, so a 34-byte block compares equal to a 34-byte
    // vector and not to 1024 bytes.
    buffer.resize(length);
    return buffer;
}

// Yields 0, 1, 2 and so on, wrapping to 0 after 255. The 34 bytes used below run from 0x00 to 0x21
// and are all different, so bytes swapped within a word or words out of order would show.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Ends each line with a newline and drops the borders between frames. A test can therefore search
// for a run of lines that begins in one frame and continues in the next.
std::string AllText(const KP_ErrorFrames& frames) {
    std::string text;
    for (const auto& frame : frames) {
        for (const auto& line : frame) {
            text += line + "\n";
        }
    }
    return text;
}

// Thirteen rounds of ten digits give 130 characters. The command is written into the golden file,
// so cutting it short would break the comparison there.
const std::string kLongCommand = [] {
    std::string text;
    for (int i = 0; i < 13; ++i) {
        text += "0123456789";
    }
    return text;
}();

// Everything the golden file shows, driven through the target's operations.
std::string WriteGolden(Save& save) {
    // The target has already been started by Save, so selecting and writing can begin at once.
    KP_FileTransfer& target = save.target;
    save.file.SetName("Golden");
    save.file.SetDescription("Two modules");
    save.file.SetWriteInfo("golden test");

    // Starts at 0xFFFF so that reading 0 proves the call stored a value and did not just return
    // true.
    std::uint16_t master = 0xFFFF;
    EXPECT_TRUE(target.GetMasterModule(master));
    EXPECT_EQ(master, 0) << "no master until one is marked";

    // Three separate ranges, one of them the single value 7. The reader later expects 253 to 254
    // at index 2, so the order of adding must survive the file.
    RANGE_LIST types{};
    AddToRangeList(&types, RANGE_PAIR{1, 3});
    AddToRangeList(&types, RANGE_PAIR{7, 7});
    AddToRangeList(&types, RANGE_PAIR{253, 254});
    EXPECT_TRUE(target.SelectModule(0x0C00, 12, KS_TransferIF::eOutput, &types));
    // The descriptor is set twice on purpose: the second call has to replace the first, not add
    // another, and the reader expects the values of the second.
    const Words first{12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(target.SetSelectedModuleVerDescriptor(first.data()));
    const Words replaced{12, 0, 513, 65535, 65535, 65535, 65535, 7};
    EXPECT_TRUE(target.SetSelectedModuleVerDescriptor(replaced.data()));
    // The ampersand and the angle bracket in the read command have to be escaped in XML, and the
    // percent pattern has to be stored as text, not expanded.
    EXPECT_TRUE(Output(target, 1, 0, Info("U&<%02X", "@%02X", 0x126F), Counting(34)));
    // The same block number is written twice with different bytes. Both writes succeed, but a
    // later read by number yields the first, AB CD.
    EXPECT_TRUE(Output(target, 2, 0, Info(kLongCommand, "@02", 0), Bytes{0xAB, 0xCD}));
    EXPECT_TRUE(Output(target, 2, 0, Info(kLongCommand, "@02", 0), Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_TRUE(target.DeselectModule(0x0C00));

    // With a null list the module gets no AllowedTypes, which the reader reports as the single
    // range 255 to 255.
    EXPECT_TRUE(target.SelectModule(0x0C20, 15, KS_TransferIF::eOutput, nullptr));
    EXPECT_TRUE(Output(target, 3, 0, Info("V0300", "Y0300", 0x026F),
                       Bytes{0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0xFB, 0xF5}));
    EXPECT_TRUE(Output(target, 3, 1, Info("V0301", "Y0301", 0x026F),
                       Bytes{0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF3, 0xED}));
    const Words second{15, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    EXPECT_TRUE(target.SetSelectedModuleVerDescriptor(second.data()))
        << "inserted before the blocks written already";
    EXPECT_TRUE(target.DeselectModule(0x0C20));

    // Flags and master module both belong to the program's properties. Setting the flags must
    // leave the master at 0, and marking the master afterwards must leave the flags as they were.
    EXPECT_TRUE(target.SetProgramFlags(true, false, true));
    EXPECT_TRUE(target.GetMasterModule(master));
    EXPECT_EQ(master, 0);
    EXPECT_TRUE(target.MarkMasterModule(0x0C00));
    EXPECT_TRUE(target.GetMasterModule(master));
    EXPECT_EQ(master, 0x0C00);
    // Each flag starts as the opposite of what is expected, so one that the call fails to store is
    // noticed.
    bool standard = false;
    bool templ = true;
    bool linkage = false;
    EXPECT_TRUE(target.GetProgramFlags(standard, templ, linkage)) << "kept by the mark";
    EXPECT_TRUE(standard && !templ && linkage);
    // Finish ends the transfer, so the target takes no more modules or blocks; its result is the
    // written content, which callers compare or inspect.
    return save.Finish();
}

TEST(KP_FileTransfer, ASaveThroughEveryWriteOperationGivesTheHandWrittenFile) {
    Save save;
    const std::string written = WriteGolden(save);
    EXPECT_EQ(MaskWriteInfo(written), ReadWholeFile(kGoldenPath));
    // The comparison above goes through MaskWriteInfo, so the write name is looked for in the
    // unmasked text.
    EXPECT_NE(written.find("WriteName=\"golden test\""), std::string::npos);
}

// Reads the golden file (or a copy of it) back through the read operations.
void ExpectGoldenContent(KP_FileTransfer& target) {
    // An ASSERT that fails in this function leaves this function alone; the calling test goes on,
    // and in a loop over several files the next one is still checked.
    std::uint16_t id = 0;
    EXPECT_TRUE(target.GetMasterModule(id));
    EXPECT_EQ(id, 0x0C00);
    int count = 0;
    EXPECT_TRUE(target.NumModuleIDs(count));
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(target.GetModuleID(1, id));
    EXPECT_EQ(id, 0x0C20);
    // Indexes count from 0, so with two modules 1 is the last valid index and 2 must be refused.
    EXPECT_FALSE(target.GetModuleID(2, id));
    bool standard = false;
    bool templ = true;
    bool linkage = false;
    EXPECT_TRUE(target.GetProgramFlags(standard, templ, linkage));
    EXPECT_TRUE(standard && !templ && linkage);
    EXPECT_FALSE(target.HasDraftState()) << "a save writes no draft state";

    ASSERT_TRUE(target.SelectModule(0x0C00, 12, KS_TransferIF::eInput, nullptr));
    std::uint16_t version = 0;
    EXPECT_TRUE(target.GetSelectedModule(id, version));
    EXPECT_EQ(version, 12);
    RANGE_LIST types{};
    EXPECT_TRUE(target.GetSelectedModuleCompatibleTypes(types));
    // Asserted, not just expected, because the lines below read index 2, which has meaning only
    // when three ranges were returned.
    ASSERT_EQ(types.count, 3);
    EXPECT_EQ(types.pairs[2].low, 253);
    EXPECT_EQ(types.pairs[2].high, 254);
    Words descriptor{};
    EXPECT_TRUE(target.GetSelectedModuleVerDescriptor(descriptor.data()));
    EXPECT_EQ(descriptor, (Words{12, 0, 513, 65535, 65535, 65535, 65535, 7}));
    EXPECT_EQ(Input(target, 1, 0), Counting(34));
    EXPECT_EQ(Input(target, 2, 0), (Bytes{0xAB, 0xCD})) << "of two equal blocks the first";
    // This query names its module itself: 0x0C20 is asked about while 0x0C00 is the selected one.
    // The three calls cover a hit, a missing sub-block and a missing module.
    EXPECT_TRUE(target.BlockExistsToInput(0x0C20, 3, 1));
    EXPECT_FALSE(target.BlockExistsToInput(0x0C20, 3, 2));
    EXPECT_FALSE(target.BlockExistsToInput(0x0C40, 3, 0));

    // 0xFFFF as the version accepts whatever version the module has, here 15.
    ASSERT_TRUE(target.SelectModule(0x0C20, 0xFFFF, KS_TransferIF::eInput, nullptr));
    // The list still holds the three ranges of the first module, so a count of 1 also shows that
    // the call replaces the contents and does not append.
    EXPECT_TRUE(target.GetSelectedModuleCompatibleTypes(types));
    ASSERT_EQ(types.count, 1) << "no AllowedTypes reads as every type";
    EXPECT_EQ(types.pairs[0].low, 255);
    EXPECT_EQ(types.pairs[0].high, 255);
    EXPECT_EQ(Input(target, 3, 1), (Bytes{0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF3, 0xED}));
    EXPECT_FALSE(Input(target, 1, 0)) << "blocks of the other module are not this one's";
    EXPECT_TRUE(target.EndTransfer());
}

// Reads the stored file and not one saved in this run, so a mistake that writer and reader share
// cannot cancel itself out.
TEST(KP_FileTransfer, TheGoldenFileReadsBackThroughEveryReadOperation) {
    Open open(kGoldenPath);
    ASSERT_TRUE(open.started);
    ExpectGoldenContent(open.target);
}

TEST(KP_FileTransfer, TheGoldenEncipheredOpensLikeThePlainOneAndRefusesAFlippedByte) {
    TempFolder folder;
    const std::string plain = ReadWholeFile(kGoldenPath);
    std::stringstream in(plain);
    std::ostringstream enciphered;
    // Enciphers the plain text directly, without a save, so both readings start from identical
    // content and any difference comes from opening the file.
    ASSERT_TRUE(AESBlockEncryptFile(&in, &enciphered));
    WriteWholeFile(folder / "golden.opr", enciphered.str());
    {
        Open open(folder / "golden.opr");
        ASSERT_TRUE(open.started);
        ExpectGoldenContent(open.target);
    }
    std::string flipped = enciphered.str();
    // Flips the lowest bit of the middle byte, leaving the size unchanged, so the refusal cannot
    // come from a truncated or lengthened file.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
    WriteWholeFile(folder / "flipped.opr", flipped);
    KS_FileInfo file;
    file.SetFile(folder / "flipped.opr");
    EXPECT_FALSE(file.OpenForRead());
    KP_FileTransfer target;
    // Binding the file succeeds although opening it has just failed. The refusal comes from
    // StartTransfer, so callers must check that result and not rely on SetInputFile.
    ASSERT_TRUE(target.SetInputFile(&file));
    EXPECT_FALSE(target.StartTransfer(KS_TransferIF::eInput));
}

TEST(KP_FileTransfer, AllFourExtensionsRoundTripAndOnlyThePlainNamesStayPlain) {
    // Each name gets its own Save and thus a whole new transfer, because a target cannot be
    // started again once it has ended.
    for (const std::string name : {"p.opr", "p.odg", "p.xpr", "p.o4tq"}) {
        SCOPED_TRACE(name);
        Save save(name);
        const std::string written = WriteGolden(save);
        const bool plain = name == "p.xpr" || name == "p.o4tq";
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test. Files ending in .xpr and .o4tq must begin as XML text, the other
        // two must not.
        EXPECT_EQ(written.rfind("<?xml", 0) == 0, plain);
        Open open(save.path);
        ASSERT_TRUE(open.started);
        ExpectGoldenContent(open.target);
    }
}

// --- the read side, on hand-written files ---

std::string HandFile(const std::string& fileType, const std::string& program) {
    // Both arguments are pasted in without escaping, so they have to be valid in an attribute and
    // as child elements. The name Hand is what the error frames of a refused file are expected to
    // show.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<KVT_File xmlns=\"http://test/Orvane/KVT_File/14-08-01\">\n"
           "<FileInfo FileType=\"" +
           fileType +
           "\" FileVariant=\"0\" Name=\"Hand\" Description=\"\" MajorVersion=\"0x0000\" "
           "MinorVersion=\"0x0000\" WriteName=\"hand\" WriteDate=\"today\"/>\n" +
           program + "</KVT_File>\n";
}

// Two versions of one module, equal blocks, a short descriptor, a block without its words, a
// module without a descriptor, every declared element nothing uses, and a draft state.
const char kRichProgram[] = R"(<SystemProgram>
<ProgramProperties MasterModule="0x0C00" IsStandard="false" IsTemplate="true" HasValidLinkage="false">
<ModuleID ModID="0x0C00"/><ModuleID ModID="0x0C20"/>
</ProgramProperties>
<CopyList><PubID PublicID="PublicProgramNameString"/></CopyList>
<ModuleData ModID="0x0C00" Ver="1">
<VerDescriptor>1 2 3</VerDescriptor>
<SegmentData SegID="4"/>
<BlockData Block="0x0001" SubBlock="0x0000" ReadCmd="R" WriteCmd="W" FormatType="0x0000"><HexWordData>1111 2222</HexWordData></BlockData>
<BlockData Block="0x0001" SubBlock="0x0000" ReadCmd="R" WriteCmd="W" FormatType="0x0000"><HexWordData>3333</HexWordData></BlockData>
<BlockData Block="0x0002" SubBlock="0x0000" ReadCmd="R" WriteCmd="W" FormatType="0x0000"/>
<BlockData Block="0x0004" SubBlock="0x0000" ReadCmd="R" WriteCmd="W" FormatType="0x0000"><SegmentData SegID="1"/><HexWordData>4444</HexWordData></BlockData>
<BlockData Block="0x0005" SubBlock="0x0000" ReadCmd="R" WriteCmd="W" FormatType="0x0000"><HexWordData/></BlockData>
</ModuleData>
<ModuleData ModID="0x0C00" Ver="2"><VerDescriptor>2</VerDescriptor></ModuleData>
<ModuleData ModID="0x0C20" Ver="15" AllowedTypes="1-3">
<BlockData Block="0x0003" SubBlock="0x0001" ReadCmd="R" WriteCmd="W" FormatType="0x0000"><HexWordData>ABCD</HexWordData></BlockData>
</ModuleData>
<AttachmentFolder Name="folder"><Attachment Name="a.txt" Type="text"/></AttachmentFolder>
<DraftState>
<ModuleState ModID="0x0C20"><ItemFlags><Item ID="0x0005" Flags="0x0400"/><Item ID="0x8001" Flags="0x0030"/></ItemFlags></ModuleState>
<ModuleState ModID="0x0C00"><ItemFlags/></ModuleState>
</DraftState>
</SystemProgram>
)";

// Fixture for tests that read XML written by hand. It clears the collected error frames on both
// sides of a test, so neither earlier nor later tests see frames that are not their own.
class HandWrittenFile : public testing::Test {
protected:
    // Fetching the frames also empties the collection, so a call whose result is dropped serves as
    // a reset.
    void SetUp() override { KP_Errors::GetAdditionalErrorInfo(); }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }
    // Returns the full path, ready for Open. Calls with the default name overwrite the same file,
    // so an earlier path then leads to the newer content.
    std::string Write(const std::string& fileType, const std::string& program,
                      const std::string& name = "hand.xpr") {
        const std::string path = m_folder / name;
        WriteWholeFile(path, HandFile(fileType, program));
        return path;
    }
    // As a fixture member the folder outlives the locals of a test body, so an Open declared there
    // is destroyed before the files it reads.
    TempFolder m_folder;
};

TEST_F(HandWrittenFile, OnlyProgramsAndTemplatesOpen) {
    // The program content is the same in each case and just the FileType differs, so the type
    // alone decides whether the file opens.
    const struct {
        const char* fileType;
        bool opens;
    } cases[] = {{"1", true}, {"2", true}, {"3", false}, {"4", false}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileType);
        const std::string path = Write(c.fileType, kRichProgram);
        // Has to exist before Open, whose construction starts the transfer and thereby logs the
        // refusal.
        LogCapture log;
        Open open(path);
        const std::vector<std::string> lines = log.CloseToLines();
        // Draining the frames in each round keeps the message of a refused type from being found
        // again in the next round.
        const std::string frames = AllText(KP_Errors::GetAdditionalErrorInfo());
        EXPECT_EQ(open.started, c.opens);
        // Compared with the negated flag, so the message must appear for a refused type and must
        // also be absent for an accepted one.
        EXPECT_EQ(Contains(lines, "ReadFile: error not a Program or Template file"), !c.opens);
        EXPECT_EQ(frames.find("Not a Program or Template file") != std::string::npos, !c.opens);
        if (!c.opens) {
            EXPECT_NE(frames.find("KP_FileTransfer::ReadFile\nname: Hand\n"), std::string::npos)
                << frames;
        }
    }
}

TEST_F(HandWrittenFile, ReadsWhatTheFileHoldsAndNothingThatIsNotThere) {
    Open open(Write("1", kRichProgram));
    ASSERT_TRUE(open.started) << "the elements nothing uses are read without an error";
    KP_FileTransfer& target = open.target;
    Words descriptor{};
    std::uint16_t id = 0;
    std::uint16_t version = 0;

    // The cases run in this order on one open target, and the selection carries over from one to
    // the next. The second case needs the module selected by the first to prove that a failed
    // selection clears it, and the draft state case needs that no module state was selected before
    // it. Keep the order in mind when adding a case.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"any version takes the first module of the ID",
         [&] {
             EXPECT_TRUE(target.SelectModule(0x0C00, 0xFFFF, KS_TransferIF::eInput, nullptr));
             EXPECT_TRUE(target.GetSelectedModule(id, version));
             EXPECT_EQ(version, 1);
         }},
        {"an explicit version other than the first module's fails, and selects nothing",
         [&] {
             // The file does hold a version 2 of this module, but as the second element with that
             // ID. The search settles on the first, finds version 1 and fails without looking
             // further.
             EXPECT_FALSE(target.SelectModule(0x0C00, 2, KS_TransferIF::eInput, nullptr));
             EXPECT_FALSE(target.GetSelectedModule(id, version));
             // A failed query still stores defined values, 0 and 0xFFFF, over the 0x0C00 and 1
             // left by the case before.
             EXPECT_EQ(id, 0);
             EXPECT_EQ(version, 0xFFFF);
         }},
        {"a module for output cannot be selected in an input file",
         [&] {
             // ID and version both match a module in the file, so it is the direction that causes
             // the refusal.
             EXPECT_FALSE(target.SelectModule(0x0C00, 1, KS_TransferIF::eOutput, nullptr));
             EXPECT_FALSE(target.SelectModule(0x0C40, 0xFFFF, KS_TransferIF::eInput, nullptr))
                 << "an input file adds no module";
         }},
        {"a six-byte descriptor fills three words and keeps the rest",
         [&] {
             ASSERT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
             // The pattern 0x7777 marks words that the call leaves alone. The file holds the three
             // words 1 2 3, so the last five entries must keep the pattern.
             descriptor.fill(0x7777);
             EXPECT_TRUE(target.GetSelectedModuleVerDescriptor(descriptor.data()));
             EXPECT_EQ(descriptor, (Words{1, 2, 3, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777}));
         }},
        {"of two equal blocks the first is read",
         [&] {
             ASSERT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
             EXPECT_EQ(Input(target, 1, 0), (Bytes{0x11, 0x11, 0x22, 0x22}));
         }},
        {"a buffer one byte short fails and copies nothing",
         [&] {
             ASSERT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
             Bytes buffer(4, 0xEE);
             std::uint32_t length = 99;
             // The block has 4 bytes and the stated capacity is 3, while the vector really has 4.
             // A copy that ignored the capacity would change the 0xEE bytes without running past
             // the memory. The length goes from 99 to 0.
             EXPECT_FALSE(target.InputBlock(1, 0, BLOCK_INFO{}, kEntry, buffer.data(), 3, length));
             EXPECT_EQ(buffer, Bytes(4, 0xEE));
             EXPECT_EQ(length, 0u);
         }},
        {"a block without its words, or whose first child is not its words, is no block",
         [&] {
             ASSERT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
             // Block 2 has no child at all and block 4 has a SegmentData element ahead of its
             // words. Block 5 shows the difference between a missing block and an empty one: the
             // read succeeds with no bytes.
             EXPECT_FALSE(Input(target, 2, 0));
             EXPECT_FALSE(Input(target, 4, 0));
             EXPECT_EQ(Input(target, 5, 0), Bytes{}) << "words element without words: 0 bytes";
         }},
        {"a module without a descriptor leaves the caller's",
         [&] {
             ASSERT_TRUE(target.SelectModule(0x0C20, 15, KS_TransferIF::eInput, nullptr));
             descriptor.fill(0x7777);
             EXPECT_FALSE(target.GetSelectedModuleVerDescriptor(descriptor.data()));
             Words untouched{};
             untouched.fill(0x7777);
             EXPECT_EQ(descriptor, untouched);
             RANGE_LIST types{};
             EXPECT_TRUE(target.GetSelectedModuleCompatibleTypes(types));
             EXPECT_EQ(types.count, 1);
             EXPECT_EQ(types.pairs[0].high, 3);
             // The hexadecimal word ABCD comes back as AB, CD, so the leading digits of a word are
             // the first byte in the buffer.
             EXPECT_EQ(Input(target, 3, 1), (Bytes{0xAB, 0xCD}));
         }},
        {"without a selection there is nothing to read",
         [&] {
             // The ID passed is 0, not that of the selected module, yet the selection is gone
             // afterwards. Block 3 with sub-block 1 was readable in the previous case, so its
             // failure now is due to the missing selection.
             EXPECT_TRUE(target.DeselectModule(0));
             EXPECT_FALSE(target.GetSelectedModuleVerDescriptor(descriptor.data()));
             RANGE_LIST types{};
             EXPECT_FALSE(target.GetSelectedModuleCompatibleTypes(types));
             EXPECT_FALSE(Input(target, 3, 1));
         }},
        {"the program's properties",
         [&] {
             EXPECT_TRUE(target.GetMasterModule(id));
             EXPECT_EQ(id, 0x0C00);
             bool standard = true;
             bool templ = false;
             bool linkage = true;
             EXPECT_TRUE(target.GetProgramFlags(standard, templ, linkage));
             EXPECT_TRUE(!standard && templ && !linkage);
             int count = 0;
             // The count comes from the two ModuleID entries in the program's properties. The file
             // has three ModuleData elements, since 0x0C00 appears in two versions.
             EXPECT_TRUE(target.NumModuleIDs(count));
             EXPECT_EQ(count, 2);
         }},
        {"the draft state",
         [&] {
             EXPECT_TRUE(target.HasDraftState());
             int count = 0;
             EXPECT_TRUE(target.NumModuleStates(count));
             EXPECT_EQ(count, 2);
             // States keep the order of the file, where 0x0C20 stands before 0x0C00, so index 1
             // gives 0x0C00.
             EXPECT_TRUE(target.GetModuleStateID(1, id));
             EXPECT_EQ(id, 0x0C00);
             EXPECT_FALSE(target.GetModuleStateID(2, id));
             EXPECT_FALSE(target.NumItemFlags(count)) << "no module state selected yet";
             EXPECT_FALSE(target.SelectModuleStateSection(0x0C40));
             ASSERT_TRUE(target.SelectModuleStateSection(0x0C20));
             EXPECT_TRUE(target.NumItemFlags(count));
             EXPECT_EQ(count, 2);
             std::uint16_t flags = 0;
             EXPECT_TRUE(target.GetItemFlags(1, id, flags));
             EXPECT_EQ(id, 0x8001);
             EXPECT_EQ(flags, 0x0030);
             EXPECT_FALSE(target.GetItemFlags(2, id, flags));
             // Selecting another state replaces the previous one: the count falls from 2 to 0. A
             // state with an empty ItemFlags element can still be selected.
             ASSERT_TRUE(target.SelectModuleStateSection(0x0C00));
             EXPECT_TRUE(target.NumItemFlags(count));
             EXPECT_EQ(count, 0);
         }},
    };
    // A failing ASSERT returns from the lambda it stands in, so the remaining cases still run; the
    // trace tells which case a failure belongs to.
    for (const auto& [what, check] : cases) {
        SCOPED_TRACE(what);
        check();
    }
    EXPECT_TRUE(target.EndTransfer());
}

TEST_F(HandWrittenFile, AFileWithoutProgramPropertiesAnswersFalseForThem) {
    Open open(
        Write("1", "<SystemProgram><ModuleData ModID=\"0x0C00\" Ver=\"1\"/></SystemProgram>\n"));
    ASSERT_TRUE(open.started);
    KP_FileTransfer& target = open.target;
    // A recognisable value, to show below that a failed query for the master module does not touch
    // the caller's variable.
    std::uint16_t id = 0x1234;
    bool flag = false;
    int count = -1;
    EXPECT_FALSE(target.GetMasterModule(id));
    EXPECT_EQ(id, 0x1234);
    // One variable serves for all three flags because just the return value is of interest.
    EXPECT_FALSE(target.GetProgramFlags(flag, flag, flag));
    // The setters do not create the missing properties in a file opened for reading; they fail as
    // the getters do.
    EXPECT_FALSE(target.SetProgramFlags(true, true, true));
    EXPECT_FALSE(target.MarkMasterModule(0x0C00));
    // Counting differs from the single queries: it succeeds and reports 0. The file does contain a
    // module, which again shows that the list in the properties is what is counted.
    EXPECT_TRUE(target.NumModuleIDs(count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(target.GetModuleID(0, id));
    EXPECT_FALSE(target.HasDraftState());
    EXPECT_TRUE(target.NumModuleStates(count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
}

// --- limits and the life of a target ---

TEST(KP_FileTransfer, BlocksAndBuffersStayBelowSixtyFiveThousandFiveHundredAndThirtyFiveBytes) {
    KP_Errors::GetAdditionalErrorInfo();
    Save save;
    KP_FileTransfer& target = save.target;
    ASSERT_TRUE(target.SelectModule(0x0C00, 1, KS_TransferIF::eOutput, nullptr));
    // 65534 is the largest length that is both even and below 65535, so it is the largest block
    // that can be stored.
    const Bytes largest(65534, 0x5A);
    EXPECT_TRUE(Output(target, 1, 0, Info("R", "W", 0), largest));
    // Capturing starts after the successful write, so the exact comparison below covers the two
    // refused calls.
    LogCapture log;
    // 65535 is odd as well as too long. The expected message names the length limit, so that check
    // comes before the one for odd lengths.
    EXPECT_FALSE(Output(target, 2, 0, Info("R", "W", 0), Bytes(65535, 0x5A)));
    const std::string frames = AllText(KP_Errors::GetAdditionalErrorInfo());
    EXPECT_NE(frames.find("KP_FileTransfer::OutputBlock\nBlock: 0x0002\nSub-block: 0x0000\n"
                          " OutputBlock: dwLength > WORD_MAX\ndwLength: 65535\n"),
              std::string::npos)
        << frames;
    std::vector<std::uint8_t> buffer(65535);
    std::uint32_t length = 7;
    // Here the limit applies to the capacity the caller states, not to the block: the same stored
    // block is read further down with a capacity of 65534. Blocks can thus be read back while the
    // save is still in progress.
    EXPECT_FALSE(target.InputBlock(1, 0, BLOCK_INFO{}, kEntry, buffer.data(), 65535, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(log.CloseToLines(), (std::vector<std::string>{"OutputBlock: dwLength > WORD_MAX",
                                                            "InputBlock: dwLength > WORD_MAX"}));
    EXPECT_TRUE(target.InputBlock(1, 0, BLOCK_INFO{}, kEntry, buffer.data(), 65534, length));
    EXPECT_EQ(length, 65534u);
    save.Finish();
    Open open(save.path);
    ASSERT_TRUE(open.started);
    ASSERT_TRUE(open.target.SelectModule(0x0C00, 1, KS_TransferIF::eInput, nullptr));
    EXPECT_EQ(Input(open.target, 1, 0, 65534), largest);
    // The refused block must have left no trace in the saved file, not even an empty element.
    EXPECT_FALSE(open.target.BlockExistsToInput(0x0C00, 2, 0));
}

TEST(KP_FileTransfer, AnOddLengthIsNotStoredAndSaysSo) {
    KP_Errors::GetAdditionalErrorInfo();
    Save save;
    ASSERT_TRUE(save.target.SelectModule(0x0C00, 1, KS_TransferIF::eOutput, nullptr));
    LogCapture log;
    // Block data is kept as hexadecimal words of two bytes each, so a single byte has no form in
    // the file. The call fails as a whole and does not pad the data.
    EXPECT_FALSE(Output(save.target, 0x0C, 2, Info("R", "W", 0), Bytes{0x0F}));
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{"OutputBlock: block 0x000C sub-block 0x0002 has an odd "
                                        "length of 1 bytes and is not saved"}));
    EXPECT_FALSE(save.target.BlockExistsToInput(0x0C00, 0x0C, 2));
    EXPECT_NE(AllText(KP_Errors::GetAdditionalErrorInfo()).find("dwLength: 1"), std::string::npos);
}

TEST(KP_FileTransfer, ATargetServesOneTransferInItsBoundDirection) {
    KP_FileTransfer unbound;
    std::string name;
    unbound.GetName(name);
    EXPECT_EQ(name, "File");
    // Without a bound file the direction is 0. Starting with 0 would match that value, yet it has
    // to fail like any other direction.
    EXPECT_EQ(unbound.GetDirection(), 0);
    EXPECT_FALSE(unbound.StartTransfer(0));
    EXPECT_FALSE(unbound.StartTransfer(KS_TransferIF::eOutput));
    EXPECT_FALSE(unbound.EndTransfer());
    EXPECT_FALSE(unbound.PowerCycle(true));
    EXPECT_FALSE(unbound.AddModuleToScan(0x0C00, MOD_INFO{}));
    EXPECT_FALSE(unbound.SetOutputFile(nullptr));

    Save save;
    EXPECT_EQ(save.target.GetDirection(), KS_TransferIF::eOutput);
    // The Save helper has already started its target, so this call is the second start. Ending the
    // transfer does not make a start possible again either.
    EXPECT_FALSE(save.target.StartTransfer(KS_TransferIF::eOutput)) << "a second start";
    save.Finish();
    EXPECT_FALSE(save.target.StartTransfer(KS_TransferIF::eOutput)) << "a start after the end";
    EXPECT_FALSE(save.target.SelectModule(0x0C00, 1, KS_TransferIF::eOutput, nullptr))
        << "the tree is gone";

    Open open(save.path);
    ASSERT_TRUE(open.started);
    EXPECT_EQ(open.target.GetDirection(), KS_TransferIF::eInput);
    EXPECT_FALSE(open.target.StartTransfer(KS_TransferIF::eInput)) << "a second start";
    EXPECT_TRUE(open.target.EndTransfer());

    KS_FileInfo file;
    file.SetFile(save.path);
    KP_FileTransfer wrongWay;
    ASSERT_TRUE(wrongWay.SetInputFile(&file));
    // The target is bound for input, and the preload direction is refused just like output: the
    // requested direction has to be the bound one.
    EXPECT_FALSE(wrongWay.StartTransfer(KS_TransferIF::eOutput));
    EXPECT_FALSE(wrongWay.StartTransfer(KS_TransferIF::eInputPreload));
}

// A module selected again later in a save is found, not added twice, wherever the modules
// added between it and the selection stand; its blocks read back from the one module.
TEST(KP_FileTransfer, AModuleSelectedAgainInASaveTakesItsBlocksWhereItWasAdded) {
    Save save;
    KP_FileTransfer& target = save.target;
    ASSERT_TRUE(target.SelectModule(0x0C00, 12, KS_TransferIF::eOutput, nullptr));
    EXPECT_TRUE(Output(target, 1, 0, Info("R", "W", 0), Bytes{0x11, 0x11}));
    ASSERT_TRUE(target.SelectModule(0x0C20, 15, KS_TransferIF::eOutput, nullptr));
    EXPECT_TRUE(Output(target, 3, 0, Info("R", "W", 0), Bytes{0x33, 0x33}));
    // By now 0x0C20 has been added after 0x0C00 and is the selected module. The search must still
    // reach the earlier one, or block 2 would land in a second copy of it.
    ASSERT_TRUE(target.SelectModule(0x0C00, 12, KS_TransferIF::eOutput, nullptr));
    EXPECT_TRUE(Output(target, 2, 0, Info("R", "W", 0), Bytes{0x22, 0x22}));
    // A save holds one version per module ID: 0x0C20 is there with 15, so 14 is refused and the
    // count stays at 2.
    EXPECT_FALSE(target.SelectModule(0x0C20, 14, KS_TransferIF::eOutput, nullptr))
        << "another version of a module already in the file";
    int modules = 0;
    EXPECT_TRUE(target.NumModuleIDs(modules));
    EXPECT_EQ(modules, 2);
    save.Finish();

    Open open(save.path);
    ASSERT_TRUE(open.started);
    EXPECT_TRUE(open.target.NumModuleIDs(modules));
    EXPECT_EQ(modules, 2);
    // Besides the blocks that must exist, the table asks for each module's blocks under the other
    // module, to catch a block filed in the wrong place.
    const struct {
        std::uint16_t module;
        std::uint16_t block;
        bool exists;
    } cases[] = {{0x0C00, 1, true}, {0x0C00, 2, true},  {0x0C00, 3, false},
                 {0x0C20, 3, true}, {0x0C20, 2, false}, {0x0C40, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.module << " block " << c.block);
        EXPECT_EQ(open.target.BlockExistsToInput(c.module, c.block, 0), c.exists);
    }
    ASSERT_TRUE(open.target.SelectModule(0x0C00, 12, KS_TransferIF::eInput, nullptr));
    EXPECT_EQ(Input(open.target, 2, 0), (Bytes{0x22, 0x22}));
}

TEST(KP_FileTransfer, ASaveSetsTheFileToAProgramAndNamesItInItsFrames) {
    KP_Errors::GetAdditionalErrorInfo();
    TempFolder folder;
    KS_FileInfo file;
    file.SetFile(folder / "p.xpr");
    // Starts from a different file type, so the program type seen at the end must have been set by
    // the transfer.
    file.SetFileFormat(KVT_FILE_LANGUAGE, 3);
    KP_FileTransfer target;
    ASSERT_TRUE(target.SetOutputFile(&file));
    EXPECT_FALSE(target.EndTransfer()) << "nothing started, nothing to save";
    KP_Errors::GetAdditionalErrorInfo();

    KP_FileTransfer second;
    ASSERT_TRUE(second.SetOutputFile(&file));
    ASSERT_TRUE(second.StartTransfer(KS_TransferIF::eOutput));
    // Changes the type again after the start. The header still ends up as a program file, so
    // EndTransfer sets the type itself, and does so even when the writing then fails.
    file.SetFileFormat(KVT_FILE_LANGUAGE, 3);
    EXPECT_FALSE(second.EndTransfer()) << "the file was never opened for writing";
    FILE_INFO_DATA header{};
    file.GetFileInfo(header);
    EXPECT_EQ(header.FileType, KVT_FILE_PROGRAM);
    EXPECT_EQ(header.FileVariant, 0);
    // The container reads the name from the file, which a file never written does not have.
    const std::string frames = AllText(KP_Errors::GetAdditionalErrorInfo());
    EXPECT_NE(frames.find("KP_FileTransfer::EndTransfer\nKP_FileTransfer::WriteFile\nname: \n"),
              std::string::npos)
        << frames;
    // The failed end has released the tree too, so a caller cannot go on selecting modules and try
    // the save again with the same target.
    EXPECT_FALSE(second.SelectModule(0x0C00, 1, KS_TransferIF::eOutput, nullptr));
    EXPECT_NE(AllText(KP_Errors::GetAdditionalErrorInfo())
                  .find("KP_FileTransfer::AddModule\nModule: 0x0C00\nversion: 1\n"),
              std::string::npos)
        << "the tree is freed at the end";
}

TEST_F(HandWrittenFile, ALookupThatFindsNoBlockLeavesItsNumbers) {
    Open open(Write("1", kRichProgram));
    ASSERT_TRUE(open.started);
    ASSERT_TRUE(open.target.SelectModule(0x0C20, 15, KS_TransferIF::eInput, nullptr));
    // Clears what earlier steps may have left, so the frames examined next come from the one
    // failed read.
    KP_Errors::GetAdditionalErrorInfo();
    EXPECT_FALSE(Input(open.target, 9, 1));
    // The read and the lookup it calls each leave a frame, outer one first, and both carry the
    // block numbers. The search string spans the two frames.
    EXPECT_NE(AllText(KP_Errors::GetAdditionalErrorInfo())
                  .find("KP_FileTransfer::InputBlock\nBlock: 0x0009\nSub-block: 0x0001\n"
                        "KP_FileTransfer::GetExistingBlockDataNode\nblock: 0x0009\n"
                        "sub block: 0x0001\n"),
              std::string::npos);
    EXPECT_TRUE(Input(open.target, 3, 1));
    // Depends on the frames having been drained by the check above; otherwise those of the failed
    // read would still be here.
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty()) << "a block found leaves nothing";
}

} // namespace
