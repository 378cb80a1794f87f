// Programs saved into files and opened again through program input and output: every sample
// module at every version and type comes back equal, and what the file says besides its blocks
// (flags, name, draft state, listed modules) reaches the program.
#include "program/KP_ProgramIO.h"

#include "core/program/ProgramFiles.h"
#include "core/program/methods/ProgramMethods.h"
#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "program/KP_FileTransfer.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "program/methods/KP_OutputPreparation.h"
#include "program/methods/KP_PRNSource.h"
#include "services/KS_Log.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/RecordingTransferTarget.h"
#include "support/SegmentSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace kp_program_io_files_test {

using KP_MethodsShared::ModulesOf;
using program_files_test::Open;
using program_files_test::Save;
using program_methods_test::Info;
using program_methods_test::MakeProgram;
using program_methods_test::ModuleIds;
using program_methods_test::ModuleOf;
using program_methods_test::SetValue;
using program_methods_test::Value;

constexpr std::uint16_t kMaster = program_files_test::kMaster;
constexpr std::uint16_t kBus = program_files_test::kBusModule;
constexpr std::uint16_t kQvMaster = program_methods_test::kQvMaster;
constexpr std::uint16_t kTqMaster = 0xFF21;

std::unique_ptr<KP_Program> FixtureProgram() {
    return MakeProgram({{kMaster, Info(1, 0)}, {kBus, Info(2, 0)}});
}

// Saves the program as the facade does (marks reset, prepared unless diagnostics) under the
// file name given, and answers the file's path. The folder lives as long as the test's object.
class SavedFile {
public:
    SavedFile(KP_Program& program, TRANSFER_CLASS transferClass,
              const std::string& fileName = "Saved", const std::string& path = "saved.xpr")
        : m_save(path) {
        m_save.file.SetName(fileName);
        m_saved = KP_ProgramIO::SaveProgram(&m_save.target, &program, transferClass, true, false);
        m_text = m_save.Finish();
    }
    bool Saved() const { return m_saved; }
    const std::string& Path() const { return m_save.path; }
    const std::string& Text() const { return m_text; }
    // Rewrites the plain file: the first occurrence of the text replaced.
    void Replace(const std::string& text, const std::string& by) {
        const std::size_t at = m_text.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        m_text.replace(at, text.size(), by);
        WriteWholeFile(m_save.path, m_text);
    }

private:
    Save m_save;
    std::string m_text;
    bool m_saved = false;
};

// Opens the file into a new program; opened tells the result.
std::unique_ptr<KP_Program> OpenFile(const std::string& path, TRANSFER_CLASS transferClass,
                                     bool& opened) {
    auto program = std::make_unique<KP_Program>();
    Open open(path);
    EXPECT_TRUE(open.started);
    opened = KP_ProgramIO::OpenProgram(&open.target, &open.file, program.get(), transferClass);
    EXPECT_TRUE(open.target.EndTransfer());
    return program;
}

std::vector<std::uint16_t> DescriptorOf(const KM_Module& module) {
    return {module.GetVerDescriptor(), module.GetVerDescriptor() + KM_Module::kDescriptorWords};
}

// The bytes each block of the module's file list of the class composes from its segments, in
// list order (none without such a list). Chunked segments keep no chunk checksums of their own
// before a block brings them in, so blocks, not raw segments, are what a save and an open must
// carry over unchanged.
std::vector<std::vector<std::uint8_t>> ComposedBlocks(KM_Module& module,
                                                      TRANSFER_CLASS transferClass) {
    RecordingTransferTarget file("File");
    KM_TransferList* list = nullptr;
    std::vector<std::vector<std::uint8_t>> blocks;
    if (!KM_ModuleMethods::FindTransferList(&module, &file, transferClass, &list)) {
        return blocks;
    }
    for (int index = 0; index < list->GetNumChildren(); ++index) {
        auto* block = dynamic_cast<KM_Block*>(module.GetItem(list->GetChild(index)));
        std::vector<std::uint8_t> bytes(0x10000);
        std::uint32_t written = 0;
        if (block != nullptr &&
            block->ComposeBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written)) {
            bytes.resize(written);
            blocks.push_back(bytes);
        }
    }
    return blocks;
}

// The compatible type ranges as low, high, low, high ...
std::vector<std::uint16_t> RangesOf(const KM_Module& module) {
    std::vector<std::uint16_t> ends;
    const RANGE_LIST& types = module.GetCompatibleTypes();
    for (std::uint16_t pair = 0; pair < types.count && pair < RANGE_LIST_MAX_PAIRS; ++pair) {
        ends.push_back(types.pairs[pair].low);
        ends.push_back(types.pairs[pair].high);
    }
    return ends;
}

std::vector<std::uint16_t> Sorted(std::vector<std::uint16_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

class ProgramIOFiles : public program_methods_test::ProgramMethodsTest {};

struct SampleCase {
    std::uint16_t module;
    std::uint16_t version;
    std::uint16_t type;
};

// Every sample module at every version and type it has. The seating module takes its type from
// the master, so it is saved beside one of the same type; the add-on has only type 0.
std::vector<SampleCase> SampleCases() {
    std::vector<SampleCase> cases;
    const auto add = [&cases](std::uint16_t module, std::uint16_t version,
                              std::vector<std::uint16_t> types) {
        for (const std::uint16_t type : types) {
            cases.push_back({module, version, type});
        }
    };
    add(kQvMaster, 13, {1, 2});
    add(kQvMaster, 14, {1, 2});
    add(kQvMaster, 15, {1, 2, 3});
    add(kTqMaster, 3, {1, 2});
    add(kTqMaster, 4, {1, 2});
    add(program_methods_test::kPower, 11, {1, 2});
    add(program_methods_test::kPower, 12, {1, 2, 3});
    add(program_methods_test::kSeating, 2, {1, 2, 3});
    add(program_methods_test::kSeating, 3, {1, 2, 3});
    add(program_methods_test::kZema, 0, {0});
    add(program_methods_test::kZema, 1, {0});
    return cases;
}

KP_ModuleInfoMap SystemOf(const SampleCase& sample) {
    if (sample.module == kQvMaster || sample.module == kTqMaster || sample.module == kMaster) {
        return {{sample.module, Info(sample.version, sample.type)}};
    }
    const std::uint16_t masterType =
        sample.module == program_methods_test::kSeating ? sample.type : 1;
    return {{kQvMaster, Info(15, masterType)}, {sample.module, Info(sample.version, sample.type)}};
}

// Saves the system's program in the class, opens it again and compares every module: its type,
// its version words and what each block of its file list composes.
void ExpectRoundTrip(const KP_ModuleInfoMap& system, TRANSFER_CLASS transferClass) {
    auto program = MakeProgram(system);
    // An open names the program after the file.
    program->SetName("Saved");
    KP_PRNSet before;
    KP_ProgramMethods::GetUsedPRNs(program.get(), before);
    SavedFile saved(*program, transferClass);
    ASSERT_TRUE(saved.Saved());
    KP_PRNSet after;
    KP_ProgramMethods::GetUsedPRNs(program.get(), after);
    // Only a program is prepared: diagnostics keep the PRNs they were read with.
    if (!before.empty()) {
        EXPECT_EQ(before == after, transferClass == TRANSFER_CLASS_DIAG);
    }

    bool opened = false;
    auto read = OpenFile(saved.Path(), transferClass, opened);
    EXPECT_TRUE(opened);
    ASSERT_EQ(Sorted(ModuleIds(*read)), Sorted(ModuleIds(*program)));
    for (const std::uint16_t moduleId : ModuleIds(*program)) {
        SCOPED_TRACE(testing::Message() << "in module 0x" << std::hex << moduleId);
        KM_Module& original = *ModuleOf(*program, moduleId);
        KM_Module& again = *ModuleOf(*read, moduleId);
        EXPECT_EQ(again.GetType(), original.GetType());
        EXPECT_EQ(DescriptorOf(again), DescriptorOf(original));
        const auto blocks = ComposedBlocks(original, transferClass);
        EXPECT_FALSE(blocks.empty());
        EXPECT_EQ(ComposedBlocks(again, transferClass), blocks);
    }
}

std::string Describe(const SampleCase& sample) {
    char text[64];
    std::snprintf(text, sizeof text, "module 0x%04X version %u type %u", sample.module,
                  sample.version, sample.type);
    return text;
}

TEST_F(ProgramIOFiles, EverySampleModuleAtEachVersionAndTypeComesBackEqualFromAProgramFile) {
    for (const SampleCase& sample : SampleCases()) {
        SCOPED_TRACE(Describe(sample));
        ExpectRoundTrip(SystemOf(sample), TRANSFER_CLASS_PROG);
    }
}

// A diagnostics file holds only the blocks of the diagnostics lists, unprepared. The modules
// are typed from what those blocks bring in, each module's diagnostics carrying its type
// parameter's block, so every type comes back. ZEMA has no diagnostics; the TQ master's logs
// compose nothing before a controller filled them and carry no type parameter.
TEST_F(ProgramIOFiles, DiagnosticsComeBackEqualAndUnprepared) {
    std::vector<SampleCase> cases;
    for (const SampleCase& sample : SampleCases()) {
        if (sample.module != kTqMaster && sample.module != program_methods_test::kZema) {
            cases.push_back(sample);
        }
    }
    cases.push_back({kMaster, 1, 0});
    for (const SampleCase& sample : cases) {
        SCOPED_TRACE(Describe(sample));
        ExpectRoundTrip(SystemOf(sample), TRANSFER_CLASS_DIAG);
    }
}

// The file's two flags decide the program's flags word; a file that claims neither keeps the
// word the master's block brought in.
TEST_F(ProgramIOFiles, TheFlagsWordFollowsTheFileAndStaysWhenTheFileClaimsNeither) {
    const struct {
        std::uint32_t savedWord;
        const char* isStandard;
        const char* isTemplate;
        const char* hasValidLinkage;
        std::uint32_t openedWord;
    } cases[] = {
        {0x0000, "false", "false", "false", 0x0000},
        {0x1234, "false", "false", "true", 0x1234},
        {0x0000, "true", "false", "false", 0xA5A5},
        {0x0000, "false", "true", "false", 0x55AA},
        {0x0000, "true", "true", "true", 0x55AA},
        // The file's flags, not the saved word, decide.
        {0x55AA, "true", "false", "false", 0xA5A5},
        {0xA5A5, "false", "true", "false", 0x55AA},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << each.savedWord << " " << each.isStandard
                                        << " " << each.isTemplate);
        auto program = FixtureProgram();
        SetValue(ModuleOf(*program, kMaster), "ProgramFlags", each.savedWord);
        SavedFile saved(*program, TRANSFER_CLASS_PROG);
        ASSERT_TRUE(saved.Saved());
        const std::regex flags("IsStandard=\"[a-z]*\" IsTemplate=\"[a-z]*\" "
                               "HasValidLinkage=\"[a-z]*\"");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(saved.Text(), found, flags));
        saved.Replace(found.str(), std::string("IsStandard=\"") + each.isStandard +
                                       "\" IsTemplate=\"" + each.isTemplate +
                                       "\" HasValidLinkage=\"" + each.hasValidLinkage + "\"");

        bool opened = false;
        auto read = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
        EXPECT_TRUE(opened);
        EXPECT_EQ(Value(ModuleOf(*read, kMaster), "ProgramFlags"), each.openedWord);
        EXPECT_EQ(read->HasValidLinkage(), std::string(each.hasValidLinkage) == "true");
    }
}

TEST_F(ProgramIOFiles, ASaveWritesTheProgramsFlagsAndBothFalseSurviveSaveAndOpen) {
    const struct {
        std::uint32_t word;
        bool linkage;
        const char* properties;
    } cases[] = {
        {0x0000, false, "IsStandard=\"false\" IsTemplate=\"false\" HasValidLinkage=\"false\""},
        {0xA5A5, true, "IsStandard=\"true\" IsTemplate=\"false\" HasValidLinkage=\"true\""},
        {0x55AA, false, "IsStandard=\"false\" IsTemplate=\"true\" HasValidLinkage=\"false\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.properties);
        auto program = FixtureProgram();
        SetValue(ModuleOf(*program, kMaster), "ProgramFlags", each.word);
        program->SetValidLinkage(each.linkage);
        SavedFile saved(*program, TRANSFER_CLASS_PROG);
        ASSERT_TRUE(saved.Saved());
        EXPECT_NE(saved.Text().find(each.properties), std::string::npos) << saved.Text();
        bool opened = false;
        auto read = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
        EXPECT_TRUE(opened);
        EXPECT_EQ(read->IsStandard(), program->IsStandard());
        EXPECT_EQ(read->IsTemplate(), program->IsTemplate());
        EXPECT_EQ(Value(ModuleOf(*read, kMaster), "ProgramFlags"), each.word);
        EXPECT_EQ(read->HasValidLinkage(), each.linkage);
    }
}

TEST_F(ProgramIOFiles, AnOpenedProgramTakesTheFilesNameAndEveryModuleReportsAChange) {
    auto program = FixtureProgram();
    program->SetName("ABCD");
    LogCapture verify(KS_LogType::U, CSingleton<KS_VerifyLog>::Instance());
    LogCapture log;
    SavedFile saved(*program, TRANSFER_CLASS_PROG, "Kitchen");
    ASSERT_TRUE(saved.Saved());
    bool opened = false;
    auto read = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
    EXPECT_TRUE(opened);
    std::string name;
    read->GetName(name);
    EXPECT_EQ(name, "Kitchen");
    KP_ModuleIdSet changed;
    KP_ProgramMethods::MarkChangedItems(read.get(), changed);
    EXPECT_EQ(changed, (KP_ModuleIdSet{kMaster, kBus}));
    std::vector<std::string> verified;
    for (const std::string& line : verify.CloseToLines()) {
        if (line.rfind("SaveProgram", 0) == 0 || line.rfind("OpenProgram", 0) == 0) {
            verified.push_back(line);
        }
    }
    EXPECT_EQ(verified, (std::vector<std::string>{"SaveProgram: ABCD", "OpenProgram: Kitchen"}));
    const std::vector<std::string> lines = log.CloseToLines();
    for (const char* line :
         {"SaveProgram:", "OutputProgram: to File", "OutputProgram: - succeeded",
          "OpenProgram:", "InputProgram: from File", "InputProgram: - succeeded"}) {
        EXPECT_TRUE(Contains(lines, line)) << line;
    }
}

TEST_F(ProgramIOFiles, AFailedOpenStillTakesTheFilesFlagsAndNameAndSaysItFailed) {
    // The file holds the blocks of a module of none of the pass properties, which an input never
    // reads: the input fails.
    auto program =
        MakeProgram({{kMaster, Info(1, 0)}, {program_files_test::kPlainModule, Info(1, 0)}});
    Save save("failing.xpr");
    save.file.SetName("Garage");
    ASSERT_TRUE(program_files_test::WriteModules(save.target, ModulesOf(*program),
                                                 TRANSFER_CLASS_PROG, kMaster));
    ASSERT_TRUE(save.target.SetProgramFlags(false, true, true));
    save.Finish();

    KP_Errors::GetAdditionalErrorInfo();
    bool opened = true;
    auto read = OpenFile(save.path, TRANSFER_CLASS_PROG, opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(program_methods_test::FrameOf("KP_ProgramIO::OpenProgram"),
              std::vector<std::string>{"KP_ProgramIO::OpenProgram"});
    std::string name;
    read->GetName(name);
    EXPECT_EQ(name, "Garage");
    EXPECT_TRUE(read->IsTemplate());
    EXPECT_TRUE(read->HasValidLinkage());
}

TEST_F(ProgramIOFiles, AListedModuleWithoutDataIsLeftOutWithoutAMessage) {
    auto program = FixtureProgram();
    SavedFile saved(*program, TRANSFER_CLASS_PROG);
    ASSERT_TRUE(saved.Saved());
    saved.Replace("<ModuleID ModID=\"0x0C20\"/>",
                  "<ModuleID ModID=\"0x0C20\"/><ModuleID ModID=\"0x0C40\"/>");
    LogCapture log;
    bool opened = false;
    auto read = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(ModuleIds(*read), (std::vector<std::uint16_t>{kMaster, kBus}));
    for (const std::string& line : log.CloseToLines()) {
        EXPECT_EQ(line.find("0C40"), std::string::npos) << line;
        EXPECT_EQ(line.find("0xc40"), std::string::npos) << line;
    }
}

TEST_F(ProgramIOFiles, AShortVersionDescriptorInTheFileEndsInNoneWords) {
    auto program = FixtureProgram();
    SavedFile saved(*program, TRANSFER_CLASS_PROG);
    ASSERT_TRUE(saved.Saved());
    saved.Replace("    2 65535 65535 65535 65535 65535 65535 65535", "2 7");
    bool opened = false;
    auto read = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(DescriptorOf(*ModuleOf(*read, kBus)),
              (std::vector<std::uint16_t>{2, 7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
}

TEST_F(ProgramIOFiles, TheDraftStateReplacesTheFlagsOfTheItemsItNames) {
    auto program = FixtureProgram();
    SavedFile saved(*program, TRANSFER_CLASS_PROG);
    ASSERT_TRUE(saved.Saved());
    const std::uint16_t trim =
        program_methods_test::Param(ModuleOf(*program, kBus), "Trim")->GetID();
    char draft[512];
    // The bus module's Trim and an item it lacks; a module the program lacks; the master with no
    // items.
    std::snprintf(draft, sizeof draft,
                  "<DraftState>\n"
                  "<ModuleState ModID=\"0x0C20\"><ItemFlags><Item ID=\"0x%04X\" Flags=\"0x0030\"/>"
                  "<Item ID=\"0x7FF0\" Flags=\"0x0400\"/></ItemFlags></ModuleState>\n"
                  "<ModuleState ModID=\"0x0C40\"><ItemFlags><Item ID=\"0x0001\" Flags=\"0x0001\"/>"
                  "</ItemFlags></ModuleState>\n"
                  "<ModuleState ModID=\"0x0C00\"><ItemFlags/></ModuleState>\n"
                  "</DraftState>\n</SystemProgram>",
                  trim);
    saved.Replace("</SystemProgram>", draft);

    // The draft is read into a program whose Trim carries flags above the stored 16 bits.
    auto read = FixtureProgram();
    KM_ItemABC* item = ModuleOf(*read, kBus)->GetItem(trim);
    item->ModifyFlags(0xFFFFFFFF, 0x00FF0000);
    Open open(saved.Path());
    ASSERT_TRUE(open.started);
    LogCapture log(KS_LogType::All);
    KP_ProgramIO::ReadDraftState(read.get(), &open.target);
    char trimLine[80];
    std::snprintf(trimLine, sizeof trimLine,
                  "ReadDraftState: read ItemID 0x%04X   ItemFlags 0x0030 ", trim);
    EXPECT_EQ(log.CloseToLines(),
              (std::vector<std::string>{
                  "ReadDraftState: draft has 3 module sections", "ReadDraftState: module 0x0C20",
                  trimLine, "ReadDraftState: read ItemID 0x7FF0   ItemFlags 0x0400 ",
                  "ReadDraftState: module 0x0C40", "ReadDraftState: module 0x0C00"}));
    EXPECT_EQ(item->GetFlags(), 0x0030u);

    // An open applies it too.
    bool opened = false;
    auto opened_program = OpenFile(saved.Path(), TRANSFER_CLASS_PROG, opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(ModuleOf(*opened_program, kBus)->GetItem(trim)->GetFlags(), 0x0030u);
}

TEST_F(ProgramIOFiles, AFileWithoutADraftStateLeavesTheFlagsAndLogsNothing) {
    auto program = FixtureProgram();
    SavedFile saved(*program, TRANSFER_CLASS_PROG);
    ASSERT_TRUE(saved.Saved());
    auto read = FixtureProgram();
    const std::uint16_t trim = program_methods_test::Param(ModuleOf(*read, kBus), "Trim")->GetID();
    const ITEM_FLAGS flags = ModuleOf(*read, kBus)->GetItem(trim)->GetFlags();
    Open open(saved.Path());
    ASSERT_TRUE(open.started);
    LogCapture log(KS_LogType::All);
    KP_ProgramIO::ReadDraftState(read.get(), &open.target);
    EXPECT_TRUE(log.CloseToLines().empty());
    EXPECT_EQ(ModuleOf(*read, kBus)->GetItem(trim)->GetFlags(), flags);
}

// The program fixture with its defaults, as a system would report it: the master compatible with
// every type, the bus module with type 0.
std::unique_ptr<KP_Program> GoldenProgram() {
    KP_ModuleInfoMap system{{kMaster, Info(1, 0)}, {kBus, Info(2, 0)}};
    AddToRangeList(&system[kMaster].compatibleTypes, RANGE_PAIR{255, 255});
    AddToRangeList(&system[kBus].compatibleTypes, RANGE_PAIR{0, 0});
    auto program = MakeProgram(system);
    program->SetName("Golden");
    return program;
}

// The hand-written files hold what a save must give, frames worked out by
// tests/fixtures/programs/golden/frames.py; opened, they give back what they hold.
TEST_F(ProgramIOFiles, TheFixtureSavesAsTheHandWrittenFilesWhichOpenToTheSameModules) {
    const struct {
        TRANSFER_CLASS transferClass;
        const char* golden;
    } cases[] = {{TRANSFER_CLASS_PROG, "program.xpr"}, {TRANSFER_CLASS_DIAG, "diagnostics.o4tq"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.golden);
        const std::string golden =
            std::string(KVT_TEST_FIXTURES_DIR) + "/programs/golden/" + each.golden;
        auto program = GoldenProgram();
        // The new PRN is twice the draw.
        KP_FixedPRNSource draws({0x1234});
        KP_PRNSourceScope drawsFixed(draws);
        Save save(each.golden);
        save.file.SetName("Golden");
        save.file.SetDescription("Two modules");
        ASSERT_TRUE(KP_ProgramIO::SaveProgram(&save.target, program.get(), each.transferClass, true,
                                              false));
        EXPECT_EQ(program_files_test::MaskWriteInfo(save.Finish()), ReadWholeFile(golden));

        bool opened = false;
        auto read = OpenFile(golden, each.transferClass, opened);
        EXPECT_TRUE(opened);
        ASSERT_EQ(ModuleIds(*read), ModuleIds(*program));
        for (const std::uint16_t moduleId : ModuleIds(*program)) {
            SCOPED_TRACE(moduleId);
            KM_Module& original = *ModuleOf(*program, moduleId);
            KM_Module& again = *ModuleOf(*read, moduleId);
            EXPECT_EQ(ComposedBlocks(again, each.transferClass),
                      ComposedBlocks(original, each.transferClass));
            // A program file holds every segment; diagnostics only those of their blocks.
            if (each.transferClass == TRANSFER_CLASS_PROG) {
                EXPECT_EQ(SegmentSnapshot(again), SegmentSnapshot(original));
            }
            EXPECT_EQ(DescriptorOf(again), DescriptorOf(original));
            EXPECT_EQ(RangesOf(again), RangesOf(original));
        }
    }
}

} // namespace kp_program_io_files_test
