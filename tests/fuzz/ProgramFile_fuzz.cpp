// Feeds arbitrary bytes to the file target as a plain saved program, then asks every read
// operation program input uses about every module, block and draft-state entry it names. No
// answer may claim more bytes than the buffer it was given.
#include "program/KP_FileTransfer.h"
#include "services/KP_Errors.h"
#include "services/files/KS_FileInfo.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One plain file of this process, rewritten for every input and removed at exit.
struct Scratch {
    Scratch() {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder != nullptr ? folder : "/tmp") + "/kvt-fuzz-program-" +
               std::to_string(getpid()) + ".xpr";
    }
    ~Scratch() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& ScratchPath() {
    static const Scratch scratch;
    return scratch.path;
}

void AskAboutModule(KP_FileTransfer& target, std::uint16_t moduleId) {
    if (!target.SelectModule(moduleId, 0xFFFF, KS_TransferIF::eInput, nullptr)) {
        return;
    }
    std::uint16_t id = 0;
    std::uint16_t version = 0;
    target.GetSelectedModule(id, version);
    RANGE_LIST types{};
    target.GetSelectedModuleCompatibleTypes(types);
    if (types.count > RANGE_LIST_MAX_PAIRS) {
        std::abort();
    }
    std::uint16_t descriptor[kVersionDescriptorWords] = {};
    target.GetSelectedModuleVerDescriptor(descriptor);
    std::vector<std::uint8_t> buffer(64);
    for (std::uint16_t block = 0; block < 4; ++block) {
        for (std::uint16_t subBlock = 0; subBlock < 2; ++subBlock) {
            std::uint32_t length = 0;
            if (target.InputBlock(block, subBlock, BLOCK_INFO{}, TRANSFER_ENTRY{}, buffer.data(),
                                  static_cast<std::uint32_t>(buffer.size()), length) &&
                length > buffer.size()) {
                std::abort();
            }
            target.BlockExistsToInput(moduleId, block, subBlock);
        }
    }
    target.DeselectModule(moduleId);
}

int AskEverything(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(ScratchPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    KS_FileInfo file;
    file.SetFile(ScratchPath());
    file.OpenForRead();
    KP_FileTransfer target;
    target.SetInputFile(&file);
    if (!target.StartTransfer(KS_TransferIF::eInput)) {
        return 0;
    }
    std::uint16_t id = 0;
    target.GetMasterModule(id);
    bool standard = false;
    bool templ = false;
    bool linkage = false;
    target.GetProgramFlags(standard, templ, linkage);
    int count = 0;
    target.NumModuleIDs(count);
    for (int i = 0; i < count && i < 32; ++i) {
        if (target.GetModuleID(i, id)) {
            AskAboutModule(target, id);
        }
    }
    target.NumModuleStates(count);
    for (int i = 0; i < count && i < 32; ++i) {
        if (target.GetModuleStateID(i, id) && target.SelectModuleStateSection(id)) {
            int items = 0;
            target.NumItemFlags(items);
            std::uint16_t flags = 0;
            for (int n = 0; n < items && n < 64; ++n) {
                target.GetItemFlags(n, id, flags);
            }
        }
    }
    target.EndTransfer();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int result = AskEverything(data, size);
    // The frames of the failed operations stay with the thread until they are handed out.
    KP_Errors::GetAdditionalErrorInfo();
    return result;
}
