// The program both program benchmarks open: generated modules (a master first), written as a
// module database into a benchmark's folder, scanned, and saved once through the facade as a
// program of all of them. Also the options both parse for its shape.
#pragma once

#include "BenchCommon.h"
#include "ModuleDatabaseGenerator.h"

#include "facade/KI_OrvProg.h"
#include "program/KP_Program.h"
#include "services/KP_Errors.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bench_common {

inline constexpr std::uint16_t kFirstGeneratedId = 0x0D00;

struct ProgramShape {
    int modules = 8;
    int blocks = 13;
    int params = 20;
};

// A count from 1 to 10000 of a command-line option.
inline bool ParseCount(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || parsed < 1 || parsed > 10000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Takes "--modules", "--blocks" and "--params" with their values; false for another option.
inline bool ParseShapeOption(const std::string& option, const char* value, ProgramShape& shape) {
    return (option == "--modules" && ParseCount(value, shape.modules)) ||
           (option == "--blocks" && ParseCount(value, shape.blocks)) ||
           (option == "--params" && ParseCount(value, shape.params));
}

// What both program benchmarks take on their command line.
struct RunOptions {
    ProgramShape shape;
    int rounds = 5;
    // The folder of the sample's plain definitions, for a benchmark that reads them ("--mdb").
    std::optional<std::string> mdb;
};

// "--modules", "--blocks", "--params" (up to 250), "--rounds", and "--mdb" when the options
// have a folder to replace; false for anything else.
inline bool ParseRunOptions(int argc, char** argv, RunOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        if (option == "--mdb" && options.mdb) {
            options.mdb = value;
        } else if (!(ParseShapeOption(option, value, options.shape) ||
                     (option == "--rounds" && ParseCount(value, options.rounds)))) {
            return false;
        }
    }
    return options.shape.params <= 250;
}

inline std::vector<bench::ProgramModuleShape> Shapes(const ProgramShape& shape) {
    std::vector<bench::ProgramModuleShape> shapes;
    for (int index = 0; index < shape.modules; ++index) {
        shapes.push_back({static_cast<std::uint16_t>(kFirstGeneratedId + index), index == 0,
                          shape.blocks, shape.params});
    }
    return shapes;
}

// The generated modules' definitions in the benchmark's module-database folder.
inline bool WriteGeneratedDatabase(const BenchFolder& work, const ProgramShape& shape) {
    return !work.mdb.empty() &&
           !bench::WriteProgramModuleDatabase(work.mdb.string(), Shapes(shape)).empty();
}

inline bool ScanFolder(const fs::path& folder) {
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    return database != nullptr && PointLibrarianAt(folder) && database->ScanModuleDatabase();
}

// Adds every generated module at version 1 to the facade's new program and saves it; false, with
// the reason printed, when a step fails.
inline bool SaveGeneratedProgram(KI_OrvProg& facade, const ProgramShape& shape,
                                 const std::string& path) {
    facade.ResetProgram();
    for (const bench::ProgramModuleShape& module : Shapes(shape)) {
        if (!facade.AddModule(module.moduleId, 1)) {
            std::fprintf(stderr, "cannot add generated module 0x%04X\n", module.moduleId);
            return false;
        }
    }
    if (!facade.Save(path.c_str())) {
        std::fprintf(stderr, "cannot save %s\n", path.c_str());
        for (const std::vector<std::string>& frame : KP_Errors::GetAdditionalErrorInfo()) {
            for (const std::string& text : frame) {
                std::fprintf(stderr, "  %s\n", text.c_str());
            }
        }
        return false;
    }
    return true;
}

inline int CountValueParams(const KP_Program& program) {
    int count = 0;
    for (int index = 0; index < program.NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (program.GetModulePtr(index, module) && module != nullptr) {
            KM_IsAValidator values(ITEM_TYPE_VALUE_PARAM);
            KM_MapIterator walk(module->GetItemMap());
            walk.SetValidator(&values);
            for (walk.First(); !walk.IsDone(); walk.Next()) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace bench_common
