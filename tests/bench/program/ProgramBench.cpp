// kvt-bench-prog: the program layer's benchmarks. Each measures its floor or model in the same
// run and prints the ratio, the fastest of interleaved rounds, so the figure holds on a loaded
// machine.
//
//   kvt-bench-prog [--modules N] [--blocks N] [--params N] [--rounds N] [--mdb FOLDER]
//
// --mdb names the folder of the sample's plain module definitions (*.xmd), enciphered for the run
// with the key in use.
//
// open: a program of generated modules saved once, opened through the facade, against the
//       floor (read the file, AES-128-ECB over it in one call, bare Expat on the plain bytes)
//       plus the model (build and type the same modules with the module builder, decompose
//       every listed block from memory); then the table view of the opened program.
// build: CreateUntypedModules and AddTypeToModules of a system against the module builder alone
//       on the same modules, for the sample QV system and the generated one.

#include "../BenchCommon.h"
#include "../GeneratedProgram.h"
#include "../ModuleDatabaseGenerator.h"

#include "facade/KI_OrvProg.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "program/KP_Program.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using namespace bench_common;

// The modules of a system with the version and type each is built at.
KP_ModuleInfoMap SystemInfo(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& versions,
                            const std::vector<std::uint16_t>& types) {
    KP_ModuleInfoMap info;
    for (std::size_t index = 0; index < versions.size(); ++index) {
        MOD_INFO entry;
        std::fill(std::begin(entry.versions), std::end(entry.versions), std::uint16_t{0xFFFF});
        entry.versions[0] = versions[index].second;
        entry.type = types[index];
        AddToRangeList(&entry.compatibleTypes,
                       RANGE_PAIR{KM_Module::kTypeAll, KM_Module::kTypeAll});
        info[versions[index].first] = entry;
    }
    return info;
}

KP_ModuleInfoMap GeneratedSystem(const RunOptions& options) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> versions;
    for (const bench::ProgramModuleShape& shape : Shapes(options.shape)) {
        versions.emplace_back(shape.moduleId, 1);
    }
    return SystemInfo(versions, std::vector<std::uint16_t>(versions.size(), 0));
}

KP_ModuleInfoMap SampleQvSystem() {
    return SystemInfo({{0x0800, 15}, {0x0100, 12}, {0x0A00, 3}}, {1, 1, 1});
}

// The module builder alone: each module of the system built, then typed (those that keep their
// own type parameter before those whose parameter links to another's, which they read through
// the program that holds them); with the composed blocks given, each listed block is then
// decomposed from memory.
using ComposedByModule = std::map<std::uint16_t, std::pair<std::vector<std::uint16_t>, Composed>>;

bool DecomposeListed(KM_Module& module, const ComposedByModule& blocks) {
    const auto composed = blocks.find(module.GetModuleID());
    if (composed == blocks.end()) {
        return true;
    }
    const auto& [ids, bytes] = composed->second;
    bool ok = true;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        KM_Block* block = nullptr;
        std::uint32_t consumed = 0;
        ok = KM_Block::SafeCast(module.GetItem(ids[index]), block) &&
             block->DecomposeBlock(bytes[index].data(),
                                   static_cast<std::uint32_t>(bytes[index].size()), consumed) &&
             ok;
    }
    return ok;
}

__attribute__((noinline)) bool BuildWithBuilder(const KP_ModuleInfoMap& system,
                                                const ComposedByModule* blocks) {
    KP_Program host; // destroys the modules
    bool ok = true;
    for (const auto& [moduleId, entry] : system) {
        KM_Module* module = nullptr;
        if (KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, entry.versions, true,
                                                          &module) &&
            host.AddModule(module)) {
            continue;
        }
        KM_ModuleBuilder::DestroyModule(&module);
        ok = false;
    }
    for (const bool linked : {false, true}) {
        for (const auto& [moduleId, entry] : system) {
            KM_Module* module = nullptr;
            if (!host.GetModulePtrByModID(moduleId, &module) ||
                (module->GetTypeParamLink() != nullptr) != linked) {
                continue;
            }
            bool invalid = false;
            ok = KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, entry.type, true,
                                                                      &invalid) &&
                 (blocks == nullptr || DecomposeListed(*module, *blocks)) && ok;
        }
    }
    return ok;
}

__attribute__((noinline)) bool BuildProgram(const KP_ModuleInfoMap& system) {
    KP_Program program;
    return KP_ProgramMethods::CreateUntypedModules(&program, system, true) &&
           KP_ProgramMethods::AddTypeToModules(&program, system, true, true) &&
           program.NumModules() == static_cast<int>(system.size());
}

// Every listed block of every module of the program, composed once.
ComposedByModule ComposeProgramBlocks(const KP_Program& program, int& blockCount) {
    ComposedByModule composed;
    blockCount = 0;
    for (int index = 0; index < program.NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (!program.GetModulePtr(index, module) || module == nullptr) {
            continue;
        }
        std::string leftOut;
        const std::vector<KM_Block*> blocks = ListedBlocks(*module, leftOut);
        auto& [ids, bytes] = composed[module->GetModuleID()];
        for (const KM_Block* block : blocks) {
            ids.push_back(block->GetID());
        }
        ComposeAll(blocks, bytes);
        blockCount += static_cast<int>(blocks.size());
    }
    return composed;
}

__attribute__((noinline)) bool OpenFloor(const std::string& path, const KS_FileCipher::Key& key) {
    std::string bytes;
    std::string plain;
    return ReadWholeFile(path, bytes) && bytes.size() > 4 && DecipherBlocks(bytes, key, plain) &&
           BareExpatParse(plain.data(), plain.size(), plain.size());
}

// What the table layout asks of an opened program: the groups, each group's places, and every
// place's value. The number of parameter values read, or -1 when a step failed.
__attribute__((noinline)) int ViewProgram(KI_OrvProg& facade) {
    std::vector<KM_DisplayGroup*> groups;
    if (!facade.GetDisplayGroups(groups, false)) {
        return -1;
    }
    int values = 0;
    for (KM_DisplayGroup* group : groups) {
        if (group->GetItemType() != ITEM_TYPE_DISPLAY_GROUP) {
            continue; // a module header
        }
        std::vector<KM_ParamDisplayABC*> displays;
        int rows = 0;
        int columns = 0;
        if (!facade.GetDisplayParams(group, displays, rows, columns)) {
            continue;
        }
        for (KM_ParamDisplayABC* display : displays) {
            std::string text;
            PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
            // A label beside a value shows its own text, not a parameter's.
            if (display != nullptr && display->GetItemType() != ITEM_TYPE_TXT_DISPLAY &&
                display->GetValue(text, indicator)) {
                ++values;
            }
        }
    }
    return values;
}

bool BenchmarkOpen(const RunOptions& options, const KS_FileCipher::Key& key,
                   const fs::path& folder) {
    const KP_ModuleInfoMap system = GeneratedSystem(options);
    KI_OrvProg facade;
    const std::string path = (folder / "large.opr").string();
    if (!SaveGeneratedProgram(facade, options.shape, path)) {
        return false;
    }
    int blockCount = 0;
    const ComposedByModule composed = ComposeProgramBlocks(*facade.GetCurrentProgram(), blockCount);
    const int params = CountValueParams(*facade.GetCurrentProgram());

    KI_OrvProg reader;
    std::vector<double> floor;
    std::vector<double> model;
    std::vector<double> open;
    std::vector<double> view;
    bool ok = true;
    int viewed = 0;
    for (int round = 0; round < options.rounds; ++round) {
        floor.push_back(MillisecondsOf([&] { return OpenFloor(path, key); }, ok));
        model.push_back(MillisecondsOf([&] { return BuildWithBuilder(system, &composed); }, ok));
        reader.ResetProgram();
        open.push_back(MillisecondsOf([&] { return reader.Open(path.c_str()); }, ok));
        view.push_back(MillisecondsOf([&] { return (viewed = ViewProgram(reader)) > 0; }, ok));
    }
    const double f = Timings::Min(floor);
    const double d = Timings::Min(model);
    const double o = Timings::Min(open);
    std::printf("open %s size=%ju modules=%zu blocks=%d params=%d floor_ms=%.2f model_ms=%.2f "
                "open_ms=%.2f ratio=%.2f goal=1.50\n",
                path.c_str(), static_cast<std::uintmax_t>(fs::file_size(path)), system.size(),
                blockCount, params, f, d, o, o / (f + d));
    std::printf("view params=%d ms=%.2f\n", viewed, Timings::Min(view));
    if (!ok) {
        std::fprintf(stderr, "a step of the open benchmark failed\n");
    }
    return ok;
}

bool BenchmarkBuild(const char* name, const KP_ModuleInfoMap& system, int rounds) {
    Timings timings;
    const bool ok = RunInterleaved(
        rounds, [&] { return BuildWithBuilder(system, nullptr); },
        [&] { return BuildProgram(system); }, timings);
    const double builder = Timings::Min(timings.floor);
    const double program = Timings::Min(timings.measured);
    std::printf("build %s modules=%zu builder_ms=%.2f program_ms=%.2f ratio=%.2f goal=1.10\n", name,
                system.size(), builder, program, program / builder);
    if (!ok) {
        std::fprintf(stderr, "building the %s system failed\n", name);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    RunOptions options;
    options.mdb = KVT_BENCH_SAMPLE_SOURCES;
    if (!ParseRunOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kvt-bench-prog [--modules N] [--blocks N] [--params N "
                             "(up to 250)] [--rounds N] [--mdb FOLDER]\n");
        return 2;
    }
    const std::optional<KS_FileCipher::Key> key = BenchFileKey();
    if (!key) {
        return 2;
    }
    BenchFolder work("kvt-bench-prog");
    if (!WriteGeneratedDatabase(work, options.shape)) {
        std::fprintf(stderr, "cannot write the generated module database\n");
        return 1;
    }
    // The sample's plain sources, enciphered with the key in use beside the generated modules.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(*options.mdb, error)) {
        if (entry.path().extension() == ".xmd" && work.Encipher(entry.path().string()).empty()) {
            std::fprintf(stderr, "cannot encipher %s\n", entry.path().c_str());
            return 1;
        }
    }
    if (error || !ScanFolder(work.mdb)) {
        std::fprintf(stderr, "cannot scan the sample and generated module database\n");
        return 1;
    }
    bool ok = BenchmarkOpen(options, *key, work.scratch.Path());
    ok = BenchmarkBuild("qv", SampleQvSystem(), options.rounds) && ok;
    ok = BenchmarkBuild("generated", GeneratedSystem(options), options.rounds) && ok;
    return ok ? 0 : 1;
}
