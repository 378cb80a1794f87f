// What the tests of saved program files share: the hand-written golden file, the program fixture
// database (enciphered once per test process beside the sample database and the builder's
// fixtures), and a small stand-in for program output and input that drives the file target
// with modules' transfer lists the way the program layer does.
#pragma once

#include "core/model/builder/BuilderDatabase.h"
#include "model/blocks/KM_TransferList.h"
#include "model/convert/KM_ModuleMethods.h"
#include "model/items/KM_Module.h"
#include "program/KP_FileTransfer.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace program_files_test {

inline const std::string kGoldenPath =
    std::string(KVT_TEST_FIXTURES_DIR) + "/programs/golden/file-target.xpr";
inline const std::string kFixtureMdbFolder = std::string(KVT_TEST_FIXTURES_DIR) + "/programs/mdb";

// The program fixture's modules.
inline constexpr std::uint16_t kMaster = 0x0C00;        // IsMaster, version 1
inline constexpr std::uint16_t kBusModule = 0x0C20;     // BusProgrammable, version 2
inline constexpr std::uint16_t kPlainModule = 0x0C40;   // none of the properties 1 to 3
inline constexpr std::uint16_t kBusRootModule = 0x0C60; // BusRoot only

// The writer's name and date change with every save; the golden file holds "(masked)".
inline std::string MaskWriteInfo(const std::string& text) {
    static const std::regex name(" WriteName=\"[^\"]*\"");
    static const std::regex date(" WriteDate=\"[^\"]*\"");
    return std::regex_replace(std::regex_replace(text, name, " WriteName=\"(masked)\""), date,
                              " WriteDate=\"(masked)\"");
}

// A save bound to a plain file in the test's folder, started.
struct Save {
    TempFolder folder;
    KS_FileInfo file;
    KP_FileTransfer target;
    std::string path;

    explicit Save(const std::string& name = "saved.xpr") : path(folder / name) {
        file.SetFile(path);
        EXPECT_TRUE(file.OpenForWrite());
        EXPECT_TRUE(target.SetOutputFile(&file));
        EXPECT_TRUE(target.StartTransfer(KS_TransferIF::eOutput));
    }
    // Ends the transfer, saves the file and answers its text.
    std::string Finish() {
        EXPECT_TRUE(target.EndTransfer());
        EXPECT_TRUE(file.CloseFile());
        return ReadWholeFile(path);
    }
};

// An open of the given file, started when the header allows it.
struct Open {
    KS_FileInfo file;
    KP_FileTransfer target;
    bool started = false;

    explicit Open(const std::string& path) {
        file.SetFile(path);
        file.OpenForRead();
        EXPECT_TRUE(target.SetInputFile(&file));
        started = target.StartTransfer(KS_TransferIF::eInput);
    }
};

// The module database with the sample modules, the builder's fixtures and the program
// fixtures; the program fixtures are enciphered once per process.
inline KS_ModuleDatabase& ProgramDatabase() {
    static std::unique_ptr<TempFolder> s_folder;
    KS_ModuleDatabase& database = builder_test::Database();
    builder_test::RegisterFolder(database,
                                 builder_test::EncipheredOnce(s_folder, kFixtureMdbFolder));
    return database;
}

// A module of the program fixture (or the sample database) built with its defaults.
class FixtureModule : public builder_test::BuiltModule {
public:
    FixtureModule(std::uint16_t moduleId, std::uint16_t version, std::uint16_t type = 0) {
        ProgramDatabase();
        EXPECT_TRUE(BuildUntyped(moduleId, version)) << std::hex << moduleId;
        EXPECT_TRUE(AddType(type)) << std::hex << moduleId;
    }
};

// What program output does for each module: select it with its version, types and version
// descriptor, move its transfer list of the class, deselect it; then mark the master. False
// when a step fails; skipped collects the blocks a list passed over.
inline bool WriteModules(KP_FileTransfer& target, const std::vector<KM_Module*>& modules,
                         std::uint32_t transferClass, std::uint16_t master,
                         std::vector<std::uint16_t>* skipped = nullptr) {
    for (KM_Module* module : modules) {
        // A module the program layer has not typed yet has no ranges: it is saved for all types.
        const RANGE_LIST types = module->GetCompatibleTypes();
        KM_TransferList* list = nullptr;
        if (!target.SelectModule(module->GetModuleID(), module->GetVersion(),
                                 KS_TransferIF::eOutput, types.count == 0 ? nullptr : &types) ||
            !target.SetSelectedModuleVerDescriptor(module->GetVerDescriptor()) ||
            !KM_ModuleMethods::FindTransferList(module, &target, transferClass, &list) ||
            !list->DoTransfer(target, skipped) || !target.DeselectModule(module->GetModuleID())) {
            return false;
        }
    }
    return target.MarkMasterModule(master);
}

// What program input does for each module: select it in the file, move its transfer list.
inline bool ReadModules(KP_FileTransfer& target, const std::vector<KM_Module*>& modules,
                        std::uint32_t transferClass) {
    for (KM_Module* module : modules) {
        KM_TransferList* list = nullptr;
        if (!target.SelectModule(module->GetModuleID(), 0xFFFF, KS_TransferIF::eInput, nullptr) ||
            !KM_ModuleMethods::FindTransferList(module, &target, transferClass, &list)) {
            return false;
        }
        list->ClearTransferFlags();
        if (!list->DoTransfer(target) || !target.DeselectModule(module->GetModuleID())) {
            return false;
        }
    }
    return true;
}

} // namespace program_files_test
