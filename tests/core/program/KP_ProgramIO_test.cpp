// Program input and output on the data model's recording target: which modules take part, in
// which order, what a pass and an input log and leave in their error frames when something is
// missing, and what the master's system backup contributes to a read.
#include "program/KP_ProgramIO.h"

#include "core/program/ProgramIO.h"
#include "core/program/methods/ProgramMethods.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "support/Lines.h"
#include "support/LogCapture.h"
#include "support/SegmentSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kp_program_io_test {

using program_io_test::ScriptedTarget;
using program_io_test::Store;
using program_methods_test::FrameOf;
using program_methods_test::Info;
using program_methods_test::MakeProgram;
using program_methods_test::ModuleIds;
using program_methods_test::ModuleOf;

constexpr std::uint16_t kMaster = program_files_test::kMaster;
constexpr std::uint16_t kBus = program_files_test::kBusModule;
constexpr std::uint16_t kPlain = program_files_test::kPlainModule;
constexpr std::uint16_t kBusRoot = program_files_test::kBusRootModule;
// The event strings in the backup test spell three of these IDs out in hex: 0x0800 for the QV
// master, 0x0100 for the power module and 0x0A00 for the seating module. If one of the IDs
// changes, those strings must change with it.
constexpr std::uint16_t kQvMaster = program_methods_test::kQvMaster;
constexpr std::uint16_t kPower = program_methods_test::kPower;
constexpr std::uint16_t kSeating = program_methods_test::kSeating;
constexpr std::uint16_t kZema = program_methods_test::kZema;

// The fixture's master with the other fixture modules given, all of type 0.
std::unique_ptr<KP_Program> FixtureProgram(const std::vector<std::uint16_t>& others) {
    KP_ModuleInfoMap info{{kMaster, Info(1, 0)}};
    for (const std::uint16_t moduleId : others) {
        // The bus module is set up at version 2, the others at version 1. Assigning by key means
        // that a repeated ID, or the master given again, overwrites its entry instead of adding a
        // second module.
        info[moduleId] = Info(moduleId == kBus ? 2 : 1, 0);
    }
    return MakeProgram(info);
}

// Every module of the program stored in the target, which is left started for input and
// names the program's master.
void StoreAll(ScriptedTarget& target, KP_Program& program) {
    // The program must hold a master, since its ID is read without a null check.
    target.SetMaster(program.GetMaster()->GetModuleID());
    for (KM_Module* module : KP_MethodsShared::ModulesOf(program)) {
        Store(target, *module);
    }
}

// Starts the transfer itself, so callers hand in a target that is ready to be started for output.
// The last argument is true here, where the backup test passes false to have the program prepared
// first; blocks written through this helper are the program's own, unprepared.
bool Output(KP_Program& program, KS_TransferIF& target, bool resetMarks = true) {
    EXPECT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    return KP_ProgramIO::OutputProgram(&program, &target, TRANSFER_CLASS_PROG, resetMarks, false,
                                       true);
}

// Unlike Output, this does not start the transfer: the target must already be started for input,
// either by StoreAll or by the test itself. Modules are always typed during the read, and the
// master's system backup is used only on request.
bool Input(KP_Program& program, KS_TransferIF& target, const KP_ModuleIdList& ids,
           bool extractBackup = false) {
    return KP_ProgramIO::InputProgram(&program, &target, ids, TRANSFER_CLASS_PROG,
                                      {.extractSystemBackup = extractBackup, .typeModules = true});
}

// Removes adjacent repeats only, and on purpose does not sort. Selections A, A, B, A become A, B,
// A, so a return to an earlier module stays visible and order checks on the result remain strict.
std::vector<std::uint16_t> Distinct(std::vector<std::uint16_t> ids) {
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Keeps the key and the bytes of each stored block and drops whatever else the target recorded, so
// that two targets can be compared by content alone.
std::map<RecordingTransferTarget::Key, std::vector<std::uint8_t>>
BytesOf(const RecordingTransferTarget& target) {
    std::map<RecordingTransferTarget::Key, std::vector<std::uint8_t>> bytes;
    for (const auto& [key, stored] : target.Blocks()) {
        bytes[key] = stored.bytes;
    }
    return bytes;
}

// Tells whether the module was asked for, not whether the target agreed: refused selections are
// recorded as well. The selections are held in a local so that both iterators belong to the same
// vector.
bool Selected(const ScriptedTarget& target, std::uint16_t moduleId) {
    const std::vector<std::uint16_t> selections = target.Selections();
    return std::find(selections.begin(), selections.end(), moduleId) != selections.end();
}

// Gives the version words as hex text, so that a failed comparison prints values like 0xFFFF in
// the form the expectations use.
std::vector<std::string> Descriptor(const KM_Module& module) {
    std::vector<std::string> words;
    for (int word = 0; word < KM_Module::kDescriptorWords; ++word) {
        words.push_back(ScriptedTarget::Hex(module.GetVerDescriptor()[word]));
    }
    return words;
}

class ProgramIO : public program_methods_test::ProgramMethodsTest {};

TEST_F(ProgramIO, OutputWritesTheMasterFirstThenBusModulesAscendingThenTheBusRoot) {
    // In list order the master is second and the bus root lies below one bus-programmable module.
    auto program = MakeProgram({{kPower, Info(12, 1)},
                                {kQvMaster, Info(15, 1)},
                                {kSeating, Info(3, 1)},
                                {kBusRoot, Info(1, 0)},
                                {kZema, Info(1, 0)}});
    ASSERT_EQ(program->NumModules(), 5);
    ScriptedTarget target("Controller");
    ASSERT_TRUE(Output(*program, target));
    // Only adjacent repeats are folded, so a module selected again in a later pass would show up
    // twice and fail this. The power module has the lowest ID, 0x0100, yet must follow the master
    // at 0x0800.
    EXPECT_EQ(Distinct(target.Selections()),
              (std::vector<std::uint16_t>{kQvMaster, kPower, kSeating, kZema, kBusRoot}));
}

TEST_F(ProgramIO, OnlyModulesCarryingAPassPropertyAreReadAndWritten) {
    const struct {
        const char* name;
        std::uint16_t module;
        bool output;
        bool input;
    } cases[] = {
        {"bus-programmable", kBus, true, true},
        // An input never reads a bus root: its list is left over.
        {"bus root only", kBusRoot, true, false},
        {"none of the properties", kPlain, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto program = FixtureProgram({each.module});
        ScriptedTarget written("Controller");
        LogCapture outputLog;
        EXPECT_EQ(Output(*program, written), each.output);
        EXPECT_EQ(Contains(outputLog.CloseToLines(), "OutputProgram: - FAILED"), !each.output);
        EXPECT_EQ(Selected(written, each.module), each.output);

        // The blocks are stored directly instead of reusing what Output wrote, because the plain
        // module's output fails. The source therefore holds data for every row, and a failing
        // input cannot be put down to missing blocks.
        ScriptedTarget stored("Controller");
        StoreAll(stored, *program);
        KP_Program read;
        LogCapture inputLog;
        EXPECT_EQ(Input(read, stored, {kMaster, each.module}), each.input);
        const std::vector<std::string> lines = inputLog.CloseToLines();
        EXPECT_EQ(Contains(lines, "InputProgram: - FAILED"), !each.input);
        EXPECT_EQ(Contains(lines, "InputProgram: - succeeded"), each.input);
        // The module is made either way; only a read one holds what was stored.
        ASSERT_EQ(ModuleIds(read), (std::vector<std::uint16_t>{kMaster, each.module}));
        // Compared in all three rows: an input that fails over another module still leaves the
        // master it has read in the program.
        EXPECT_EQ(SegmentSnapshot(*ModuleOf(read, kMaster)),
                  SegmentSnapshot(*ModuleOf(*program, kMaster)));
        // Holds for the rows that fail too. Being selected lets a module be made in the program,
        // but does not mean that its blocks are read.
        EXPECT_TRUE(Selected(stored, each.module));
        if (each.input) {
            EXPECT_EQ(SegmentSnapshot(*ModuleOf(read, each.module)),
                      SegmentSnapshot(*ModuleOf(*program, each.module)));
        }
    }
}

TEST_F(ProgramIO, WithoutResetMarksOnlyBlocksNotYetWrittenGoOut) {
    auto program = FixtureProgram({kBus});
    ScriptedTarget target("Controller");
    ASSERT_TRUE(Output(*program, target));
    ASSERT_EQ(Distinct(target.Selections()), (std::vector<std::uint16_t>{kMaster, kBus}));

    // Everything is marked written: every list leaves the table before the master pass.
    ScriptedTarget again("Controller");
    // The written marks belong to the program, not to the target. This target is new and empty,
    // and still nothing is sent; a pass with nothing left to do counts as a success.
    EXPECT_TRUE(Output(*program, again, false));
    EXPECT_TRUE(again.Selections().empty());
    EXPECT_TRUE(again.Blocks().empty());

    // With the marks reset everything goes out again.
    ScriptedTarget reset("Controller");
    EXPECT_TRUE(Output(*program, reset, true));
    EXPECT_EQ(Distinct(reset.Selections()), (std::vector<std::uint16_t>{kMaster, kBus}));
    // Compares the number of blocks with the first output, which shows that none was held back;
    // the bytes are not compared here.
    EXPECT_EQ(reset.Blocks().size(), target.Blocks().size());
}

TEST_F(ProgramIO, APassLogsItsDirectionAndRefusesAnyOtherThanTheThree) {
    const struct {
        std::int32_t direction;
        const char* line;
        bool passes;
    } cases[] = {
        {KS_TransferIF::eOutput, "TransferProgramData:  Direction = eOutput", true},
        {KS_TransferIF::eInput, "TransferProgramData:  Direction = eInput", true},
        {KS_TransferIF::eInputPreload, "TransferProgramData:  Direction = eInputPreload", true},
        {4, "TransferProgramData:  Direction is INVALID", false},
        {0, "TransferProgramData:  Direction is INVALID", false},
    };
    auto program = FixtureProgram({});
    for (const auto& each : cases) {
        SCOPED_TRACE(each.direction);
        ScriptedTarget target("Controller");
        // The recording target accepts the values 4 and 0 as well, so the refusal tested below
        // comes from the pass and not from the start of the transfer.
        ASSERT_TRUE(target.StartTransfer(each.direction));
        KM_TransferList* list = nullptr;
        ASSERT_TRUE(KM_ModuleMethods::FindTransferList(ModuleOf(*program, kMaster), &target,
                                                       TRANSFER_CLASS_PROG, &list));
        // The pass is called directly, without OutputProgram to reset the marks, and all rows
        // share one program. Clearing the list here keeps one row's transfer from deciding what
        // the next one finds waiting.
        list->ClearTransferFlags();
        KP_TransferListTable table{{kMaster, list}};
        // Starts as the opposite of what the row expects, so the pass must really set it: a
        // passing row goes from false to true, a refused one from true to false.
        bool more = !each.passes;
        LogCapture log(KS_LogType::All);
        EXPECT_EQ(KP_ProgramIO::TransferProgramData(program.get(), KP_ProgramIO::IsMaster, &target,
                                                    table, more),
                  each.passes);
        const std::vector<std::string> lines = log.CloseToLines();
        ASSERT_FALSE(lines.empty());
        // In the passing rows only the first line is fixed, as the log captures all types and the
        // transfer may add lines of its own. A refused direction must log exactly two lines and
        // select nothing.
        EXPECT_EQ(lines.front(), each.line);
        if (!each.passes) {
            EXPECT_EQ(lines, (std::vector<std::string>{each.line, "PreloadProgramData: - FAILED"}));
            EXPECT_FALSE(more);
            EXPECT_TRUE(target.Selections().empty());
        } else {
            EXPECT_TRUE(more);
        }
    }
}

// The same refusal is tried against two lists of the same master. The target's name decides which
// list FindTransferList answers, and with it whether the waiting block is critical.
TEST_F(ProgramIO, AModuleThatCannotBeSelectedFailsThePassOnlyWhenACriticalBlockWaits) {
    // The master's controller list holds its program block as critical, its file list does not.
    const struct {
        const char* targetName;
        bool passes;
    } cases[] = {{"Controller", false}, {"File", true}};
    auto program = FixtureProgram({});
    for (const auto& each : cases) {
        SCOPED_TRACE(each.targetName);
        ScriptedTarget target(each.targetName);
        target.RefuseSelectionOf(kMaster);
        ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
        KM_TransferList* list = nullptr;
        ASSERT_TRUE(KM_ModuleMethods::FindTransferList(ModuleOf(*program, kMaster), &target,
                                                       TRANSFER_CLASS_PROG, &list));
        // Makes the list's blocks count as not yet transferred. With nothing waiting, the refused
        // selection would have no critical block to fail over.
        list->ClearTransferFlags();
        KP_TransferListTable table{{kMaster, list}};
        bool more = false;
        LogCapture log;
        EXPECT_EQ(KP_ProgramIO::TransferProgramData(program.get(), KP_ProgramIO::IsMaster, &target,
                                                    table, more),
                  each.passes);
        const std::vector<std::string> lines = log.CloseToLines();
        EXPECT_TRUE(target.Blocks().empty());
        if (each.passes) {
            // Without a critical block the module is given up quietly: its entry leaves the table,
            // so later passes do not try it again, and the pass reports success without logging.
            EXPECT_TRUE(table.empty());
            EXPECT_TRUE(more);
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
        } else {
            // With a critical block waiting the entry stays in the table and the pass returns
            // false.
            EXPECT_EQ(table.size(), 1u);
            EXPECT_EQ(lines, (std::vector<std::string>{"TransferProgramData: SelectModule() failed",
                                                       "PreloadProgramData: - FAILED"}));
        }
    }
}

TEST_F(ProgramIO, AnInputWithoutAUsableMasterFailsAndSaysWhy) {
    const struct {
        const char* name;
        // An int rather than a 16-bit ID, so that -1 lies outside the ID range while 0 remains an
        // answer the target can really give, as the second row needs.
        int answeredMaster; // -1: the target finds none
        bool refuseSelection;
        const char* logLine; // null: none
        // Compared exactly, so the blank that ends the first two texts is part of the expectation.
        const char* frameLine;
    } cases[] = {
        {"none found", -1, false, "InputProgram: unable to find a master module",
         "unable to find a master module "},
        {"ID 0", 0, false, nullptr, "No Master "},
        {"selection refused", kMaster, true, "InputProgram: unable to select master module 0x0C00",
         "Select module fail: 0x0C00"},
        // No definition of the ID: the module cannot be made.
        {"no definition", 0x0DE0, false, nullptr, "Module Not Found 0x0DE0"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedTarget target("Controller");
        if (each.answeredMaster >= 0) {
            target.AnswerMaster(static_cast<std::uint16_t>(each.answeredMaster));
        }
        if (each.refuseSelection) {
            target.RefuseSelectionOf(kMaster);
        }
        ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eInput));
        KP_Program program;
        // The result is dropped because the call is made for its effect: error information left by
        // an earlier row or test must not mix with the frame read after this input.
        KP_Errors::GetAdditionalErrorInfo();
        LogCapture log;
        EXPECT_FALSE(Input(program, target, {kMaster, kBus}));
        const std::vector<std::string> lines = log.CloseToLines();
        const std::vector<std::string> frame = FrameOf("KP_ProgramIO::InputProgram");
        // The frame has three lines: the function, the source by name, and the reason. The reason
        // is present in every row, even in those where the log gives none.
        EXPECT_EQ(frame, (std::vector<std::string>{"KP_ProgramIO::InputProgram", "From: Controller",
                                                   each.frameLine}));
        std::vector<std::string> expected{"InputProgram: from Controller"};
        // Rows without a line of their own expect just the opening and the failure. For ID 0 that
        // is "InputProgram: from Controller" followed by "InputProgram: - FAILED".
        if (each.logLine != nullptr) {
            expected.push_back(each.logLine);
        }
        expected.push_back("InputProgram: - FAILED");
        // Inner operations may log their own failures between these.
        std::vector<std::string> ours;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(ours),
                     [](const std::string& line) { return line.rfind("InputProgram:", 0) == 0; });
        EXPECT_EQ(ours, expected);
        // When the master cannot be used, nothing is made at all, not even the bus module whose ID
        // was offered beside it.
        EXPECT_EQ(program.NumModules(), 0);
    }
}

TEST_F(ProgramIO, ModulesTheSourceOffersAreMadeAndReadAndTheOthersLeftOut) {
    auto program = FixtureProgram({kBus});
    ScriptedTarget target("Controller");
    StoreAll(target, *program);
    // 0x0C80 is offered but cannot be selected: it is left out without a message.
    target.RefuseSelectionOf(0x0C80);
    KP_Program read;
    LogCapture log;
    // The module that cannot be selected comes first and the master last. The read must therefore
    // go on past the refusal, and must not depend on the master leading the list.
    EXPECT_TRUE(Input(read, target, {0x0C80, kBus, kMaster}));
    const std::vector<std::string> lines = log.CloseToLines();
    EXPECT_EQ(ModuleIds(read), (std::vector<std::uint16_t>{kMaster, kBus}));
    for (const std::uint16_t moduleId : {kMaster, kBus}) {
        EXPECT_EQ(SegmentSnapshot(*ModuleOf(read, moduleId)),
                  SegmentSnapshot(*ModuleOf(*program, moduleId)));
    }
    std::vector<std::string> ours;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(ours), [](const std::string& line) {
        // Besides the lines that start with "InputProgram:", this keeps any line that mentions the
        // refused ID, whichever function logged it. A message about the module would thus break
        // the comparison below.
        return line.find("0x0C80") != std::string::npos || line.rfind("InputProgram:", 0) == 0;
    });
    EXPECT_EQ(ours, (std::vector<std::string>{"InputProgram: from Controller",
                                              "InputProgram: - succeeded"}));
}

TEST_F(ProgramIO, AVersionDescriptorTheSourceFillsOnlyInFrontEndsInNoneWords) {
    auto program = FixtureProgram({kBus});
    ScriptedTarget target("Controller");
    StoreAll(target, *program);
    target.KnowDescriptor(kMaster, {1});
    // Two of the eight words are given, so the bus module must come back with 2 and 7 followed by
    // six words of 0xFFFF; the master, given one word, ends in seven.
    target.KnowDescriptor(kBus, {2, 7});
    KP_Program read;
    ASSERT_TRUE(Input(read, target, {kMaster, kBus}));
    const std::string none = "0xFFFF";
    EXPECT_EQ(Descriptor(*ModuleOf(read, kMaster)),
              (std::vector<std::string>{"0x0001", none, none, none, none, none, none, none}));
    EXPECT_EQ(Descriptor(*ModuleOf(read, kBus)),
              (std::vector<std::string>{"0x0002", "0x0007", none, none, none, none, none, none}));
}

TEST_F(ProgramIO, AModuleAlreadyInTheProgramIsReadWhenTheSourceHasIt) {
    auto program = FixtureProgram({kBus});
    // Makes the stored bus module differ from the one in the program read into. With equal values
    // the final comparison would hold even if nothing had been read.
    program_methods_test::SetValue(ModuleOf(*program, kBus), "Trim", 0x0A0B);
    ScriptedTarget target("Controller");
    StoreAll(target, *program);
    // The source does not list the bus module, but the program to read into holds it.
    auto read = FixtureProgram({kBus});
    EXPECT_TRUE(Input(*read, target, {}));
    EXPECT_EQ(ModuleIds(*read), (std::vector<std::uint16_t>{kMaster, kBus}));
    EXPECT_EQ(SegmentSnapshot(*ModuleOf(*read, kBus)), SegmentSnapshot(*ModuleOf(*program, kBus)));
}

TEST_F(ProgramIO, AReadLearnsTheModulesFromTheMastersBackupFirstAndOffersThemToTheScan) {
    auto program =
        MakeProgram({{kQvMaster, Info(15, 1)}, {kPower, Info(12, 2)}, {kSeating, Info(3, 1)}});
    // The seating module's last property record does not repeat IsBackedUp, which its first
    // one sets; in this system it takes part.
    ModuleOf(*program, kSeating)->SetBackedUp(true);
    ScriptedTarget written("Controller");
    // The preparation builds the master's system backup.
    ASSERT_TRUE(written.StartTransfer(KS_TransferIF::eOutput));
    // Called directly because the Output helper passes true as the last argument and so would not
    // prepare. This must run before StoreAll, which copies the master into the source together
    // with the backup built here.
    ASSERT_TRUE(KP_ProgramIO::OutputProgram(program.get(), &written, TRANSFER_CLASS_PROG, true,
                                            false, false));
    ScriptedTarget target("Controller");
    StoreAll(target, *program);

    // The source offers no module IDs: only the backup names the others.
    KP_Program read;
    // Storing the modules may already have left events in the target. Remembering the count lets
    // the slice below hold only what the input itself does.
    const std::size_t before = target.Events().size();
    EXPECT_TRUE(Input(read, target, {}, true));
    const std::vector<std::string> events(target.Events().begin() + static_cast<long>(before),
                                          target.Events().end());
    // Answers the index of the event's first occurrence, or the number of events when it never
    // happened. The checks below use that second answer as the sign of absence.
    const auto position = [&events](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(position("Select 0x0800"), position("Scan 0x0100 version 12"));
    EXPECT_LT(position("Select 0x0800"), position("Scan 0x0A00 version 3"));
    // An absent event answers the size, which would satisfy the order check above as well, so the
    // seating module's scan is also required to have happened.
    EXPECT_LT(position("Scan 0x0A00 version 3"), static_cast<long>(events.size()));
    // Each backup holds its module's whole program, so the read asks the modules for nothing.
    const auto none = static_cast<long>(events.size());
    EXPECT_EQ(position("Select 0x0100"), none);
    EXPECT_EQ(position("Select 0x0A00"), none);
    ASSERT_EQ(ModuleIds(read), (std::vector<std::uint16_t>{kQvMaster, kPower, kSeating}));
    for (const std::uint16_t moduleId : {kQvMaster, kPower, kSeating}) {
        SCOPED_TRACE(moduleId);
        // The power module has type 2 beside a master of type 1, so its type cannot simply have
        // been taken over from the master.
        EXPECT_EQ(ModuleOf(read, moduleId)->GetType(), ModuleOf(*program, moduleId)->GetType());
    }
    // Written out again, the read program gives the controller the blocks it read.
    ScriptedTarget again("Controller");
    // Written without preparation, which would give the program new PRNs and so change bytes; only
    // then can the blocks equal those of the source.
    ASSERT_TRUE(Output(read, again));
    EXPECT_EQ(BytesOf(again), BytesOf(target));
}

TEST_F(ProgramIO, CreatingModulesInATargetGoesOnPastOneItRefuses) {
    auto program = FixtureProgram({kBus, kBusRoot});
    ScriptedTarget target("File");
    // The refused module is the middle one of three, so the bus root is reached only if the loop
    // carries on after a failure.
    target.RefuseSelectionOf(kBus);
    ASSERT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    LogCapture log;
    KP_ProgramIO::CreateModulesInTarget(program.get(), &target);
    // The refused bus module is listed too, since the target records each attempt. The single
    // failure line below is all that the refusal leaves in the log.
    EXPECT_EQ(target.Selections(), (std::vector<std::uint16_t>{kMaster, kBus, kBusRoot}));
    EXPECT_EQ(log.CloseToLines(), std::vector<std::string>{"CreateModulesInTarget: - FAILED"});
    // The modules it took were given their version words.
    for (const std::uint16_t moduleId : {kMaster, kBusRoot}) {
        std::uint16_t descriptor[kVersionDescriptorWords] = {};
        // The target answers the descriptor of the module selected last, so each module has to be
        // selected again before it is asked. The bus module is left out of this loop because its
        // selection is still refused.
        ASSERT_TRUE(target.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eOutput, nullptr));
        ASSERT_TRUE(target.GetSelectedModuleVerDescriptor(descriptor));
        EXPECT_EQ(std::vector<std::uint16_t>(descriptor, descriptor + kVersionDescriptorWords),
                  std::vector<std::uint16_t>(ModuleOf(*program, moduleId)->GetVerDescriptor(),
                                             ModuleOf(*program, moduleId)->GetVerDescriptor() +
                                                 kVersionDescriptorWords));
    }
}

} // namespace kp_program_io_test
