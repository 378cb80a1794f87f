// The facade with files: opening and saving program and diagnostic files, what a failure leaves
// current, the header a saved file carries, and a program of added modules kept whole.
#include "core/facade/FacadeTest.h"

#include "bench/ModuleDatabaseGenerator.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace facade_test {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string HeaderName(const std::string& path) {
    KS_FileInfo file;
    file.SetFile(path);
    std::string name;
    file.GetName(name);
    return name;
}

class FacadeFilesTest : public FacadeTest {
protected:
    // Marks the master's technician code as the user's change.
    void Change() {
        program_methods_test::SetValue(&Module(kQvMaster), "TechnicianCode", 77);
        ASSERT_TRUE(facade.IsChanged());
    }
    PARAM_CHANGE_INDICATOR ChangeIndicator() {
        std::uint32_t value = 0;
        PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
        EXPECT_TRUE(program_methods_test::Param(&Module(kQvMaster), "TechnicianCode")
                        ->GetValueAndIndicator(value, indicator));
        return indicator;
    }

    TempFolder folder;
};

TEST_F(FacadeFilesTest, AFailedOpenKeepsThePreviousProgramCurrent) {
    struct Case {
        const char* what;
        const char* name;
        const char* content; // null: no such file
    };
    const std::vector<Case> cases = {
        {"a file that is not there", "missing.opr", nullptr},
        {"an enciphered name holding no cipher", "text.opr", "no program here\n"},
        {"a plain name holding no program", "text.xpr", "<KVT_File><FileInfo/></KVT_File>\n"},
        {"a plain name holding no XML", "junk.xpr", "\x01\x02 junk"},
    };
    Install(QvSystem());
    const std::shared_ptr<KP_Program> previous = KI_OrvProgPeer::Program(facade);
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        if (c.content != nullptr) {
            WriteText(path, c.content);
        }
        for (const bool diagnostics : {false, true}) {
            KP_Errors::GetAdditionalErrorInfo();
            EXPECT_FALSE(diagnostics ? facade.OpenDiagnostic(path.c_str())
                                     : facade.Open(path.c_str()))
                << c.what;
            EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_OPEN_FILE) << c.what;
            EXPECT_EQ(facade.GetCurrentProgram(), previous.get()) << c.what;
            EXPECT_TRUE(facade.HasProgLoaded()) << c.what;
            const std::vector<std::string> frame =
                program_methods_test::FrameOf("KI_OrvProg::OpenProgramOrDiag");
            EXPECT_TRUE(program_methods_test::Contains(frame, "File: " + path)) << c.what;
        }
    }
}

TEST_F(FacadeFilesTest, SavingIntoAMissingFolderWritesNothing) {
    Install(QvSystem());
    Change();
    const std::string path = folder / "no-such-folder/program.opr";
    EXPECT_FALSE(facade.Save(path.c_str()));
    EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_SAVE_READ_ONLY);
    EXPECT_FALSE(fs::exists(folder / "no-such-folder"));
    EXPECT_TRUE(facade.IsChanged());
    EXPECT_TRUE(program_methods_test::Contains(
        program_methods_test::FrameOf("KI_OrvProg::SaveProgramOrDiag"), "File: " + path));
}

// The changes are not in the file, so they must still show and still be asked about on exit.
TEST_F(FacadeFilesTest, AFailedSaveKeepsTheChangeMarks) {
    Install(QvSystem());
    Change();
    const std::string path = folder / "read-only.opr";
    WriteText(path, "the earlier file");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const bool diagnostics : {false, true}) {
        EXPECT_FALSE(diagnostics ? facade.SaveDiagnostic(path.c_str()) : facade.Save(path.c_str()));
        EXPECT_EQ(facade.GetLastError(), KP_Errors::eERROR_SAVE_READ_ONLY);
        EXPECT_EQ(ReadText(path), "the earlier file");
        EXPECT_TRUE(facade.IsChanged());
        EXPECT_EQ(ChangeIndicator(), PARAM_CHANGED_BY_USER);
    }
}

TEST_F(FacadeFilesTest, SaveThenOpenGivesTheSameProgram) {
    Install(QvSystem());
    Change();
    ASSERT_TRUE(facade.SetLiteProgDescription("lite text"));
    const std::string path = folder / "first.opr";
    ASSERT_TRUE(facade.Save(path.c_str()));
    EXPECT_FALSE(facade.IsChanged());
    EXPECT_EQ(ChangeIndicator(), PARAM_UNCHANGED);

    KI_OrvProg reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_FALSE(reader.IsChanged());
    std::list<std::uint16_t> written;
    std::list<std::uint16_t> read;
    facade.GetSortedModIDList(written);
    reader.GetSortedModIDList(read);
    EXPECT_EQ(read, written);
    for (const std::uint16_t moduleId : written) {
        KM_Module* module = program_methods_test::ModuleOf(*reader.GetCurrentProgram(), moduleId);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetVersion(), Module(moduleId).GetVersion());
        EXPECT_EQ(module->GetType(), Module(moduleId).GetType());
    }
    EXPECT_EQ(program_methods_test::Value(
                  program_methods_test::ModuleOf(*reader.GetCurrentProgram(), kQvMaster),
                  "TechnicianCode"),
              77U);
    const std::unique_ptr<std::string> lite = reader.GetLiteProgDescription();
    ASSERT_NE(lite, nullptr);
    EXPECT_EQ(lite->substr(0, 9), "lite text");
}

// "MMMM:IIII NAME" for each value of the first program that the second lacks or holds otherwise.
std::vector<std::string> ValuesLost(const KP_Program& before, const KP_Program& after) {
    const std::map<ValueKey, std::uint32_t> kept = ValuesOf(after);
    std::vector<std::string> lost;
    for (const auto& [key, value] : ValuesOf(before)) {
        const auto found = kept.find(key);
        if (found == kept.end() || found->second != value) {
            std::string name;
            program_methods_test::ModuleOf(before, key.first)->GetItem(key.second)->GetName(name);
            char place[16];
            std::snprintf(place, sizeof place, "%04X:%04X ", static_cast<unsigned>(key.first),
                          static_cast<unsigned>(key.second));
            lost.push_back(place + name);
        }
    }
    return lost;
}

// A program made here, of modules added with their defaults, was never read from a controller.
// Opened again it keeps every value of its program blocks: of the sample's modules (one value
// changed, so the file must bring it) and of the benchmark's generated modules.
TEST_F(FacadeFilesTest, AProgramOfAddedModulesSavedAndOpenedKeepsEveryValue) {
    const TempFolder plain;
    for (const bench::ProgramModuleShape& shape :
         {bench::ProgramModuleShape{0x0D10, true, 2, 3},
          bench::ProgramModuleShape{0x0D11, false, 2, 3}}) {
        char name[16];
        std::snprintf(name, sizeof name, "MDF%04X.xmd", static_cast<unsigned>(shape.moduleId));
        WriteText(plain / name, bench::MakeProgramModuleDefinition(shape));
    }
    const SampleDatabaseWith& database = m_fixtureDatabase.emplace(plain.Path().string());
    database.Register();
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> modules; // ID, version
        std::vector<std::string> lost;
    };
    const std::vector<Case> cases = {
        // The event logs' heads belong to the diagnostics, which a program file does not carry.
        {"the sample's QV system",
         {{kQvMaster, 15}, {kPower, 12}, {kSeating, 3}},
         {"0100:001A FaultHead", "0A00:0052 SeatEventHead"}},
        {"generated modules", {{0x0D10, 1}, {0x0D11, 1}}, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        facade.ResetProgram();
        for (const auto& [moduleId, version] : each.modules) {
            ASSERT_TRUE(facade.AddModule(moduleId, version)) << std::hex << moduleId;
        }
        if (each.modules.front().first == kQvMaster) {
            Change();
        }
        const std::string path = folder / "added.opr";
        ASSERT_TRUE(facade.Save(path.c_str()));
        ASSERT_FALSE(ValuesOf(*facade.GetCurrentProgram()).empty());

        KI_OrvProg reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        EXPECT_EQ(ValuesLost(*facade.GetCurrentProgram(), *reader.GetCurrentProgram()), each.lost);
    }
}

// A program read or made here is saved with the container's own header; one opened from a file
// keeps that file's header, also across a later failed open.
TEST_F(FacadeFilesTest, TheHeaderFollowsTheFileTheProgramCameFrom) {
    Install(QvSystem());
    const std::string first = folder / "first.opr";
    ASSERT_TRUE(facade.Save(first.c_str()));
    EXPECT_EQ(HeaderName(first), "first.opr");

    ASSERT_TRUE(facade.Open(first.c_str()));
    const std::string second = folder / "second.opr";
    ASSERT_TRUE(facade.Save(second.c_str()));
    EXPECT_EQ(HeaderName(second), "first.opr");

    const std::string junk = folder / "junk.xpr";
    WriteText(junk, "junk");
    EXPECT_FALSE(facade.Open(junk.c_str()));
    const std::string third = folder / "third.opr";
    ASSERT_TRUE(facade.Save(third.c_str()));
    EXPECT_EQ(HeaderName(third), "first.opr");
}

} // namespace
} // namespace facade_test
