// kvt-template: writes a system-builder template, a program file of the template kind, built
// from the module database of a data folder. The build makes the sample templates with it.
//
// Usage: kvt-template DATA_FOLDER OUTPUT NAME DESCRIPTION USER0 USER1 MODULE...
//   MODULE is ID:VERSION:TYPE, the ID in hexadecimal; ":only" after it lets the module take no
//   type but its own (the builder then has no other type to offer it).
#include "TemplateSpec.h"

#include "program/KP_FileTransfer.h"
#include "program/KP_Program.h"
#include "program/KP_ProgramIO.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/CSingleton.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_Librarian.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFixedArguments = 6;

bool WriteTemplate(const std::string& path, const template_spec::Header& header,
                   KP_Program& program) {
    KS_FileInfo file;
    file.SetFile(path);
    file.SetName(header.name);
    file.SetDescription(header.description);
    file.SetUserData(header.user0, header.user1, "", "");
    file.SetWriteInfo("kvt-template");
    KP_FileTransfer target;
    target.SetOutputFileType(KVT_FILE_TEMPLATE);
    bool saved = file.OpenForWrite() && target.SetOutputFile(&file) &&
                 target.StartTransfer(KS_TransferIF::eOutput) &&
                 KP_ProgramIO::SaveProgram(&target, &program, TRANSFER_CLASS_PROG, true, false);
    saved = saved && target.EndTransfer();
    return file.CloseFile() && saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < kFixedArguments + 2) {
        std::fprintf(stderr, "usage: kvt-template DATA_FOLDER OUTPUT NAME DESCRIPTION USER0 USER1 "
                             "ID:VERSION:TYPE[:only]...\n");
        return 2;
    }
    const std::vector<std::string> moduleWords(argv + kFixedArguments + 1, argv + argc);
    KP_ModuleInfoMap modules;
    if (!template_spec::ParseModules(moduleWords, modules)) {
        std::fprintf(stderr, "kvt-template: a module is not ID:VERSION:TYPE[:only]\n");
        return 2;
    }
    CSingleton<KS_Librarian>::Instance()->SetBaseDirectory(argv[1]);
    if (!CSingleton<KS_ModuleDatabase>::Instance()->ScanModuleDatabase()) {
        std::fprintf(stderr, "kvt-template: no module database in %s\n", argv[1]);
        return 1;
    }
    KP_Program program;
    if (!KP_ProgramMethods::CreateUntypedModules(&program, modules, true) ||
        !KP_ProgramMethods::AddTypeToModules(&program, modules, true, true) ||
        program.NumModules() != static_cast<int>(modules.size())) {
        std::fprintf(stderr, "kvt-template: the module database cannot build these modules\n");
        return 1;
    }
    const template_spec::Header header{argv[3], argv[4], argv[5], argv[6]};
    if (!WriteTemplate(argv[2], header, program)) {
        std::fprintf(stderr, "kvt-template: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
