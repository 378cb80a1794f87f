/*
 * Tests the two halves of error reporting. Each KP_Errors object holds one last error code, whose
 * text comes from the text library or, failing that, from a built-in table. Beside it,
 * KP_ErrorInfoScope objects record frames for failed operations in a store for each thread, which
 * GetAdditionalErrorInfo hands over and empties. A scope counts as failed unless SetSuccess is
 * called before it ends. Clearing or destroying an error object empties the stores of all threads,
 * so the order of clearing, opening and ending scopes decides what is left to read.
 */
#include "services/KP_Errors.h"

#include "services/KD_Resource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// KP_Errors is a base class; operations of the derived classes record their failures.
class Operation : public KP_Errors {
public:
    // FALSEerror and NULLerror record the code and return false or null, so that a failing
    // operation can do both in its return statement.
    bool Fail(eERROR code) { return FALSEerror(code); }
    void* FailWithNull(eERROR code) { return NULLerror(code); }
    void Record(eERROR code) { SetLastError(code); }
};

using Frame = std::vector<std::string>;

// Each test starts with an empty store on its thread.
class KP_ErrorsTest : public testing::Test {
protected:
    // Reading the frames also removes them, and here only that effect is wanted. The tests share
    // one thread, so frames left behind by one would otherwise turn up in the next.
    void SetUp() override { KP_Errors::GetAdditionalErrorInfo(); }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }
};

TEST_F(KP_ErrorsTest, CodesKeepTheirTextIdsAndBuiltInTexts) {
    struct Row {
        KP_Errors::eERROR code;
        std::uint32_t textId;
        const char* text;
    };
    // The text library finds its texts by these numbers, so a changed id would show the user a
    // different message, or only the built-in text. The ids do not follow the order of the rows
    // and cannot be worked out from it.
    const Row rows[] = {
        {KP_Errors::eERROR_UNKNOWN, 1000, "_Unknown error"},
        {KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED, 1003,
         "_The connected system is not supported by the existing module database."},
        {KP_Errors::eERROR_WRITE_INCOMPATIBLE_TYPE, 1006,
         "_Write cannot be started - the target system is not compatible with this program type "
         "(variant)."},
        {KP_Errors::eERROR_WRITE_INCOMPATIBLE_VERSION, 1022,
         "_Write cannot be started - the target system is not compatible with this program "
         "module version.\nTry to set the correct version with version conversion."},
        {KP_Errors::eERROR_WRITE_INCOMPATIBLE_VALUE, 1016,
         "_Write cannot be started - a parameter(s) in the program has a value that is "
         "incompatible with a target module's software version."},
        {KP_Errors::eERROR_WRITE_ACCESS, 1007, "_Write cannot be started - insufficient access"},
        {KP_Errors::eERROR_OPEN_FILE, 1011,
         "_Cannot open file - either the program is corrupt or it's database is not present"},
        {KP_Errors::eERROR_ERASE_NOT_SUPPORTED, 1015,
         "_Erase Event Log is not supported by the TQ/Brasco"},
        {KP_Errors::eERROR_ZEMA_QV_ONLY, 1017, "_ZEMA can only be added to a QV system"},
        {KP_Errors::eERROR_ZEMA_PRESENT, 1019, "_ZEMA already in the porgramme"},
        {KP_Errors::eERROR_ZEMA_NO_LINKAGES, 1021,
         "_Internal error in programme. ZEMA module exist but not linkages"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KP_Errors::TextId(row.code), row.textId) << row.code;
        EXPECT_STREQ(KP_Errors::BuiltInText(row.code), row.text) << row.code;
    }
    // Every code has its own text id in 1000 to 1022.
    std::vector<bool> used(23, false);
    // Slot id - 1000 is marked for each code: id 1019 marks slot 19. A slot that is already marked
    // means that two codes share a text. The range is asserted first because it guards the index.
    for (std::int32_t code = 0; code < KP_Errors::kErrorCount; ++code) {
        const std::uint32_t id = KP_Errors::TextId(static_cast<KP_Errors::eERROR>(code));
        ASSERT_GE(id, 1000u);
        ASSERT_LE(id, 1022u);
        EXPECT_FALSE(used[id - 1000]) << id;
        used[id - 1000] = true;
        // The leading underscore is what tells a built-in text from one of the text library.
        EXPECT_EQ(KP_Errors::BuiltInText(static_cast<KP_Errors::eERROR>(code))[0], '_');
    }
}

TEST_F(KP_ErrorsTest, LastErrorIsRecordedClearedAndCopied) {
    Operation operation;
    // eERROR_UNKNOWN is also the state of an object with nothing recorded, and ClearLastError
    // returns to it. A caller cannot tell the two apart by the code.
    EXPECT_EQ(operation.GetLastError(), KP_Errors::eERROR_UNKNOWN);
    EXPECT_FALSE(operation.Fail(KP_Errors::eERROR_DATABASE));
    EXPECT_EQ(operation.GetLastError(), KP_Errors::eERROR_DATABASE);
    EXPECT_EQ(operation.FailWithNull(KP_Errors::eERROR_OPEN_FILE), nullptr);
    EXPECT_EQ(operation.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    Operation copy(operation);
    EXPECT_EQ(copy.GetLastError(), KP_Errors::eERROR_OPEN_FILE);
    operation.ClearLastError();
    EXPECT_EQ(operation.GetLastError(), KP_Errors::eERROR_UNKNOWN);
    // The copy still holds eERROR_OPEN_FILE here, so it has to change for the next check to pass.
    // This shows that assignment carries over the cleared state as well.
    copy = operation;
    EXPECT_EQ(copy.GetLastError(), KP_Errors::eERROR_UNKNOWN);
}

TEST_F(KP_ErrorsTest, TextFallsBackToTheBuiltInTextWhenTheTextLibraryHasNone) {
    KD_Resource* resource = CSingleton<KD_Resource>::Instance();
    ASSERT_NE(resource, nullptr);
    // A language the text library does not have: no text for any id.
    std::vector<std::string> languages;
    std::uint32_t primary = 0;
    std::uint32_t second = 0;
    // Besides the list, this call delivers the languages now in force, which the end of the test
    // needs to set them again.
    ASSERT_TRUE(resource->GetSupportedLanguagesList(languages, primary, second));
    // SetLanguages accepts an index that is not in the list and answers true. The lack of texts
    // only shows when one is asked for.
    ASSERT_TRUE(resource->SetLanguages(1000, 1000));
    Operation operation;
    operation.Record(KP_Errors::eERROR_ZEMA_PRESENT);
    std::string text;
    operation.GetLastError(text);
    EXPECT_EQ(text, "_ZEMA already in the porgramme");
    ASSERT_TRUE(resource->SetLanguages(primary, second));
}

TEST_F(KP_ErrorsTest, SuccessfulOperationLeavesNothingEvenAfterInnerFailures) {
    {
        KP_ErrorInfoScope outer("KP_CommsManager::Read");
        {
            // Ends without SetSuccess and so leaves a frame with its detail. The success of the
            // outer scope then takes it away again, because the caller got over the failure.
            KP_ErrorInfoScope inner("KM_Block::ComposeBlock");
            inner.AddInfo("Block:", 3);
        }
        outer.SetSuccess();
    }
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
}

// The inner scopes end before the outer one, yet its frame comes first: frames stand in the order
// in which the scopes were opened, not in which they ended.
TEST_F(KP_ErrorsTest, FailedOperationsAreHandedOverOutermostFirst) {
    {
        KP_ErrorInfoScope outer("KP_CommsManager::Write");
        // AddHex pads to at least four digits, so 0x1A is written as 0x001A.
        outer.AddHex("Module ID:", 0x1A);
        {
            KP_ErrorInfoScope failed("KM_Module::First");
            failed.AddText("File:", "MDF001a.XMKV");
        }
        {
            // Its success removes its own frame only. The failed neighbours before and after it
            // stay, which leaves three frames of four scopes.
            KP_ErrorInfoScope succeeded("KM_Module::Second");
            succeeded.AddInfo("index:", -1);
            succeeded.SetSuccess();
        }
        {
            KP_ErrorInfoScope failedToo("KM_Module::Third");
            failedToo.AddInfo("Block:", 7);
        }
        // Details can still be added after inner scopes have ended, and they go to the frame of
        // the scope they are called on, not to the last one recorded.
        outer.AddInfo("Sub-block:", 2);
    }
    const KP_ErrorFrames expected = {
        Frame{"KP_CommsManager::Write", "Module ID: 0x001A", "Sub-block: 2"},
        Frame{"KM_Module::First", "File: MDF001a.XMKV"},
        Frame{"KM_Module::Third", "Block: 7"},
    };
    EXPECT_EQ(KP_Errors::GetAdditionalErrorInfo(), expected);
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty()) << "handed over only once";
}

TEST_F(KP_ErrorsTest, NumberDetailsAreCutTo79Characters) {
    {
        KP_ErrorInfoScope scope("KS_Test::Long");
        // The label alone exceeds the limit, so the cut leaves 79 letters and the value 5 is lost.
        scope.AddInfo(std::string(100, 'L').c_str(), 5);
        // Five digits stay five: the width of four is a minimum and does not shorten larger
        // numbers.
        scope.AddHex("Module:", 0x12345);
    }
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (Frame{"KS_Test::Long", std::string(79, 'L'), "Module: 0x12345"}));
}

TEST_F(KP_ErrorsTest, EachThreadKeepsItsOwnFrames) {
    { KP_ErrorInfoScope mine("KP_Test::GuiSide"); }
    KP_ErrorFrames otherSees;
    // The thread fetches its own frames before it ends, since no other thread can collect them for
    // it. The join makes otherSees readable here without a lock.
    std::thread other([&otherSees] {
        { KP_ErrorInfoScope theirs("KS_CommsThread::LoadSettings"); }
        otherSees = KP_Errors::GetAdditionalErrorInfo();
    });
    other.join();
    EXPECT_EQ(otherSees, (KP_ErrorFrames{Frame{"KS_CommsThread::LoadSettings"}}));
    EXPECT_EQ(KP_Errors::GetAdditionalErrorInfo(), (KP_ErrorFrames{Frame{"KP_Test::GuiSide"}}));
}

// ClearLastError reaches the stores of other threads too. The stages fix the order: 1 means that
// the frame is open on the second thread, 2 that the store was cleared meanwhile. The frame's
// scope ends after that, as a failure, and must not bring its record back.
TEST_F(KP_ErrorsTest, ClearingWhileAFrameIsOpenElsewhereDropsItsRecord) {
    Operation facade;
    std::mutex step;
    std::condition_variable changed;
    int stage = 0;
    KP_ErrorFrames commsSees;
    std::thread comms([&] {
        {
            KP_ErrorInfoScope open("KS_CommsThread::Transfer");
            // Declared after the scope and so destroyed before it: the mutex is already free when
            // the frame ends.
            std::unique_lock<std::mutex> lock(step);
            stage = 1;
            changed.notify_all();
            // The wait frees the mutex, so the other side can go on. Testing the stage makes the
            // order hold even if a notification comes before the wait begins.
            changed.wait(lock, [&] { return stage == 2; });
        }
        commsSees = KP_Errors::GetAdditionalErrorInfo();
    });
    {
        std::unique_lock<std::mutex> lock(step);
        changed.wait(lock, [&] { return stage == 1; });
        facade.ClearLastError();
        stage = 2;
        changed.notify_all();
    }
    comms.join();
    EXPECT_TRUE(commsSees.empty());
}

TEST_F(KP_ErrorsTest, OwnClearLetsAFailureReplaceTheInnerRecordInItsSlot) {
    Operation facade;
    {
        KP_ErrorInfoScope outer("KI_OrvProg::Open");
        // Clearing takes away the slot that the outer scope had just been given, and the inner
        // failure then moves into it. When the outer scope fails, its frame replaces the one it
        // finds there, so only KI_OrvProg::Open with its file is left.
        facade.ClearLastError();
        { KP_ErrorInfoScope inner("KP_ProgramIO::OpenProgram"); }
        outer.AddText("File:", "a.opr");
    }
    EXPECT_EQ(KP_Errors::GetAdditionalErrorInfo(),
              (KP_ErrorFrames{Frame{"KI_OrvProg::Open", "File: a.opr"}}));
    {
        KP_ErrorInfoScope outer("KI_OrvProg::Save");
        // Here no later failure fills the slot, so the outer scope finds nothing to replace and
        // its own failure leaves no record.
        facade.ClearLastError();
    }
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
}

// One failed operation with an inner failure, numbered so that each record tells which.
void FailOnce(int number) {
    // Neither scope reports success, so each call stores one record of two frames, of which only
    // the outer one carries the number.
    KP_ErrorInfoScope outer("KP_Program::ReadBlocks");
    outer.AddInfo("index:", number);
    { KP_ErrorInfoScope inner("KM_Framing::ReadFooter"); }
}

// Must match what FailOnce stores, frame by frame, with the outer one first.
KP_ErrorFrames RecordOf(int number) {
    return {Frame{"KP_Program::ReadBlocks", "index: " + std::to_string(number)},
            Frame{"KM_Framing::ReadFooter"}};
}

KP_ErrorStoreSize OwnStoreSize() {
    // StoreSizes covers the stores of several threads, so the own one is picked by thread id.
    return KP_Errors::StoreSizes()[std::this_thread::get_id()];
}

TEST_F(KP_ErrorsTest, AThreadNobodyReadsKeepsOnlyTheNewestRecordsWhole) {
    constexpr int kFailures = 100000;
    constexpr std::size_t kBound = KP_Errors::kMaxStoredRecords;
    for (int number = 0; number < kFailures; ++number) {
        FailOnce(number);
        // Checked along the way, after 1000, 2000 and so on, because a store that grew and was
        // only trimmed at the end would pass the final check.
        if (number % 1000 == 999) {
            ASSERT_LE(OwnStoreSize().records, kBound) << "after " << number + 1;
        }
    }
    // A success on the full store drops its own inner failures and nothing else.
    {
        // The store is full when this operation starts. Its inner failure must go without pushing
        // out an older record, so the count below is still exactly the bound.
        KP_ErrorInfoScope outer("KP_Program::WriteBlocks");
        { KP_ErrorInfoScope inner("KM_Block::ComposeBlock"); }
        outer.SetSuccess();
    }
    const KP_ErrorStoreSize size = OwnStoreSize();
    EXPECT_EQ(size.records, kBound);
    // A record is an outermost failure together with the frames inside it, here two. Old records
    // are dropped whole; an odd number of frames would mean that one had been split.
    EXPECT_EQ(size.frames, 2 * kBound);

    KP_ErrorFrames expected;
    // The survivors are the newest failures in their old order. If the bound were 100, they would
    // be numbers 99900 to 99999.
    for (int number = kFailures - static_cast<int>(kBound); number < kFailures; ++number) {
        const KP_ErrorFrames record = RecordOf(number);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    ASSERT_EQ(frames.size(), expected.size());
    EXPECT_EQ(KP_ErrorFrames(frames.end() - 2, frames.end()), RecordOf(kFailures - 1));
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(OwnStoreSize().frames, 0u);
}

// The temporary object had nothing to do with the failure, yet its end empties the store. Frames
// must therefore be fetched before any error object goes out of scope.
TEST_F(KP_ErrorsTest, DestroyingAnErrorObjectEmptiesEveryStore) {
    { KP_ErrorInfoScope failed("KP_Test::Failed"); }
    { Operation temporary; }
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty());
}

} // namespace
