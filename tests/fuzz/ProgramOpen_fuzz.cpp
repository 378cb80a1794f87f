// Feeds arbitrary bytes to a program open as a plain saved program: the container reads them,
// the file target serves them, and program input builds, reads and types the modules it names
// from the program fixture database, once as a program and once as diagnostics. Then the flags,
// the draft state and the name are applied and the program is destroyed, which gives every
// definition back. An open may fail; it must not crash, leak or leave a definition borrowed.
#include "program/KP_FileTransfer.h"
#include "program/KP_Program.h"
#include "program/KP_ProgramIO.h"
#include "services/KP_Errors.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The fixture database enciphered into the folder, scanned once; the process ends at once when
// that cannot be done.
void RegisterFixtures(const std::filesystem::path& folder) {
    if (folder.empty()) {
        std::abort();
    }
    const std::filesystem::path mdb = folder / "MDB";
    std::filesystem::create_directories(mdb);
    for (const auto& entry : std::filesystem::directory_iterator(KVT_FUZZ_PROGRAM_MDB)) {
        std::ifstream plain(entry.path(), std::ios::binary);
        std::ofstream enciphered(mdb / (entry.path().stem().string() + ".XMKV"),
                                 std::ios::binary | std::ios::trunc);
        if (!AESBlockEncryptFile(&plain, &enciphered)) {
            std::abort();
        }
    }
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    if (!librarian->SetBaseDirectory(folder.string()) ||
        !librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, "MDB") ||
        !CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase()) {
        std::abort();
    }
}

// The process's folder with the database and one plain file, rewritten for every input; both
// removed at exit.
struct Scratch {
    Scratch() { RegisterFixtures(folder.Path()); }
    ScratchFolder folder{"fuzz_program_open"};
    std::string path = (folder.Path() / "program.xpr").string();
};

void OpenAs(const std::string& path, TRANSFER_CLASS transferClass) {
    KS_FileInfo file;
    file.SetFile(path);
    file.OpenForRead();
    KP_FileTransfer target;
    target.SetInputFile(&file);
    if (!target.StartTransfer(KS_TransferIF::eInput)) {
        return;
    }
    KP_Program program;
    KP_ProgramIO::OpenProgram(&target, &file, &program, transferClass);
    target.EndTransfer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    {
        std::ofstream file(scratch.path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OpenAs(scratch.path, TRANSFER_CLASS_PROG);
    OpenAs(scratch.path, TRANSFER_CLASS_DIAG);
    // The frames of the failed operations stay with the thread until they are handed out.
    KP_Errors::GetAdditionalErrorInfo();
    return 0;
}
