// A saved file's header read without its content, for templates written below the facade and
// for programs the facade saves.
#include "facade/KI_FileHeader.h"

#include "facade/KI_OrvProg.h"
#include "program/KP_FileTransfer.h"
#include "program/KP_ProgramIO.h"
#include "services/files/KS_FileInfo.h"
#include "support/SampleDatabaseScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

constexpr std::uint16_t kQvMaster = 0x0800;

class KI_FileHeaderTest : public testing::Test {
protected:
    // The facade's program saved through a file target told to write the type.
    std::string SaveAs(std::optional<KVT_FILE_TYPE> type, const std::string& name) {
        const std::string path = (folder.Path() / name).string();
        KS_FileInfo file;
        file.SetFile(path);
        file.SetName("Chair");
        file.SetDescription("Two motors");
        file.SetUserData("105", "x", "", "");
        KP_FileTransfer target;
        // Without a type the target keeps its default, which the first test finds to be a program.
        if (type) {
            target.SetOutputFileType(*type);
        }
        // The file is opened before the target gets it, and the chain stops at the first step that
        // fails. EXPECT is used because ASSERT cannot return from a function that yields a string.
        EXPECT_TRUE(file.OpenForWrite() && target.SetOutputFile(&file) &&
                    target.StartTransfer(KS_TransferIF::eOutput));
        auto* program = const_cast<KP_Program*>(facade.GetCurrentProgram());
        EXPECT_TRUE(KP_ProgramIO::SaveProgram(&target, program, TRANSFER_CLASS_PROG, true, false));
        // The transfer ends before the file it writes to is closed, the reverse of the opening
        // order.
        EXPECT_TRUE(target.EndTransfer());
        EXPECT_TRUE(file.CloseFile());
        return path;
    }

    // Members are destroyed in reverse order, so the facade and its program go before the folder
    // and the database.
    SampleDatabaseScope database;
    TempFolder folder;
    KI_OrvProg facade;
};

TEST_F(KI_FileHeaderTest, ATemplateKeepsItsTypeUntilTheFacadeSavesItAsAProgram) {
    facade.ResetProgram();
    ASSERT_TRUE(facade.AddModule(kQvMaster, 15));
    const std::string templatePath = SaveAs(KVT_FILE_TEMPLATE, "chair.otm");
    KI_FileHeaderTexts header;
    ASSERT_TRUE(KI_FileHeader::Read(templatePath, header));
    EXPECT_EQ(header.type, KVT_FILE_TEMPLATE);
    EXPECT_EQ(header.name, "Chair");
    EXPECT_EQ(header.description, "Two motors");
    EXPECT_EQ(header.user0, "105");
    EXPECT_EQ(header.user1, "x");

    // Untold, a save writes a program.
    ASSERT_TRUE(KI_FileHeader::Read(SaveAs(std::nullopt, "plain.opr"), header));
    EXPECT_EQ(header.type, KVT_FILE_PROGRAM);
    // A second facade reads the template from disk, so the name found at the end must have
    // travelled through the file.
    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(templatePath.c_str()));
    const std::string saved = (folder.Path() / "built.opr").string();
    ASSERT_TRUE(reader.Save(saved.c_str()));
    ASSERT_TRUE(KI_FileHeader::Read(saved, header));
    // Opening a template does not carry its type into the next save, while its name is kept.
    EXPECT_EQ(header.type, KVT_FILE_PROGRAM);
    EXPECT_EQ(header.name, "Chair");
}

TEST_F(KI_FileHeaderTest, AFileThatCannotBeReadLeavesTheTextsAlone) {
    // The unnamed stream closes at the end of this statement, so the text is in the file before it
    // is read.
    std::ofstream(folder.Path() / "junk.otm") << "not enciphered";
    for (const std::string name : {"junk.otm", "missing.otm"}) {
        KI_FileHeaderTexts header;
        // A marker text shows that a failed read neither clears nor overwrites the name, both for
        // a file with unusable content and for one that does not exist.
        header.name = "as it was";
        EXPECT_FALSE(KI_FileHeader::Read((folder.Path() / name).string(), header)) << name;
        EXPECT_EQ(header.name, "as it was") << name;
    }
}

} // namespace
