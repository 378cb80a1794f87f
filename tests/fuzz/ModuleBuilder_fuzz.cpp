// Feeds arbitrary module-definition text to the module builder. The bytes take the place of the
// file of one registered module (the displays fixture, registered once from its own file, so
// only a text of its module ID gets past the borrow). The text is borrowed once, read afresh
// into the typed tree, and the module is built from it in every version and type the text
// itself declares (the first kMaxBuilds of them), with defaults or checked, then destroyed. A
// build may fail; it must not crash or leak, and every borrow of the definition must be given
// back.
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "services/KP_Errors.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KD_Iterator.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kModuleId = 0x0B17;

// Enough for every version and type of the sample definitions.
constexpr std::size_t kMaxBuilds = 16;

using Builds = std::vector<std::pair<std::uint16_t, std::uint16_t>>; // version, type

bool Encipher(const std::string& plain, const std::filesystem::path& target) {
    std::istringstream in(plain);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    return AESBlockEncryptFile(&in, &out) && out.good();
}

// Registers the seed definition from the folder and answers the file the database reads it
// from; the process ends at once when that cannot be done.
std::filesystem::path Register(const std::filesystem::path& folder) {
    if (folder.empty()) {
        std::abort();
    }
    const std::filesystem::path mdb = folder / "MDB";
    std::filesystem::create_directories(mdb);
    std::ifstream seed(KVT_FUZZ_BUILDER_SEED, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(seed)),
                           std::istreambuf_iterator<char>());
    const std::filesystem::path file = mdb / "MDF0b17.XMKV";
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    if (text.empty() || !Encipher(text, file) || !librarian->SetBaseDirectory(folder.string()) ||
        !librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, "MDB") ||
        !database->ScanModuleDatabase()) {
        std::abort();
    }
    KD_ModuleDefinition* definition = nullptr;
    if (!database->GetModuleDefinition(kModuleId, definition)) {
        std::abort();
    }
    database->FreeModuleDefinition(kModuleId);
    return file;
}

// The versions and types the borrowed definition declares, in its order.
Builds DeclaredBuilds(const KD_ModuleDefinition& definition) {
    Builds builds;
    for (int v = 0; v < definition.GetNumVersions() && builds.size() < kMaxBuilds; ++v) {
        std::uint16_t version = 0;
        definition.GetVersionByIndex(v, version, nullptr, nullptr);
        for (int t = 0; t < definition.GetNumTypes(version) && builds.size() < kMaxBuilds; ++t) {
            std::uint16_t type = 0;
            definition.GetTypeByIndex(version, t, type, nullptr, nullptr, nullptr);
            builds.emplace_back(version, type);
        }
    }
    return builds;
}

// True when no borrow is outstanding: one more borrow (when the bytes load at all) is the
// only one, so giving it back frees the tree and the header can no longer be read.
bool NothingBorrowed() {
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    KD_ModuleDefinition* definition = nullptr;
    if (!database->GetModuleDefinition(kModuleId, definition)) {
        return true;
    }
    database->FreeModuleDefinition(kModuleId);
    std::uint8_t header[kModuleDefinitionHeaderSize];
    return !definition->GetHeader(header, sizeof header);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder("fuzz_module_builder");
    static const std::filesystem::path file = Register(folder.Path());
    if (size < 1) {
        return 0;
    }
    // The first byte: bit 0 sets the defaults (else the values are checked), bit 1 sizes and
    // fills the segments through their handlers.
    const bool setDefaults = (data[0] & 1) != 0;
    const bool initSegments = (data[0] & 2) != 0;
    if (!Encipher(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), file)) {
        std::abort();
    }
    KS_ModuleDatabase* database = CSingleton<KS_ModuleDatabase>::Instance();
    KD_ModuleDefinition* definition = nullptr;
    if (database->GetModuleDefinition(kModuleId, definition)) {
        for (const auto& [version, type] : DeclaredBuilds(*definition)) {
            std::uint16_t descriptor[kVersionDescriptorWords];
            std::fill(std::begin(descriptor), std::end(descriptor), std::uint16_t{0xFFFF});
            descriptor[0] = version;
            KM_Module* module = nullptr;
            if (!KM_ModuleBuilder::BuildUntypedVersionOfModule(kModuleId, descriptor, initSegments,
                                                               &module)) {
                continue;
            }
            bool invalidValue = false;
            KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, setDefaults,
                                                                 &invalidValue);
            KM_ModuleBuilder::DestroyModule(&module);
        }
        database->FreeModuleDefinition(kModuleId);
    }
    if (!NothingBorrowed()) {
        std::abort();
    }
    // What failed left its context; the user interface takes it after a build.
    (void)KP_Errors::GetAdditionalErrorInfo();
    return 0;
}
