// File New around the system builder, on the real facade under a recording stand-in window.
#include "commands/NewCommand.h"

#include "RecordingView.h"
#include "commands/FileCommands.h"

#include "facade/KI_OrvProg.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

namespace new_command_test {
namespace {

constexpr std::uint16_t kQvMaster = 0x0800;

class NewCommandTest : public testing::Test {
protected:
    // A document opened from a file, so every field the command may change has a value.
    void OpenedDocument() {
        document = DocumentInfo(facade);
        document.path = "/programs/chair.opr";
        document.hasFile = true;
        document.title = "chair.opr";
        document.kind = eDocDiagnostics;
    }

    SampleDatabaseScope database;
    KI_OrvProg facade;
    DocumentInfo document{facade};
    RecordingView view;
    std::string sharedFilesPath;
    FileCommands files{facade, document, view, sharedFilesPath};
    NewCommand command{facade, document, view, files};
};

// The builder finds the old program gone and the view empty; its result decides the document.
TEST_F(NewCommandTest, TheBuildersResultDecidesTheDocument) {
    struct Case {
        int result;
        std::string path;
        wxString title;
        eDOCKIND kind;
    };
    const std::vector<Case> cases = {
        {wxID_OK, "", "_Untitled", eDocProgram},
        {wxID_CANCEL, "", "", eDocNone},
        // Another result leaves them; the document has no file after any.
        {wxID_ABORT, "/programs/chair.opr", "chair.opr", eDocDiagnostics},
    };
    for (const Case& c : cases) {
        OpenedDocument();
        facade.ResetProgram();
        ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
        view = RecordingView();
        // The added module is a change: the prompt asks, No goes on.
        view.answers = {wxID_NO};
        bool loadedWhileBuilding = true;
        int refreshesBeforeBuilding = -1;
        command.Run([&] {
            loadedWhileBuilding = facade.HasProgLoaded();
            refreshesBeforeBuilding = view.refreshes;
            return c.result;
        });
        EXPECT_FALSE(loadedWhileBuilding) << c.result;
        EXPECT_EQ(refreshesBeforeBuilding, 1) << c.result;
        EXPECT_EQ(view.questions.size(), 1u) << c.result;
        EXPECT_EQ(view.reportsHidden, 1) << c.result;
        EXPECT_EQ(view.refreshes, 2) << c.result;
        EXPECT_EQ(view.log, std::vector<std::string>{"File new"}) << c.result;
        EXPECT_EQ(document.path, c.path) << c.result;
        EXPECT_EQ(document.title, c.title) << c.result;
        EXPECT_EQ(document.kind, c.kind) << c.result;
        EXPECT_FALSE(document.hasFile) << c.result;
    }
}

TEST_F(NewCommandTest, CancellingTheSavePromptRunsNoBuilderAndKeepsTheProgram) {
    OpenedDocument();
    facade.ResetProgram();
    ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
    ASSERT_TRUE(facade.IsChanged());
    view.answers = {wxID_CANCEL};
    bool built = false;
    command.Run([&] {
        built = true;
        return wxID_OK;
    });
    EXPECT_FALSE(built);
    EXPECT_TRUE(facade.HasProgLoaded());
    EXPECT_EQ(view.refreshes, 0);
    EXPECT_EQ(document.title, "chair.opr");
    EXPECT_TRUE(document.hasFile);
}

} // namespace
} // namespace new_command_test
