// kvt-mdb: the module-database tool. "lint FILE" checks one module-definition file (plain
// ".xmd" or enciphered) strictly; "dump FOLDER" scans a module-database folder as the program
// does and lists every registered module with its versions and types; "build FOLDER MODID
// VERSION TYPE" builds one module with defaults and lists its items and segments; "frames FOLDER
// MODID VERSION TYPE DEVICE" prints the framed sub-blocks of its "File" or "Controller" lists.
#include "Build.h"
#include "Dump.h"
#include "Frames.h"
#include "Lint.h"

#include <cstdio>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kvt-mdb lint FILE     check a module-definition file; exit 1 on any "
                 "error\n"
                 "       kvt-mdb dump FOLDER   list the modules a scan of the folder registers; "
                 "exit 1 when a file does not register or load\n"
                 "       kvt-mdb build FOLDER MODID VERSION TYPE\n"
                 "                             build a module with defaults and list its items "
                 "and segments; exit 1 when the build fails\n"
                 "       kvt-mdb frames FOLDER MODID VERSION TYPE DEVICE\n"
                 "                             build a module with defaults and print every "
                 "framed sub-block of its\n"
                 "                             DEVICE (File or Controller) transfer lists; exit 1 "
                 "when a block fails\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string verb = argv[1];
    if (verb == "build" && argc == 6) {
        return BuildModule(argv[2], argv[3], argv[4], argv[5]);
    }
    if (verb == "frames" && argc == 7) {
        return PrintModuleFrames(argv[2], argv[3], argv[4], argv[5], argv[6]);
    }
    if (argc != 3) {
        return Usage();
    }
    if (verb == "lint") {
        return LintModuleDefinition(argv[2]);
    }
    if (verb == "dump") {
        return DumpModuleDatabase(argv[2]);
    }
    return Usage();
}
