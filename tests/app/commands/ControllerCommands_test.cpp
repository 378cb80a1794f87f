// The controller commands' tables: what each outcome of the session makes of the information
// pane, the document and the log, on the real facade without a system, the dialog and the
// session replaced by a runner that answers the outcome the test gives.
#include "commands/ControllerCommands.h"

#include "RecordingView.h"
#include "commands/FileCommands.h"

#include "facade/KI_OrvProg.h"
#include "facade/operations/KI_ControllerSession.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Sets the flags a good read's end and a known system leave, which need a system to come by
// otherwise.
class KP_CommsManagerPeer {
public:
    static void SetReadOkay(KP_CommsManager& manager) { manager.m_readOkay = true; }
    static void SetSystemValid(KP_CommsManager& manager, bool valid) {
        manager.m_systemValid = valid;
    }
};

namespace controller_commands_test {
namespace {

using Page = RecordingView::Page;

constexpr std::uint16_t kQvMaster = 0x0800;

wxString ErrorText(KP_Errors::eERROR code) {
    return KP_Errors::BuiltInText(code);
}

// The case's text; null stands for the error the facade records without a system.
wxString ExpectedText(const char* text) {
    return text != nullptr ? wxString(text) : ErrorText(KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED);
}

// What the runner does to the facade before it answers, as the transfer would have.
enum class Recorded { NoError, OpenFileError, SystemError };

// The outcome of a command that ended so; a read or diagnose that ended done took its program
// in (whether it was good is readOk's to say).
KI_CommandOutcome Outcome(KI_ControllerCommand command, KI_OperationOutcome end,
                          bool readOk = false, KI_PartialWrite partial = KI_PartialWrite::None,
                          std::vector<KS_BlockKey> blocksLeftOut = {}) {
    KI_CommandOutcome outcome;
    outcome.command = command;
    outcome.end = end;
    outcome.readOk = readOk;
    outcome.readTakenIn = end == KI_OperationOutcome::Done;
    outcome.partial = partial;
    outcome.blocksLeftOut = std::move(blocksLeftOut);
    return outcome;
}

const std::vector<KS_BlockKey> kOneBlockLeftOut = {{0x0800, 22, 0}};
constexpr const char* kOneBlockLeftOutText =
    " Left out, not in sync: module 0x0800 block 22 sub-block 0.";

struct DialogRun {
    KI_ControllerCommand command = KI_ControllerCommand::Erase;
    bool layoutDuring = false;
    eDOCKIND kindDuring = eDocNone;
    int busyDuring = 0;
    int lockDuring = 0;
};

class ControllerCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        document.kind = eDocProgram;
        document.title = "chair.opr";
        document.path = "/programs/chair.opr";
        document.hasFile = true;
    }
    // The dialog's and the session's stand-in: records how it was run, records the error,
    // answers the outcome.
    void Answer(KI_CommandOutcome outcome, Recorded recorded = Recorded::NoError) {
        controller.SetProgressRunner([this, outcome, recorded](KI_ControllerCommand command) {
            runs.push_back(
                {command, view.hasLayout, document.kind, view.busyDepth, view.lockDepth});
            facade.ClearLastError();
            if (recorded == Recorded::OpenFileError) {
                EXPECT_FALSE(facade.Open("/no/such/file.opr"));
            } else if (recorded == Recorded::SystemError) {
                EXPECT_FALSE(facade.EraseEventLog());
            }
            return outcome;
        });
    }
    // The document as SetUp made it, a new stand-in window, and the session's next answer.
    void StartAfresh(const KI_CommandOutcome& outcome, Recorded recorded) {
        SetUp();
        view = RecordingView();
        runs.clear();
        Answer(outcome, recorded);
    }
    void LoadProgram() {
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
        facade.ClearChangeIndicators();
    }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    DocumentInfo document{facade};
    RecordingView view;
    std::string sharedFilesPath;
    FileCommands files{facade, document, view, sharedFilesPath};
    KI_ControllerSession session{facade};
    ControllerCommands controller{facade, session, document, view, files, {}};
    std::vector<DialogRun> runs;
};

struct ReadCase {
    KI_OperationOutcome end;
    bool readOk;
    Recorded recorded;
    Page page;
    const char* text; // null: the facade's error text
    bool untitled;
    std::vector<std::string> log;
};

// Whether the read succeeded is the outcome's to say, not the facade's error alone: a read the
// outcome does not call good shows nothing though no error is recorded, and one it calls good
// shows its success though an error was recorded after it.
TEST_F(ControllerCommandsTest, ReadTurnsEachOutcomeIntoItsPageAndDocument) {
    using End = KI_OperationOutcome;
    const std::vector<ReadCase> cases = {
        {End::Done,
         true,
         Recorded::NoError,
         Page::Info,
         "_Read success",
         true,
         {"Read from controller", "Read OK"}},
        {End::Done,
         false,
         Recorded::OpenFileError,
         Page::Blank,
         "",
         false,
         {"Read from controller"}},
        {End::Done, false, Recorded::NoError, Page::Blank, "", false, {"Read from controller"}},
        {End::Done,
         true,
         Recorded::OpenFileError,
         Page::Info,
         "_Read success",
         true,
         {"Read from controller", "Read OK"}},
        {End::NotStarted,
         false,
         Recorded::SystemError,
         Page::Error,
         nullptr,
         false,
         {"Read from controller", "Read cannot start"}},
        {End::Cancelled,
         false,
         Recorded::NoError,
         Page::Error,
         "_Read cancelled",
         false,
         {"Read from controller", "Read cancelled"}},
        {End::Failed,
         false,
         Recorded::NoError,
         Page::Error,
         "_Read comms failure",
         false,
         {"Read from controller", "Read failed"}},
        // The dialog closed before the command ended.
        {End::Running, false, Recorded::NoError, Page::Blank, "", false, {"Read from controller"}},
    };
    for (const ReadCase& c : cases) {
        const int index = static_cast<int>(&c - cases.data());
        StartAfresh(Outcome(KI_ControllerCommand::Read, c.end, c.readOk), c.recorded);
        controller.Read();
        ASSERT_EQ(runs.size(), 1u) << index;
        EXPECT_EQ(runs[0].command, KI_ControllerCommand::Read);
        EXPECT_FALSE(runs[0].layoutDuring) << "the layout outlived the program it showed";
        EXPECT_EQ(runs[0].busyDuring, 1);
        EXPECT_EQ(runs[0].lockDuring, 1);
        EXPECT_EQ(view.page, c.page) << index;
        EXPECT_EQ(view.pageText, ExpectedText(c.text)) << index;
        EXPECT_EQ(document.title, c.untitled ? "_Untitled" : "chair.opr") << index;
        EXPECT_EQ(document.kind, eDocProgram) << index;
        EXPECT_EQ(document.hasFile, !c.untitled) << index;
        EXPECT_EQ(document.path.empty(), c.untitled) << index;
        EXPECT_EQ(view.log, c.log) << index;
        EXPECT_EQ(view.refreshes, 1) << index;
        EXPECT_EQ(view.busyDepth, 0);
        EXPECT_EQ(view.lockDepth, 0);
    }
}

// The blocks a good transfer left out are the outcome's, named after each command's success.
TEST_F(ControllerCommandsTest, ASuccessNamesTheBlocksTheOutcomeLeftOut) {
    struct Case {
        KI_ControllerCommand command;
        KI_OperationOutcome end;
        const char* text;
    };
    const std::vector<Case> cases = {
        {KI_ControllerCommand::Read, KI_OperationOutcome::Done, "_Read success"},
        {KI_ControllerCommand::Diagnose, KI_OperationOutcome::Done, "_Diag successful"},
        {KI_ControllerCommand::Write, KI_OperationOutcome::Done, "_Write success"},
        {KI_ControllerCommand::Write, KI_OperationOutcome::PowerCycled,
         "_Program Write and power cycle is successfully completed."},
    };
    LoadProgram();
    for (const Case& c : cases) {
        StartAfresh(Outcome(c.command, c.end, c.command != KI_ControllerCommand::Write,
                            KI_PartialWrite::None, kOneBlockLeftOut),
                    Recorded::NoError);
        document.kind = eDocProgram;
        switch (c.command) {
        case KI_ControllerCommand::Read:
            controller.Read();
            break;
        case KI_ControllerCommand::Diagnose:
            controller.Diagnose();
            break;
        default:
            controller.Write();
            break;
        }
        EXPECT_EQ(view.page, Page::Info) << c.text;
        EXPECT_EQ(view.pageText, wxString(c.text) + kOneBlockLeftOutText);
    }
}

struct DiagnoseCase {
    KI_OperationOutcome end;
    bool readOk;
    Recorded recorded;
    Page page;
    const char* text; // null: the facade's error text
    eDOCKIND kind;
    const char* logged; // after "Diagnose controller"; null: nothing
};

TEST_F(ControllerCommandsTest, DiagnoseTurnsEachOutcomeIntoItsPageAndKind) {
    using End = KI_OperationOutcome;
    const std::vector<DiagnoseCase> cases = {
        {End::Done, true, Recorded::NoError, Page::Info, "_Diag successful", eDocDiagnostics,
         "Diagnose OK"},
        {End::Done, false, Recorded::OpenFileError, Page::Blank, "", eDocNone, nullptr},
        {End::Done, false, Recorded::NoError, Page::Blank, "", eDocNone, nullptr},
        {End::Done, true, Recorded::OpenFileError, Page::Info, "_Diag successful", eDocDiagnostics,
         "Diagnose OK"},
        {End::NotStarted, false, Recorded::NoError, Page::Error, "_Diag start failure", eDocProgram,
         "Diagnose cannot start"},
        {End::NotStarted, false, Recorded::SystemError, Page::Error, nullptr, eDocProgram,
         "Diagnose cannot start"},
        {End::Cancelled, false, Recorded::NoError, Page::Error, "_Diag cancelled", eDocProgram,
         "Diagnose cancelled"},
        {End::Failed, false, Recorded::NoError, Page::Error, "_Diag comms failure", eDocProgram,
         "Diagnose failed"},
        {End::Running, false, Recorded::NoError, Page::Blank, "", eDocNone, nullptr},
    };
    for (const DiagnoseCase& c : cases) {
        const int index = static_cast<int>(&c - cases.data());
        KI_CommandOutcome outcome = Outcome(KI_ControllerCommand::Diagnose, c.end, c.readOk);
        // Why a diagnose did not start is the outcome's error.
        if (c.recorded == Recorded::SystemError) {
            outcome.error = KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED;
        }
        StartAfresh(outcome, c.recorded);
        controller.Diagnose();
        ASSERT_EQ(runs.size(), 1u) << index;
        EXPECT_EQ(runs[0].command, KI_ControllerCommand::Diagnose);
        EXPECT_EQ(runs[0].kindDuring, eDocNone) << "a view rebuilt during the read stays empty";
        EXPECT_FALSE(runs[0].layoutDuring);
        EXPECT_EQ(runs[0].busyDuring, 0);
        EXPECT_EQ(runs[0].lockDuring, 1);
        EXPECT_EQ(view.page, c.page) << index;
        EXPECT_EQ(view.pageText, ExpectedText(c.text)) << index;
        EXPECT_EQ(document.kind, c.kind) << index;
        EXPECT_EQ(document.title, c.kind == eDocDiagnostics ? "_Untitled" : "chair.opr") << index;
        std::vector<std::string> log{"Diagnose controller"};
        if (c.logged != nullptr) {
            log.emplace_back(c.logged);
        }
        EXPECT_EQ(view.log, log) << index;
        EXPECT_EQ(view.lockDepth, 0);
    }
}

TEST_F(ControllerCommandsTest, ReadAndDiagnoseStopWhenThePromptIsCancelled) {
    LoadProgram();
    ASSERT_TRUE(facade.SetStdProgDescription("a change"));
    Answer(Outcome(KI_ControllerCommand::Read, KI_OperationOutcome::Done, true));
    view.answers = {wxID_CANCEL, wxID_CANCEL};
    controller.Read();
    controller.Diagnose();
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(view.hasLayout);
    EXPECT_EQ(document.kind, eDocProgram);
    EXPECT_EQ(view.log, (std::vector<std::string>{"Read from controller", "Diagnose controller"}));
}

struct WriteCase {
    KI_OperationOutcome end;
    KI_PartialWrite partial;
    Recorded recorded;
    Page page;
    const char* text; // null: the facade's error text
    const char* logged;
};

// Whether a write was partial is the outcome's to say: a short transfer alone is not.
TEST_F(ControllerCommandsTest, WriteTurnsEachOutcomeIntoItsPageAndLeavesTheView) {
    using End = KI_OperationOutcome;
    using Partial = KI_PartialWrite;
    const char* const cycleFailed =
        "_Orvane has successfully finish writing the program.\nFail to power cycle the "
        "system.\nPlease Power cycle the systame manualy.";
    const std::vector<WriteCase> cases = {
        {End::Done, Partial::None, Recorded::NoError, Page::Info, "_Write success", "Write OK"},
        {End::ShortTransfer, Partial::None, Recorded::NoError, Page::Info, "_Write success",
         "Write OK"},
        {End::ShortTransfer, Partial::ShortTransfer, Recorded::NoError, Page::Info,
         "_Partial Write OK", "Write OK (Partial)"},
        {End::Done, Partial::ModuleMissing, Recorded::NoError, Page::Info, "_Partial Write OK",
         "Write OK (Partial)"},
        {End::NotStarted, Partial::None, Recorded::SystemError, Page::Error, nullptr,
         "Write cannot start"},
        {End::Cancelled, Partial::None, Recorded::NoError, Page::Error, "_Write cancelled",
         "Write cancelled"},
        {End::Failed, Partial::None, Recorded::NoError, Page::Error, "_Write comms failure",
         "Write failed"},
        {End::PowerCycled, Partial::None, Recorded::NoError, Page::Info,
         "_Program Write and power cycle is successfully completed.", "Write and power cycle OK"},
        {End::PowerCycleFailed, Partial::None, Recorded::NoError, Page::Error, cycleFailed,
         "Write OK. Power cycle failed"},
        // The dialog could not time the power cycle and stopped following it.
        {End::PowerCycling, Partial::None, Recorded::NoError, Page::Error, cycleFailed,
         "Write OK. Power cycle failed"},
    };
    LoadProgram();
    for (const WriteCase& c : cases) {
        const int index = static_cast<int>(&c - cases.data());
        StartAfresh(Outcome(KI_ControllerCommand::Write, c.end, false, c.partial), c.recorded);
        controller.Write();
        ASSERT_EQ(runs.size(), 1u) << index;
        EXPECT_EQ(runs[0].command, KI_ControllerCommand::Write);
        EXPECT_TRUE(runs[0].layoutDuring) << "a write keeps the view";
        EXPECT_EQ(runs[0].busyDuring, 1);
        EXPECT_EQ(runs[0].lockDuring, 0);
        EXPECT_EQ(view.page, c.page) << index;
        EXPECT_EQ(view.pageText, ExpectedText(c.text)) << index;
        EXPECT_EQ(view.log, (std::vector<std::string>{"Write to controller", c.logged})) << index;
        EXPECT_EQ(document.title, "chair.opr");
        EXPECT_TRUE(document.hasFile);
        EXPECT_EQ(view.refreshes, 0);
        EXPECT_EQ(view.busyDepth, 0);
    }
}

// A layout that refuses a value outside its limits: no dialog, nothing shown or changed.
TEST_F(ControllerCommandsTest, WriteDoesNothingWithoutAProgramOrWhenTheLayoutRefuses) {
    Answer(Outcome(KI_ControllerCommand::Write, KI_OperationOutcome::Done));
    controller.Write();
    EXPECT_EQ(view.checks, 0) << "nothing loaded";
    LoadProgram();
    document.kind = eDocDiagnostics;
    controller.Write();
    EXPECT_EQ(view.checks, 0) << "diagnostics";
    document.kind = eDocProgram;
    view.layoutAccepts = false;
    view.ShowInfo("before");
    controller.Write();
    EXPECT_EQ(view.checks, 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(view.pageText, "before");
    EXPECT_EQ(view.busyDepth, 0);
    EXPECT_EQ(view.reportsHidden, 0);
    EXPECT_EQ(view.log.size(), 3u);
}

TEST_F(ControllerCommandsTest, EraseAsksFirstAndReportsAStartThatFails) {
    view.ShowInfo("before");
    view.answers = {wxID_NO, wxID_YES};
    controller.Erase();
    EXPECT_EQ(view.page, Page::Blank);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0], "_Are you sure you want to erase the controller?");
    EXPECT_EQ(view.questionStyles[0], wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(view.log, (std::vector<std::string>{"Tools Erase Controller history"}));

    view.pages.clear();
    controller.Erase();
    ASSERT_EQ(view.pages.size(), 3u);
    EXPECT_EQ(view.pages[1].second, "_Erasing event log(s)");
    EXPECT_EQ(view.page, Page::Error);
    EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED));
    EXPECT_EQ(view.log.back(), "Erase failed");
}

TEST_F(ControllerCommandsTest, TheWindowReactsToTheCommsCodes) {
    struct Case {
        KS_CommsCode code;
        Page page;
        const char* text;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {eCommsInfoReadStarted, Page::Info, "_Connecting to controller ... please wait", nullptr},
        {eCommsInfoReadDone, Page::Info, "_Controller connected", nullptr},
        {eCommsInfoReadFailed, Page::Info, "_Failed to connect to controller", nullptr},
        // An erase's end is the session's to tell (OnCommandStep).
        {eCommsEventLogsErased, Page::Blank, "", nullptr},
        {eCommsEventLogEraseFailed, Page::Blank, "", nullptr},
        {eCommsLoggedOnMaster, Page::Blank, "", nullptr},
        {eCommsProgress, Page::Blank, "", nullptr},
    };
    for (const Case& c : cases) {
        view = RecordingView();
        controller.OnCommsCode(c.code);
        EXPECT_EQ(view.page, c.page) << c.code;
        EXPECT_EQ(view.pageText, c.text) << c.code;
        EXPECT_EQ(view.log.size(), c.logged ? 1u : 0u) << c.code;
        if (c.logged != nullptr && !view.log.empty()) {
            EXPECT_EQ(view.log[0], c.logged);
        }
    }
}

// The erase shows its end as the session's outcome has it once a step ended it; the steps of
// other commands are their dialogs' to show.
TEST_F(ControllerCommandsTest, AnErasesEndIsShownFromItsOutcome) {
    struct Case {
        KI_ControllerCommand command;
        KI_OperationOutcome end;
        Page page;
        const char* text;
        const char* logged;
    };
    using End = KI_OperationOutcome;
    const std::vector<Case> cases = {
        {KI_ControllerCommand::Erase, End::Done, Page::Info, "_Chairlog erased successfully",
         "Erase successful"},
        {KI_ControllerCommand::Erase, End::Failed, Page::Error, "_Failed to erase chairlog",
         "Erase failed"},
        {KI_ControllerCommand::Erase, End::Running, Page::Blank, "", nullptr},
        {KI_ControllerCommand::Read, End::Done, Page::Blank, "", nullptr},
        {KI_ControllerCommand::Write, End::Failed, Page::Blank, "", nullptr},
    };
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases.data());
        view = RecordingView();
        controller.OnCommandStep(Outcome(c.command, c.end));
        EXPECT_EQ(view.page, c.page) << index;
        EXPECT_EQ(view.pageText, c.text) << index;
        EXPECT_EQ(view.log, c.logged != nullptr ? std::vector<std::string>{c.logged}
                                                : std::vector<std::string>{})
            << index;
    }
}

// The technician reads before the erase's code came: the erase's page and log line come when
// its code arrives, during the read, and the read's page once its dialog closed.
TEST_F(ControllerCommandsTest, AnErasesEndIsShownWhenItsCodeComesThoughAReadStartedSince) {
    struct Case {
        KS_CommsCode code;
        const char* text;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {eCommsEventLogsErased, "_Chairlog erased successfully", "Erase successful"},
        {eCommsEventLogEraseFailed, "_Failed to erase chairlog", "Erase failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        SetUp();
        view = RecordingView();
        view.answers = {wxID_YES};
        // The erase is only queued: the comms thread would answer with its code.
        KP_CommsManagerPeer::SetSystemValid(facade, true);
        controller.Erase();
        KP_CommsManagerPeer::SetSystemValid(facade, false);
        ASSERT_EQ(view.pageText, "_Erasing event log(s)");
        std::vector<std::string> pageAfterTheCode;
        controller.SetProgressRunner([&](KI_ControllerCommand command) {
            session.Start(command);
            controller.OnCommsNotification(KI_CommsNotification(c.code, 0));
            pageAfterTheCode = {view.pageText.ToStdString()};
            return Outcome(command, KI_OperationOutcome::Done, true);
        });
        controller.Read();
        EXPECT_EQ(pageAfterTheCode, std::vector<std::string>{c.text});
        EXPECT_EQ(view.pageText, "_Read success");
        EXPECT_EQ(view.log,
                  (std::vector<std::string>{"Tools Erase Controller history",
                                            "Read from controller", c.logged, "Read OK"}));
    }
}

TEST_F(ControllerCommandsTest, AWriteThatEndsRedrawsTheLayoutOnlyWhenThereIsOne) {
    controller.OnCommsCode(eCommsProgramWriteDone);
    EXPECT_EQ(view.redraws, 1);
    view.hasLayout = false;
    controller.OnCommsCode(eCommsProgramWriteDone);
    EXPECT_EQ(view.redraws, 1);
    EXPECT_TRUE(view.pages.empty());
}

// A read's end that found nothing to copy leaves the error its copy recorded; none at all is
// recorded without a read.
TEST_F(ControllerCommandsTest, AReadsEndThatIsNotGoodShowsTheError) {
    ASSERT_FALSE(facade.Open("/no/such/file.opr"));
    controller.OnCommsCode(eCommsProgramReadDone);
    EXPECT_EQ(view.page, Page::Error);
    EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_OPEN_FILE));
    EXPECT_EQ(view.refreshes, 0);
}

// A good read's end that arrives while the window's own read or diagnose runs leaves the view
// to the command, which rebuilds it once it has its result; after a background read it is
// rebuilt at once.
TEST_F(ControllerCommandsTest, AReadOfTheWindowsOwnRebuildsTheViewOnce) {
    KP_CommsManagerPeer::SetReadOkay(facade);
    controller.SetProgressRunner([this](KI_ControllerCommand command) {
        controller.OnCommsCode(eCommsProgramReadDone);
        return Outcome(command, KI_OperationOutcome::Done, true);
    });
    controller.Read();
    EXPECT_EQ(view.refreshes, 1);
    view = RecordingView();
    controller.Diagnose();
    EXPECT_EQ(view.refreshes, 1);
    view = RecordingView();
    controller.OnCommsCode(eCommsProgramReadDone);
    EXPECT_EQ(view.refreshes, 1);
}

// A read or diagnose of the window's own whose blocks came but could not be taken in shows the
// facade's error once its dialog closed, from the outcome: not at the read's end code, which
// comes while the dialog runs.
TEST_F(ControllerCommandsTest, AReadNotTakenInShowsTheErrorOnceItsDialogClosed) {
    for (const KI_ControllerCommand command :
         {KI_ControllerCommand::Read, KI_ControllerCommand::Diagnose}) {
        const bool read = command == KI_ControllerCommand::Read;
        SetUp();
        view = RecordingView();
        Page pageAtTheEndCode = Page::Error;
        controller.SetProgressRunner([&](KI_ControllerCommand asked) {
            EXPECT_FALSE(facade.EraseEventLog());
            controller.OnCommsCode(eCommsProgramReadDone);
            pageAtTheEndCode = view.page;
            KI_CommandOutcome outcome = Outcome(asked, KI_OperationOutcome::Done);
            outcome.readTakenIn = false;
            outcome.error = KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED;
            return outcome;
        });
        read ? controller.Read() : controller.Diagnose();
        EXPECT_EQ(pageAtTheEndCode, Page::Blank) << read;
        EXPECT_EQ(view.page, Page::Error) << read;
        EXPECT_EQ(view.pageText, ErrorText(KP_Errors::eERROR_SYSTEM_NOT_SUPPORTED)) << read;
        EXPECT_EQ(view.log,
                  std::vector<std::string>{read ? "Read from controller" : "Diagnose controller"})
            << read;
        EXPECT_EQ(document.kind, read ? eDocProgram : eDocNone) << read;
        EXPECT_EQ(document.title, "chair.opr") << read;
    }
}

TEST(BlocksLeftOut, NamesEachBlockByModuleBlockAndSubBlock) {
    EXPECT_EQ(ControllerCommands::BlocksLeftOutText({}), "");
    EXPECT_EQ(ControllerCommands::BlocksLeftOutText({{0x0800, 22, 0}}),
              "Left out, not in sync: module 0x0800 block 22 sub-block 0.");
    EXPECT_EQ(ControllerCommands::BlocksLeftOutText({{0x0800, 22, 0}, {0xFF21, 300, 2}}),
              "Left out, not in sync: module 0x0800 block 22 sub-block 0; module 0xFF21 block "
              "300 sub-block 2.");
}

} // namespace
} // namespace controller_commands_test
