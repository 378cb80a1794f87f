// kvt-bench: the data model's benchmarks. Each one measures its own floor in the same run on the
// same bytes and prints the ratio to it, so the figure holds on a loaded machine. Timings are the
// fastest of several interleaved rounds; run under callgrind for instruction counts.
//
//   kvt-bench [--files N] [--size BYTES] [--rounds N] [--only scan|tree|blocks]
//             [--sample FILE.xmd]

#include "../support/ScratchFolder.h"
#include "BenchCommon.h"
#include "ModuleDatabaseGenerator.h"

#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "services/CSingleton.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "services/xml/TagTree.h"
#include "services/xml/TagTreeIO.h"

#include <expat.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace bench_common;

// The defaults apply to whatever the command line leaves out. An empty only runs all three
// benchmarks, and an empty sample drops the sample part of the tree benchmark and fails the block
// benchmark.
struct Options {
    std::size_t files = 300;
    std::size_t size = 250 * 1024;
    int rounds = 5;
    std::string only;
    std::string sample;
};

// The floor of the scan for one file: read it, AES-128-ECB over its blocks in one call, bare
// Expat over the plain bytes in the scan's read chunk.
__attribute__((noinline)) bool FloorOneFile(const std::string& path, const KS_FileCipher::Key& key,
                                            std::string& bytes, std::string& plain) {
    // The caller owns both strings, so their storage can carry over from one file to the next. A
    // file under four bytes counts as a failure and is not deciphered.
    if (!ReadWholeFile(path, bytes) || bytes.size() < 4) {
        return false;
    }
    return DecipherBlocks(bytes, key, plain) &&
           BareExpatParse(plain.data(), plain.size(), KD_ModuleDefinition::kReadChunk);
}

// Stops at the first file that fails, since a floor over only part of the files would be no fair
// measure for the scan.
__attribute__((noinline)) bool ScanFloor(const std::vector<std::string>& paths,
                                         const KS_FileCipher::Key& key) {
    std::string bytes;
    std::string plain;
    for (const std::string& path : paths) {
        if (!FloorOneFile(path, key, bytes, plain)) {
            std::fprintf(stderr, "floor failed on %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

// Builds a new database on each call, so a round cannot profit from modules registered in an
// earlier one. Constructing and destroying it is part of the measured time.
__attribute__((noinline)) bool ScanDatabase(std::size_t expectedModules) {
    KS_ModuleDatabase database;
    if (!database.ScanModuleDatabase()) {
        std::fprintf(stderr, "ScanModuleDatabase failed\n");
        return false;
    }
    // A scan that passed over files would look fast, so the count has to match: 300 files must
    // give 300 modules. A negative count turns into a huge unsigned value and fails as well.
    if (static_cast<std::size_t>(database.NumModules()) != expectedModules) {
        std::fprintf(stderr, "ScanModuleDatabase registered %d modules, not %zu\n",
                     database.NumModules(), expectedModules);
        return false;
    }
    return true;
}

bool BenchmarkScan(const Options& options, const KS_FileCipher::Key& key) {
    const BenchFolder work("kvt-bench-mdb");
    const fs::path& folder = work.mdb;

    std::printf("Scan of the module database: %zu generated definitions of about %zu KB\n",
                options.files, options.size / 1024);
    // A folder that could not be made gives an empty list, so the check below catches that and a
    // failed generation alike. The librarian must point at the folder before any scan, because
    // ScanModuleDatabase takes no path.
    const std::vector<std::string> paths =
        folder.empty() ? std::vector<std::string>{}
                       : bench::WriteModuleDatabase(folder.string(), options.files, options.size);
    if (paths.empty() || !PointLibrarianAt(folder)) {
        std::fprintf(stderr, "cannot write the generated module database in %s\n", folder.c_str());
        return false;
    }
    // Summed for the report only, before any timing starts. The megabytes here are decimal while
    // the KB above are 1024 bytes: 300 files of exactly 256000 bytes would print 76.8 MB.
    std::uintmax_t total = 0;
    for (const std::string& path : paths) {
        total += fs::file_size(path);
    }
    std::printf("  %zu files, %.1f MB enciphered, %d rounds\n", paths.size(),
                static_cast<double>(total) / 1e6, options.rounds);
    Timings timings;
    const bool ok = RunInterleaved(
        options.rounds, [&] { return ScanFloor(paths, key); },
        [&] { return ScanDatabase(paths.size()); }, timings);
    PrintTimings("read, AES-128-ECB in one call, bare Expat",
                 "KS_ModuleDatabase::ScanModuleDatabase", timings, 1.5);
    return ok;
}

// Reads from bytes in memory, so the typed read and the bare parse see the same source.
class MemoryBuffer : public std::streambuf {
public:
    // The get area lies directly over the string, with no copy, so the string must outlive the
    // buffer and keep its size. With no underflow override, reading past the last byte gives end
    // of file.
    explicit MemoryBuffer(std::string& bytes) {
        setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
    }
};

// A new buffer and stream for each call make every read start at the first byte. The tree must
// already be initialised and hold its tag tables; freeing the nodes is left to the caller.
__attribute__((noinline)) bool TypedTreeRead(TAG_TREE* tree, std::string& bytes) {
    MemoryBuffer buffer(bytes);
    std::istream stream(&buffer);
    return TagTree_Read(tree, &stream, false);
}

// Takes the bytes by value because the stream buffer needs a mutable string. One tree serves all
// rounds: it gets its tables and read chunk once and is destroyed after the node count has been
// taken.
bool BenchmarkTreeOf(const std::string& title, std::string bytes, int rounds) {
    TAG_TREE tree;
    TagTree_Init(&tree);
    KS_FileInfo::AddFileInfoTypeTableEntries(&tree);
    TagTree_AddTagTable(&tree, GetModuleDefinitionTypeTable());
    TagTree_SetReadChunk(&tree, KD_ModuleDefinition::kReadChunk);
    TagTree_SetNodeLimit(&tree, 0);
    // Both sides do the same number of reads, so the ratio is not affected by it. At the default
    // five rounds each side reads the bytes 100 times under the clock.
    constexpr int kReadsPerRound = 20;
    Timings timings;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        timings.floor.push_back(MillisecondsOf(
            [&] {
                bool parsed = true;
                for (int read = 0; read < kReadsPerRound; ++read) {
                    // The parse stands left of the &&, so a failed one does not cut the later ones
                    // short and the floor keeps its full number of parses.
                    parsed = BareExpatParse(bytes.data(), bytes.size(),
                                            KD_ModuleDefinition::kReadChunk) &&
                             parsed;
                }
                return parsed;
            },
            ok));
        // Each read is timed by itself and added up, unlike the floor's single timing around its
        // loop, so that freeing the nodes between reads stays off the clock.
        double typed = 0;
        for (int read = 0; read < kReadsPerRound; ++read) {
            typed += MillisecondsOf([&] { return TypedTreeRead(&tree, bytes); }, ok);
            TagTree_FreeNodes(&tree); // freeing belongs to giving a definition back
        }
        timings.measured.push_back(typed);
    }
    // The timed loop ends with the nodes freed, so one more read, outside the timings, supplies
    // the node count for the report.
    std::uint16_t nodes = 0;
    TypedTreeRead(&tree, bytes);
    TagTree_GetNodesRead(&tree, &nodes);
    TagTree_Destroy(&tree);
    std::printf("Typed XML tree reading %s: %zu bytes, %u nodes, %d reads per round\n",
                title.c_str(), bytes.size(), static_cast<unsigned>(nodes), kReadsPerRound);
    PrintTimings("bare Expat, no handlers, same bytes and chunk", "TagTree_Read, full schema",
                 timings, 1.5);
    if (!ok) {
        std::fprintf(stderr, "the typed read of %s failed\n", title.c_str());
    }
    return ok;
}

// A sample that cannot be read ends the benchmark at once. One that is read but fails its
// measurement still lets the generated definition run, and the result is then false.
bool BenchmarkTree(const Options& options) {
    bool ok = true;
    if (!options.sample.empty()) {
        std::string bytes;
        if (!ReadWholeFile(options.sample, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", options.sample.c_str());
            return false;
        }
        ok = BenchmarkTreeOf("the largest sample definition " +
                                 fs::path(options.sample).filename().string(),
                             std::move(bytes), options.rounds);
    }
    return BenchmarkTreeOf("a generated definition",
                           bench::MakeModuleDefinition(0x0001, options.size), options.rounds) &&
           ok;
}

// Filled by ChooseModule and meaningful only when that returned true; after a failure some of the
// fields may already be set.
struct ModuleChoice {
    std::uint16_t id = 0;
    std::uint16_t version = 0;
    std::uint16_t type = 0;
};

// The only module of the scanned folder, in its highest version and that version's first type.
bool ChooseModule(KS_ModuleDatabase& database, ModuleChoice& choice) {
    ConversionStrings strings;
    if (database.NumModules() != 1 || !database.GetModuleID(0, choice.id)) {
        return false;
    }
    // The versions are indexed from zero, so with three of them index 2 is asked for. The && chain
    // keeps the order needed: the version code must be filled in before the types of that version
    // can be queried.
    const int versions = database.GetNumVersions(choice.id);
    return versions > 0 &&
           database.GetVersionName(choice.id, versions - 1, strings, &choice.version) &&
           database.GetNumTypes(choice.id, choice.version) > 0 &&
           database.GetTypeName(choice.id, choice.version, 0, strings, &choice.type);
}

// Borrows the definition, builds both phases with defaults and gives it all back.
__attribute__((noinline)) bool BuildAndDestroy(KS_ModuleDatabase& database,
                                               const ModuleChoice& choice, KM_Module** kept) {
    // The builder takes the version as this array of eight 16-bit values, not as the plain version
    // number, so the database fills it in first.
    std::uint16_t descriptor[8];
    database.GetVersionDescriptor(choice.id, choice.version, descriptor);
    KM_Module* module = nullptr;
    bool invalid = false;
    // The second phase works on the module that the first one created, so it runs only if that
    // succeeded.
    const bool built =
        KM_ModuleBuilder::BuildUntypedVersionOfModule(choice.id, descriptor, true, &module) &&
        KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, choice.type, true, &invalid);
    // With kept given, a successful build hands the module to the caller, who must destroy it. In
    // every other case it is destroyed here, and after a failure *kept stays as it was.
    if (built && kept != nullptr) {
        *kept = module;
        return true;
    }
    KM_ModuleBuilder::DestroyModule(&module);
    return built;
}

// The floor of one compose and decompose: the same bytes copied out and back in, with a sum
// over them as a checksum would take.
__attribute__((noinline)) bool CopyFloor(const Composed& composed,
                                         std::vector<std::uint8_t>& scratch,
                                         std::vector<std::uint8_t>& back, std::uint32_t& sum) {
    // The two buffers keep their capacity between blocks and passes, so once they have held the
    // largest block no more allocation is timed. The sum starts from a 32-bit zero, so bytes 200
    // and 100 add up to 300; it runs on across calls and wraps on overflow.
    for (const std::vector<std::uint8_t>& bytes : composed) {
        scratch.resize(bytes.size());
        back.resize(bytes.size());
        std::memcpy(scratch.data(), bytes.data(), bytes.size());
        sum += std::accumulate(scratch.begin(), scratch.end(), std::uint32_t{0});
        std::memcpy(back.data(), scratch.data(), scratch.size());
    }
    return true;
}

// Works in two parts: first whole builds against reading the definition, then composing and
// decomposing the blocks of one module that is kept alive.
bool BenchmarkModuleBlocks(const Options& options, const KS_FileCipher::Key& key) {
    BenchFolder folder("kvt-bench-blocks");
    const std::string enciphered = folder.Encipher(options.sample);
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    ModuleChoice choice;
    // The order matters: the librarian is pointed at the folder before the scan, and the scan
    // comes before the choice. ChooseModule accepts exactly one module, which is why the sample is
    // enciphered into a folder of its own.
    if (enciphered.empty() || !PointLibrarianAt(folder.mdb) || database == nullptr ||
        !database->ScanModuleDatabase() || !ChooseModule(*database, choice)) {
        std::fprintf(stderr, "cannot register %s for the block benchmark\n",
                     options.sample.c_str());
        return false;
    }
    std::printf("Building module 0x%04X version %u type %u (%s), composing and decomposing its "
                "blocks\n",
                choice.id, choice.version, choice.type,
                fs::path(options.sample).filename().c_str());

    constexpr int kBuildsPerRound = 10;
    Timings build;
    bool ok = RunInterleaved(
        options.rounds,
        [&] {
            // Declared outside the repeated call, so all the floor's reads in a round share the
            // same two strings.
            std::string bytes;
            std::string plain;
            return Repeat(kBuildsPerRound,
                          [&] { return FloorOneFile(enciphered, key, bytes, plain); });
        },
        [&] {
            // Passing no place to keep the module makes each build destroy its own, so destruction
            // is part of the measured time.
            return Repeat(kBuildsPerRound,
                          [&] { return BuildAndDestroy(*database, choice, nullptr); });
        },
        build);
    // The fastest round is divided by its builds: a round of 85 ms prints as 8.50 ms per build.
    std::printf("  %d builds per round, %.2f ms per build\n", kBuildsPerRound,
                Timings::Min(build.measured) / kBuildsPerRound);
    PrintTimings("read, AES-128-ECB, bare Expat of its definition", "build both phases, destroy",
                 build, 2.0);
    if (!ok) {
        std::fprintf(stderr, "the build of module 0x%04X failed\n", choice.id);
        return false;
    }

    // One more build, not timed, whose module stays with this function. The block pointers taken
    // from it below are usable only until DestroyModule.
    KM_Module* module = nullptr;
    if (!BuildAndDestroy(*database, choice, &module)) {
        return false;
    }
    std::string leftOut;
    const std::vector<KM_Block*> blocks = ListedBlocks(*module, leftOut);
    Composed composed;
    Composed again;
    // Checks the round trip before anything is timed: compose, decompose those bytes, compose
    // again and compare. An empty list counts as a failure too, which also keeps the per-block
    // division further down from dividing by zero.
    ok = !blocks.empty() && ComposeAll(blocks, composed) && DecomposeAll(blocks, composed) &&
         ComposeAll(blocks, again) && again == composed;
    if (!ok) {
        std::fprintf(stderr,
                     "the blocks of module 0x%04X do not compose, decompose and "
                     "compose again to the same bytes\n",
                     choice.id);
    }
    std::size_t total = 0;
    for (const std::vector<std::uint8_t>& bytes : composed) {
        total += bytes.size();
    }
    constexpr int kPassesPerRound = 200;
    Timings compose;
    Timings decompose;
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> back;
    std::uint32_t sum = 0;
    const auto floor = [&] {
        return Repeat(kPassesPerRound, [&] { return CopyFloor(composed, scratch, back, sum); });
    };
    // A failed round trip skips the timing, and a failed round ends it. Both still reach
    // DestroyModule below, so the module is given back on either path.
    for (int round = 0; ok && round < options.rounds; ++round) {
        compose.floor.push_back(MillisecondsOf(floor, ok));
        // Composes into again, so composed stays unchanged as the input of the decompose passes
        // and of the copy floor.
        compose.measured.push_back(MillisecondsOf(
            [&] { return Repeat(kPassesPerRound, [&] { return ComposeAll(blocks, again); }); },
            ok));
        // Composing and decomposing are held against the same floor, so it is timed once a round
        // and entered for both.
        decompose.floor.push_back(compose.floor.back());
        decompose.measured.push_back(MillisecondsOf(
            [&] { return Repeat(kPassesPerRound, [&] { return DecomposeAll(blocks, composed); }); },
            ok));
    }
    KM_ModuleBuilder::DestroyModule(&module);
    if (!ok) {
        return false;
    }
    // Turns the milliseconds of a round into microseconds per block. With 50 blocks the factor is
    // 1000 / (200 * 50) = 0.1, so a round of 12 ms means 1.2 us per block.
    const double perBlock = 1000.0 / (kPassesPerRound * static_cast<double>(blocks.size()));
    // Printing part of the sum makes the result of the floor's copying observable, so the compiler
    // cannot drop that work as unused.
    std::printf("  %zu blocks, %zu bytes composed, %d passes per round (copy-floor sum %u)\n",
                blocks.size(), total, kPassesPerRound, static_cast<unsigned>(sum & 0xFF));
    std::printf("  left out, not reading back on their own: %s\n",
                leftOut.empty() ? "none" : leftOut.c_str());
    std::printf("  per block: compose %.2f us, decompose %.2f us, copy floor %.3f us\n",
                Timings::Min(compose.measured) * perBlock,
                Timings::Min(decompose.measured) * perBlock,
                Timings::Min(compose.floor) * perBlock);
    PrintTimings("the same bytes copied out and in, summed", "KM_Block::ComposeBlock, all blocks",
                 compose, 0);
    PrintTimings("the same bytes copied out and in, summed", "KM_Block::DecomposeBlock, all blocks",
                 decompose, 0);
    return true;
}

// Options come in pairs of name and value, so a name at the end without a value is an error. When
// an option is repeated, the last one wins.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--files") {
            options.files = std::strtoul(value.c_str(), nullptr, 10);
        } else if (option == "--size") {
            options.size = std::strtoul(value.c_str(), nullptr, 10);
        } else if (option == "--rounds") {
            // Text without digits converts to 0 here and in the strtoul calls above, and the range
            // check at the end then rejects it.
            options.rounds = std::atoi(value.c_str());
        } else if (option == "--only" &&
                   (value == "scan" || value == "tree" || value == "blocks")) {
            options.only = value;
        } else if (option == "--sample") {
            options.sample = value;
        } else {
            // Reached by unknown names and also by --only with a value other than the three
            // allowed, because the value is part of that branch's condition.
            return false;
        }
    }
    // Module ids are 16 bits wide, and every generated file has to register as a module of its
    // own, hence the upper bound on files.
    return options.files > 0 && options.files <= 0xFFFF && options.size > 0 && options.rounds > 0;
}

} // namespace

// Exits with 0 when every benchmark that was run succeeded, 1 when one failed, and 2 when the
// options are wrong or there is no key.
int main(int argc, char** argv) {
    Options options;
#ifdef KVT_BENCH_SAMPLE_DEFINITION
    // Set before the command line is parsed, so that --sample can replace it.
    options.sample = KVT_BENCH_SAMPLE_DEFINITION;
#endif
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kvt-bench [--files N] [--size BYTES] [--rounds N] "
                             "[--only scan|tree|blocks] [--sample FILE.xmd]\n");
        return 2;
    }
    const std::optional<KS_FileCipher::Key> key = BenchFileKey();
    if (!key) {
        return 2;
    }
    // Each benchmark is called left of the && ok, so a failure is remembered without keeping the
    // later ones from running.
    bool ok = true;
    if (options.only.empty() || options.only == "scan") {
        ok = BenchmarkScan(options, *key) && ok;
    }
    if (options.only.empty() || options.only == "tree") {
        ok = BenchmarkTree(options) && ok;
    }
    if (options.only.empty() || options.only == "blocks") {
        // Without a sample, a run of everything still does the scan and the tree, then ends with
        // exit code 1.
        if (options.sample.empty()) {
            std::fprintf(stderr, "the block benchmark needs --sample\n");
            ok = false;
        } else {
            ok = BenchmarkModuleBlocks(options, *key) && ok;
        }
    }
    return ok ? 0 : 1;
}
